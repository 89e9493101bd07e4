// Arms a watch for the DOM event a native mouse event becomes: the engine hands mouse events to
// the page on its own schedule, so a command is answered once the page has seen its event (or
// after a short wait, when no element of the page gets one). Only an event at the command's own
// point counts: one the engine hands over late for an earlier command is not this one's.
(function (n, type, x, y) {
  const watches = globalThis.__inputSeen || (globalThis.__inputSeen = new Map());
  watches.set(n, new Promise((resolve) => {
    const done = (seen) => {
      removeEventListener(type, heard, true);
      clearTimeout(timer);
      resolve(seen);
    };
    const heard = (e) => { if (Math.abs(e.clientX - x) <= 1 && Math.abs(e.clientY - y) <= 1) done(true); };
    const timer = setTimeout(() => done(false), 500);
    addEventListener(type, heard, true);
  }));
  return true;
})
