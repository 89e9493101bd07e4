// Reports every console call of the world it runs in through the world's runtime, and in the
// page's own world says when the document was written anew. It runs once per world and document,
// before the page, and takes what it uses then.
((runtime, world) => {
  "use strict";
  const apply = Reflect.apply, setProto = Reflect.setPrototypeOf, Str = String, now = Date.now, ErrorC = Error;
  const perf = globalThis.performance, perfNow = perf && perf.now, setTimer = globalThis.setTimeout;
  const MapC = Map, mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
  const rec = (o) => { setProto(o, null); return o; };
  const elapsed = () => (perfNow ? apply(perfNow, perf, []) : now());
  // A document written anew (document.open, write, close, as setting a page's content does)
  // loads again without a navigation: said once its ready state is complete again.
  if (!world && globalThis.MutationObserver) {
    const Observer = MutationObserver, observe = MutationObserver.prototype.observe;
    const rootOf = Reflect.getOwnPropertyDescriptor(Document.prototype, "documentElement").get;
    const stateOf = Reflect.getOwnPropertyDescriptor(Document.prototype, "readyState").get;
    const listen = EventTarget.prototype.addEventListener, doc = document;
    const complete = () => apply(stateOf, doc, []) === "complete";
    const watch = () => {
      let root = apply(rootOf, doc, []);
      apply(observe, new Observer(() => {
        if (apply(rootOf, doc, []) === root) return;
        root = apply(rootOf, doc, []);
        const loaded = () => (complete() ? runtime.post(rec({ reopened: true })) : setTimer(loaded, 5));
        loaded();
      }), [doc, rec({ childList: true })]);
    };
    if (complete()) watch();
    else apply(listen, globalThis, ["load", watch, rec({ once: true })]);
  }
  // An error nobody caught in the page's own world is said as the page's exception, with the
  // error itself, as clients read it ("pageerror").
  if (!world) {
    const listen = EventTarget.prototype.addEventListener;
    const field = (event, name) => { try { return event[name]; } catch (_) { return undefined; } };
    const report = (error, text, url, line, column) => {
      try {
        runtime.post(rec({ exception: runtime.wrap(error, false, "console"), text: Str(text || "Uncaught"),
          frames: runtime.frames(error, "", 0),
          url: typeof url === "string" ? url : "", line: typeof line === "number" ? line : 0,
          column: typeof column === "number" ? column : 0, timestamp: now() }));
      } catch (_) {}
    };
    apply(listen, globalThis, ["error", (event) => {
      const message = field(event, "message");
      report(field(event, "error"), typeof message === "string" ? message : "Uncaught", field(event, "filename"),
        field(event, "lineno"), field(event, "colno"));
    }]);
    apply(listen, globalThis, ["unhandledrejection", (event) => {
      report(field(event, "reason"), "Uncaught (in promise)", "", 0, 0);
    }]);
  }
  const types = rec({ log: "log", debug: "debug", info: "info", error: "error", warn: "warning", dir: "dir",
    dirxml: "dirxml", table: "table", trace: "trace", clear: "clear", group: "startGroup",
    groupCollapsed: "startGroupCollapsed", groupEnd: "endGroup", assert: "assert", count: "count",
    timeEnd: "timeEnd", profile: "profile", profileEnd: "profileEnd" });
  const methods = Reflect.ownKeys(types);
  const counts = new MapC(), timers = new MapC();
  const labelOf = (args) => (args.length ? Str(args[0]) : "default");
  for (let i = 0; i < methods.length; i++) {
    const method = methods[i];
    const original = console[method];
    if (typeof original !== "function") continue;
    const type = types[method];
    console[method] = function (...args) {
      try {
        let shown = args;
        if (method === "assert") {
          if (args[0]) return apply(original, this, args);
          shown = rec(["Assertion failed"]);
          for (let k = 1; k < args.length; k++) shown[shown.length] = args[k];
        } else if (method === "count") {
          const label = labelOf(args), n = (apply(mapGet, counts, [label]) || 0) + 1;
          apply(mapSet, counts, [label, n]);
          shown = rec([label + ": " + n]);
        } else if (method === "timeEnd") {
          const label = labelOf(args), t = apply(mapGet, timers, [label]);
          apply(mapDelete, timers, [label]);
          shown = rec([label + ": " + (t === undefined ? 0 : elapsed() - t) + " ms"]);
        }
        // The runtime keeps the call, and says it to whoever listens; where the page called from
        // is read from this error only when it is said.
        runtime.consoleSaid(type, method, shown, new ErrorC());
      } catch (_) {}
      return apply(original, this, args);
    };
  }
  const time = console.time;
  if (typeof time === "function") {
    console.time = function (label) {
      apply(mapSet, timers, [arguments.length ? Str(label) : "default", elapsed()]);
      return apply(time, this, arguments);
    };
  }
})
