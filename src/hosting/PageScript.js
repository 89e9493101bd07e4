// The page script, called with the secret, the version and the development flag. Everything the
// page can reach (the native object, the replaced console and clipboard functions) is built so
// that its source never shows the secret: only the closure holds it. The secret travels as one
// more member of each message, and each message goes as its JSON text: the engine carries a text
// to the app as it is, where an object is rebuilt member by member in the app's own script context
// and turned into JSON text there again before it can be read.
(function (secret, version, dev) {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.native;
  if (!handler) return;
  // Taken now, before any of the page's scripts could replace them to catch the secret.
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  // The secret goes into each text as text: it is never handed to a function or an object the
  // page could have changed (a replaced JSON.stringify, a toJSON on Object.prototype).
  const sealed = '{"secret":' + stringify(secret) + ',"kind":';
  const member = (name, value) => {
    const text = stringify(value);
    return text === undefined ? "" : ',"' + name + '":' + text;
  };
  // At most 2000 UTF-16 units, never ending on the first half of a surrogate pair.
  const cut = (text) => {
    if (text.length <= 2000) return text;
    const last = text.charCodeAt(1999);
    return text.slice(0, last >= 0xd800 && last <= 0xdbff ? 1999 : 2000);
  };
  // The engine's stack holds only frame locations: the reason's own text goes first.
  const withReason = (reason) => {
    let text = "", stack = "";
    try { text = String(reason); } catch (e) { text = "exception"; }
    try { stack = (reason && typeof reason.stack === "string") ? reason.stack : ""; } catch (e) {}
    if (!stack || stack.includes(text)) return stack || text;
    return text + "\n" + stack;
  };
  const line = (kind, msg) => {
    try {
      const answer = post(sealed + stringify(kind) + member("msg", cut(String(msg))) + "}");
      if (answer && answer.catch) answer.catch(() => {});
    } catch (e) {}
  };
  window.addEventListener("error", (event) => {
    try {
      line("error", (event.message || event) + " @" + (event.filename || "") + ":" + (event.lineno || ""));
    } catch (e) {}
  });
  window.addEventListener("unhandledrejection", (event) => {
    try {
      const reason = event.reason;
      line("error", "rejection: " + withReason(reason));
    } catch (e) {}
  });
  // The page's console errors go to the diagnostics log as one message per task, at most
  // kLinesPerSecond lines a second; a line then says how many were left out.
  const kLinesPerSecond = 100;
  const now = Date.now, later = setTimeout, settled = Promise.resolve(), then = Promise.prototype.then;
  const apply = Reflect.apply;
  let lines = [], queued = false, windowStart = -Infinity, inWindow = 0, leftOut = 0;
  const flush = () => {
    queued = false;
    const batch = lines;
    lines = [];
    try {
      const answer = post(sealed + '"console","lines":' + stringify(batch) + "}");
      if (answer && answer.catch) answer.catch(() => {});
    } catch (e) {}
  };
  const queue = (text) => {
    lines[lines.length] = cut(text);
    if (!queued) {
      queued = true;
      apply(then, settled, [flush]);
    }
  };
  const sayLeftOut = () => {
    if (leftOut) queue(leftOut + " console line" + (leftOut === 1 ? "" : "s") + " left out");
    leftOut = 0;
  };
  const consoleError = console.error;
  console.error = function (...args) {
    try {
      const t = now();
      if (t - windowStart >= 1000) {
        sayLeftOut();
        windowStart = t;
        inWindow = 0;
      }
      if (inWindow < kLinesPerSecond) {
        ++inWindow;
        queue(args.map((a) => String(a)).join(" "));
      } else if (leftOut++ === 0) {
        later(sayLeftOut, 1000 - (t - windowStart));
      }
    } catch (e) {}
    return consoleError.apply(this, args);
  };
  const call = (op, arg) => {
    try {
      return post(sealed + '"call"' + member("op", op) + (arg === undefined ? "" : member("arg", arg)) + "}");
    } catch (e) {
      return Promise.reject(e);
    }
  };
  Object.defineProperty(window, "quorvaneNative", {
    value: Object.freeze({ platform: "linux", version, dev, call }),
    writable: false,
    configurable: false,
    enumerable: true,
  });
  const clipboard = navigator.clipboard;
  if (clipboard) {
    // The desktop clipboard, plain text both ways, without the engine's own permission prompt.
    Object.defineProperty(clipboard, "writeText", {
      value: async (text) => {
        let written = false;
        try { written = (await call("clipboardWrite", String(text))) === true; } catch (e) {}
        if (!written) throw new Error("the pasteboard refused");
      },
    });
    Object.defineProperty(clipboard, "readText", {
      value: async () => {
        let text = null;
        try { text = await call("clipboardRead"); } catch (e) {}
        if (typeof text !== "string") throw new Error("nothing to paste");
        return text;
      },
    });
  }
})
