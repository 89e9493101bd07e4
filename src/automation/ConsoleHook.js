// Reports every console call of the world it runs in to the message handler, and in the page's
// own world says when the document was written anew.
((install, name, secret, handlerName, world) => {
  const runtime = install(name, secret);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;
  // Once per world and document, however many times it is run.
  const mark = name + "Console";
  if (Object.getOwnPropertyDescriptor(console, mark)) return;
  Object.defineProperty(console, mark, { value: true });
  const post = handler.postMessage.bind(handler);
  const quietly = (message) => {
    try {
      const sent = post(message);
      if (sent && typeof sent.catch === "function") sent.catch(() => {});
    } catch (_) {}
  };
  // A document written anew (document.open, write, close, as setting a page's content does)
  // loads again without a navigation: said once its ready state is complete again.
  if (!world) {
    const watch = () => {
      let root = document.documentElement;
      new MutationObserver(() => {
        if (document.documentElement === root) return;
        root = document.documentElement;
        const loaded = () => document.readyState === "complete" ? quietly({ secret, reopened: true }) : setTimeout(loaded, 5);
        loaded();
      }).observe(document, { childList: true });
    };
    if (document.readyState === "complete") watch();
    else window.addEventListener("load", watch, { once: true });
  }
  const types = { log: "log", debug: "debug", info: "info", error: "error", warn: "warning", dir: "dir",
    dirxml: "dirxml", table: "table", trace: "trace", clear: "clear", group: "startGroup",
    groupCollapsed: "startGroupCollapsed", groupEnd: "endGroup", assert: "assert", count: "count",
    timeEnd: "timeEnd", profile: "profile", profileEnd: "profileEnd" };
  const counts = new Map(), timers = new Map();
  for (const method of Object.keys(types)) {
    const original = console[method];
    if (typeof original !== "function") continue;
    const type = types[method];
    console[method] = function (...args) {
      try {
        let shown = args;
        if (method === "assert") { if (args[0]) return original.apply(this, args); shown = ["Assertion failed", ...args.slice(1)]; }
        if (method === "count") { const label = args.length ? String(args[0]) : "default"; const n = (counts.get(label) || 0) + 1; counts.set(label, n); shown = [label + ": " + n]; }
        if (method === "timeEnd") { const label = args.length ? String(args[0]) : "default"; const t = timers.get(label); timers.delete(label); shown = [label + ": " + (t === undefined ? 0 : performance.now() - t) + " ms"]; }
        quietly({ secret, world, type, timestamp: Date.now(), args: shown.map((a) => runtime.wrap(a, false, "console")) });
      } catch (_) {}
      return original.apply(this, args);
    };
  }
  const time = console.time;
  if (typeof time === "function") console.time = function (label) { timers.set(arguments.length ? String(label) : "default", performance.now()); return time.apply(this, arguments); };
})
