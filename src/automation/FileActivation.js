// Notes the file input that the page's script activates outside its document (made and clicked
// without ever being added), which no click in the document shows. The automation asks for it
// when the engine opens a chooser that no click explains. It lives in the page's world, so the
// page could name another input instead: that only names the chooser, whose files still go
// where the engine's own request says.
(function () {
  try {
    const proto = HTMLInputElement.prototype, key = Symbol.for("quorvane.fileActivation");
    if (Object.prototype.hasOwnProperty.call(proto, key)) return;
    const typeOf = Object.getOwnPropertyDescriptor(proto, "type").get;
    const connected = Object.getOwnPropertyDescriptor(Node.prototype, "isConnected").get;
    const apply = Reflect.apply;
    let last = null;
    const note = (input) => {
      try {
        if (apply(typeOf, input, []) === "file" && !apply(connected, input, [])) last = input;
      } catch (e) {}
    };
    for (const name of ["click", "showPicker"]) {
      const own = proto[name];
      if (typeof own !== "function") continue;
      const activate = { [name]() { note(this); return apply(own, this, arguments); } }[name];
      Object.defineProperty(proto, name, { value: activate, writable: true, enumerable: true, configurable: true });
    }
    // Once: the next chooser needs an activation of its own.
    Object.defineProperty(proto, key, { value: () => { const input = last; last = null; return input; } });
  } catch (e) {}
})();
