// Arms a watch for the DOM event a native mouse event becomes: the engine hands mouse events to
// the page on its own schedule, so a command is answered once the page has seen its event (or
// after a short wait, when no element of the page gets one). Only an event at the command's own
// point counts: one the engine hands over late for an earlier command is not this one's.
// A drag of the page's changes what the pointer gives: a move is answered once the page has
// seen its dragover there, and the release with the drag's dragend. The engine enters a new
// target on one pointer move and goes over it on the next: a watch of a move that saw no
// dragover at its point ends with "dragging", and the move is given again.
(function (n, type, x, y) {
  const g = globalThis;
  const watches = g.__inputSeen || (g.__inputSeen = new Map());
  let drag = g.__inputDrag;
  if (!drag) {
    drag = g.__inputDrag = { start: null, ended: true };
    addEventListener("dragstart", (e) => { drag.start = e; drag.ended = false; }, true);
    addEventListener("dragend", () => { drag.ended = true; }, true);
  }
  // A dragstart the page cancelled starts nothing; whether it did is known once it was dispatched.
  const dragging = () => !!drag.start && !drag.start.defaultPrevented && !drag.ended;
  watches.set(n, new Promise((resolve) => {
    const listening = [];
    let timer = 0;
    const done = (seen) => {
      for (const [t, f] of listening) removeEventListener(t, f, true);
      clearTimeout(timer);
      resolve(seen);
    };
    const on = (t, f) => {
      listening.push([t, f]);
      addEventListener(t, f, true);
    };
    const near = (e) => Math.abs(e.clientX - x) <= 1 && Math.abs(e.clientY - y) <= 1;
    const heard = (e) => { if (near(e)) done(true); };
    if (type === "mousemove") {
      // The engine starts a drag right after dispatching the move that begins it.
      on("mousemove", (e) => { if (near(e)) setTimeout(() => { if (!dragging()) done(true); }, 0); });
      on("dragover", heard);
      // Entering a target is all one move gives; the next goes over it.
      on("dragenter", () => setTimeout(() => done("dragging"), 0));
      on("dragend", () => done(true));
    } else if (type === "mouseup") {
      on("mouseup", heard);
      on("dragend", () => done(true));
    } else {
      on(type, heard);
    }
    const quiet = () => done(type === "mousemove" && dragging() ? "dragging" : false);
    const wait = (ms) => {
      clearTimeout(timer);
      timer = setTimeout(quiet, ms);
    };
    if (type === "mousemove") on("dragstart", () => wait(250));
    // Over an element of this document its event is sure to come, however long a loaded machine
    // takes to hand it over; over a frame or outside the view none may come here at all.
    const hit = document.elementFromPoint(x, y);
    const comes = !!hit && !(hit instanceof HTMLIFrameElement || hit instanceof HTMLFrameElement ||
      hit instanceof HTMLObjectElement || hit instanceof HTMLEmbedElement);
    wait(dragging() ? (type === "mousemove" ? 250 : 3000) : comes ? 3000 : 500);
  }));
  return true;
})
