// Arms a watch for the DOM event a native mouse event becomes: the engine hands mouse events to
// the page on its own schedule, so a command is answered once the page has seen its event (or
// after a short wait, when no element of the page gets one).
(function (n, type) {
  const watches = globalThis.__inputSeen || (globalThis.__inputSeen = new Map());
  watches.set(n, new Promise((resolve) => {
    const done = (seen) => {
      removeEventListener(type, heard, true);
      clearTimeout(timer);
      resolve(seen);
    };
    const heard = () => done(true);
    const timer = setTimeout(() => done(false), 250);
    addEventListener(type, heard, true);
  }));
  return true;
})
