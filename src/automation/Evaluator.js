// The evaluator: indirect eval runs the expression in global scope. Every conversion that page
// objects can make throw (a getter, a toString, a revoked proxy) is guarded, so it always returns;
// with `wait` and a thenable it returns a promise of the same answer. Its "d" (describe a value)
// and "t" (describe what was thrown) serve the scripts that run an expression themselves.
(() => {
  // Taken as the evaluator is made: a page that replaces it later changes no answer.
  const stringify = JSON.stringify;
  const thrown = (e) => {
    let text, description;
    try { text = String(e !== null && e !== undefined && e.message !== undefined ? e.message : e); } catch (_) { text = "exception"; }
    // The engine's stack holds only frame locations: the error's own "Name: message" goes first.
    let reason, stack = "";
    try { reason = String(e); } catch (_) { reason = text; }
    try { if (e !== null && e !== undefined && typeof e.stack === "string") stack = e.stack; } catch (_) {}
    description = !stack || stack.includes(reason) ? stack || reason : reason + "\n" + stack;
    return { threw: true, text, description };
  };
  const described = (v) => {
    // Texts, booleans and finite numbers travel as themselves: no description or JSON text to make.
    // A lone surrogate cannot cross as UTF-8, so it becomes U+FFFD first.
    const t = v === null ? "object" : typeof v;
    if (t === "string") return typeof v.toWellFormed === "function" ? v.toWellFormed() : v;
    if (t === "boolean" || (t === "number" && v - v === 0)) return v;
    let json;
    try {
      json = stringify(v === undefined ? null : v);
    } catch (_) {}
    if (typeof json !== "string") json = "null";
    let description;
    try {
      if (t === "object" && v !== null) description = (v.constructor && v.constructor.name) || "Object";
      else description = String(v);
    } catch (_) {}
    // Always texts: an answer that cannot cross to the app would be lost with what the expression did.
    if (typeof description !== "string") description = t;
    return { threw: false, type: t, json, description };
  };
  const run = function (expr, wait) {
    let v;
    try {
      v = (0, eval)(expr);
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
})()
