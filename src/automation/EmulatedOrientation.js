// The screen orientation a client emulates, answered in the page's world: the engine's screen
// keeps its own whatever device is emulated. `emulated` ({type, angle}) null gives the engine's
// answer back; `announce` when the document was already running, which then hears a change as
// from a turned screen.
(function (emulated, announce) {
  try {
    const orientation = globalThis.screen && screen.orientation;
    if (!orientation) return;
    // On the prototype: the engine may make the object anew, which would drop anything set on it.
    const proto = Object.getPrototypeOf(orientation);
    const key = Symbol.for("quorvane.orientation");
    if (!Object.prototype.hasOwnProperty.call(proto, key)) {
      let current = null;
      for (const name of ["type", "angle"]) {
        const own = Object.getOwnPropertyDescriptor(proto, name).get;
        Object.defineProperty(proto, name, {
          get() {
            const value = own.call(this);
            return current ? current[name] : value;
          },
          configurable: true,
          enumerable: true,
        });
      }
      Object.defineProperty(proto, key, { value: (next) => (current = next) });
    }
    const before = [orientation.type, orientation.angle];
    proto[key](emulated);
    if (announce && (before[0] !== orientation.type || before[1] !== orientation.angle))
      orientation.dispatchEvent(new Event("change"));
  } catch (e) {}
})
