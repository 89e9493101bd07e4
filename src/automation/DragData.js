// Keeps what the page put in its last drag, read as the drag starts, after the page's own
// dragstart listeners have filled it: a client that intercepts drags is given it.
(function () {
  const g = globalThis;
  if (g.__dragData) return true;
  // The protocol's bits for the operations a drag allows: copy 1, link 2, move 16.
  const masks = { none: 0, copy: 1, link: 2, move: 16, copyLink: 3, copyMove: 17, linkMove: 18, all: 19, uninitialized: 19 };
  let last = null;
  const read = (e) => {
    const t = e.dataTransfer;
    if (!t) return;
    const items = [];
    for (const type of Array.from(t.types)) if (type !== "Files") items.push({ mimeType: type, data: t.getData(type) });
    last = { items, dragOperationsMask: t.effectAllowed in masks ? masks[t.effectAllowed] : 19 };
  };
  // The target's own listeners run after the page's there; the window's last, unless stopped.
  addEventListener("dragstart", (e) => {
    last = null;
    const path = e.composedPath();
    if (path.length && path[0].addEventListener) path[0].addEventListener("dragstart", read, { once: true });
  }, true);
  addEventListener("dragstart", read);
  g.__dragData = { take: () => { const d = last; last = null; return d; } };
  return true;
})
