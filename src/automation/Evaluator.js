// The evaluator: indirect eval runs the expression in global scope. Every conversion that page
// objects can make throw (a getter, a toString, a revoked proxy) is guarded, so it always returns;
// with `wait` and a thenable it returns a promise of the same answer. Its "d" (describe a value)
// and "t" (describe what was thrown) serve the scripts that run an expression themselves. A value's
// JSON text is the world's runtime's, which runs no page code (no toJSON, getters or proxy traps).
((runtime) => {
  // Taken as the evaluator is made: a page that replaces them later changes no answer.
  const stringify = JSON.stringify, apply = Reflect.apply, indexOf = String.prototype.indexOf;
  const wellFormed = String.prototype.toWellFormed, Str = String;
  const ownDesc = Reflect.getOwnPropertyDescriptor, protoOf = Reflect.getPrototypeOf;
  const objectToString = Object.prototype.toString, hasOwn = Object.prototype.hasOwnProperty;
  // A property's value where it is data, on the object or its prototypes: no getter runs.
  const read = (o, k) => {
    for (let t = o; t !== null && (typeof t === "object" || typeof t === "function"); t = protoOf(t)) {
      const d = ownDesc(t, k);
      if (d) return apply(hasOwn, d, ["value"]) ? d.value : undefined;
    }
    return undefined;
  };
  const thrown = (e) => {
    let text, description;
    const object = e !== null && (typeof e === "object" || typeof e === "function");
    // What the page threw is described without running its code (no toString or toPrimitive).
    try {
      const message = object ? read(e, "message") : undefined;
      text = message !== undefined ? (typeof message === "string" ? message : "") : object ? apply(objectToString, e, []) : Str(e);
    } catch (_) { text = "exception"; }
    // The engine's stack holds only frame locations: the error's own "Name: message" goes first.
    let reason, stack = "";
    try {
      const name = object ? read(e, "name") : undefined;
      reason = !object ? Str(e) : typeof name === "string" ? (name && text ? name + ": " + text : name || text) : text;
    } catch (_) { reason = text; }
    try { const s = object ? read(e, "stack") : undefined; if (typeof s === "string") stack = s; } catch (_) {}
    description = !stack || apply(indexOf, stack, [reason]) !== -1 ? stack || reason : reason + "\n" + stack;
    return { threw: true, text, description };
  };
  const described = (v) => {
    // Texts, booleans and finite numbers travel as themselves: no description or JSON text to make.
    // A lone surrogate cannot cross as UTF-8, so it becomes U+FFFD first.
    const t = v === null ? "object" : typeof v;
    if (t === "string") return typeof wellFormed === "function" ? apply(wellFormed, v, []) : v;
    if (t === "boolean" || (t === "number" && v - v === 0)) return v;
    let json;
    try {
      json = runtime ? runtime.json(v) : stringify(v === undefined ? null : v);
    } catch (_) {}
    if (typeof json !== "string") json = "null";
    let description;
    try {
      if (t === "object" && v !== null) {
        const c = read(v, "constructor"), name = typeof c === "function" ? read(c, "name") : undefined;
        description = typeof name === "string" && name ? name : "Object";
      } else description = Str(v);
    } catch (_) {}
    // Always texts: an answer that cannot cross to the app would be lost with what the expression did.
    if (typeof description !== "string") description = t;
    return { threw: false, type: t, json, description };
  };
  const run = function (expr, wait) {
    let v;
    try {
      // The caller's script may have compiled the expression itself, as a function giving its value.
      v = typeof expr === "function" ? expr() : (0, eval)(expr);
      if (wait && v && typeof v.then === "function")
        return (async () => { try { return described(await v); } catch (e) { return thrown(e); } })();
    } catch (e) {
      return thrown(e);
    }
    return described(v);
  };
  Object.defineProperty(run, "d", { value: described });
  Object.defineProperty(run, "t", { value: thrown });
  return run;
})
