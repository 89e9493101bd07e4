// Notes the file input a click last activated, since the engine's request for files does not say
// which element asked; and tells the host when a client cancels a chooser.
(function (handler, secret) {
  const g = globalThis;
  if (g.__fileChooserHook) return true;
  const isFileInput = (e) => !!e && e.localName === "input" && String(e.type).toLowerCase() === "file";
  const pathOf = (n) => {
    const steps = [];
    while (n && n !== document) {
      const parent = n.parentNode;
      if (!parent) {
        if (n.host) { steps.push("s"); n = n.host; continue; }
        return null;
      }
      steps.push(Array.prototype.indexOf.call(parent.childNodes, n));
      n = parent;
    }
    return n === document ? steps.reverse() : null;
  };
  let last = null;
  const targetOf = (event) => { const path = event.composedPath(); return path.length ? path[0] : event.target; };
  addEventListener("click", (event) => { const t = targetOf(event); if (isFileInput(t)) last = t; }, true);
  addEventListener("cancel", (event) => {
    const t = targetOf(event);
    if (!isFileInput(t)) return;
    const post = g.webkit && g.webkit.messageHandlers && g.webkit.messageHandlers[handler];
    if (post) post.postMessage({ secret, cancelled: pathOf(t) });
  }, true);
  g.__fileChooserHook = {
    // The input whose chooser just opened, once: the next chooser needs a click of its own.
    picked: () => {
      const e = last;
      last = null;
      if (!e) return null;
      return { path: pathOf(e), multiple: !!e.multiple, directory: e.hasAttribute("webkitdirectory") };
    },
  };
  return true;
})
