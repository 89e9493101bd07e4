// Defines the binding in the world it runs in; the page may call it, which is its purpose. Its
// calls reach the app through the world's runtime, which marks them.
((runtime, name) => {
  "use strict";
  const setProto = Reflect.setPrototypeOf;
  globalThis[name] = function (payload) {
    if (arguments.length !== 1 || typeof payload !== "string")
      throw new TypeError("Invalid arguments: should be exactly one string.");
    const message = { binding: name, payload };
    setProto(message, null);
    runtime.post(message);
  };
})
