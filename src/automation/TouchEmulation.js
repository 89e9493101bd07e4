// Touch emulation in one document, in the page's world: what a page reads to learn that it runs
// on a touch screen. `points` is the touch points the screen has (none: the engine's own answer
// again); with `handlers` the ontouch* handler properties go in too. They go in at a document's
// start only, as a browser's own are there from its start or not at all; the points also change
// in a running document. Everything it calls is taken before the page's own scripts can run.
(function (points, handlers) {
  "use strict";
  const defineProperty = Object.defineProperty, ownProperty = Object.getOwnPropertyDescriptor;
  if (points === null) {
    delete navigator.maxTouchPoints;
  } else {
    defineProperty(navigator, "maxTouchPoints", {
      configurable: true,
      enumerable: true,
      get: ownProperty({ get maxTouchPoints() { return points; } }, "maxTouchPoints").get,
    });
  }
  if (!handlers) return;

  const apply = Reflect.apply;
  const addListener = EventTarget.prototype.addEventListener;
  const removeListener = EventTarget.prototype.removeEventListener;
  const preventDefault = Event.prototype.preventDefault;
  const mapGet = WeakMap.prototype.get, mapSet = WeakMap.prototype.set, mapDelete = WeakMap.prototype.delete;
  const owners = [window, Document.prototype, HTMLElement.prototype, SVGElement.prototype];
  if (typeof MathMLElement === "function") owners[owners.length] = MathMLElement.prototype;

  // An event handler property as a browser has one: a function set on it is called for the
  // event with the target as `this`, false from it cancels the event, and anything that is not
  // an object takes the handler away. Its listener keeps the place where it was first added.
  const handlerProperty = (type) => {
    const name = "on" + type;
    const held = new WeakMap();
    const accessors = {
      get [name]() {
        const record = apply(mapGet, held, [this ?? window]);
        return record ? record.value : null;
      },
      set [name](value) {
        const target = this ?? window;
        const record = apply(mapGet, held, [target]);
        if (value === null || (typeof value !== "object" && typeof value !== "function")) {
          if (!record) return;
          apply(removeListener, target, [type, record.listener]);
          apply(mapDelete, held, [target]);
          return;
        }
        if (record) {
          record.value = value;
          return;
        }
        const fresh = { value, listener: null };
        fresh.listener = function (event) {
          if (typeof fresh.value !== "function") return;
          if (apply(fresh.value, this, [event]) === false) apply(preventDefault, event, []);
        };
        apply(addListener, target, [type, fresh.listener]);
        apply(mapSet, held, [target, fresh]);
      },
    };
    const descriptor = ownProperty(accessors, name);
    for (let i = 0; i < owners.length; ++i) defineProperty(owners[i], name, descriptor);
  };
  handlerProperty("touchstart");
  handlerProperty("touchend");
  handlerProperty("touchmove");
  handlerProperty("touchcancel");
})
