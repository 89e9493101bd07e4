// Defines the binding in the world it runs in; the page may call it, which is its purpose, but
// the secret that marks the hook's messages stays in the closure.
((name, secret, handlerName) => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  globalThis[name] = function (payload) {
    if (arguments.length !== 1 || typeof payload !== "string")
      throw new TypeError("Invalid arguments: should be exactly one string.");
    const sent = post({ secret, binding: name, payload });
    if (sent && typeof sent.catch === "function") sent.catch(() => {});
  };
})
