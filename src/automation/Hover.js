// Hovering without a held button: the enter/leave/over/out sequence a pointer would give, then
// the move itself.
(function (x, y, m) {
  const target = document.elementFromPoint(x, y) || document.body;
  if (!target) return false;
  const options = { bubbles: true, cancelable: true, composed: true, clientX: x, screenX: x, clientY: y, screenY: y,
    altKey: !!(m & 1), ctrlKey: !!(m & 2), metaKey: !!(m & 4), shiftKey: !!(m & 8), buttons: 0,
    pointerId: 1, pointerType: "mouse", isPrimary: true };
  const last = window.__cdpHover;
  const previous = last && last.isConnected ? last : null;
  if (previous !== target) {
    const chain = (e) => { const out = []; for (; e; e = e.parentElement) out.push(e); return out; };
    const oldChain = previous ? chain(previous) : [];
    const newChain = chain(target);
    const quiet = { ...options, bubbles: false, cancelable: false };
    if (previous) {
      previous.dispatchEvent(new PointerEvent("pointerout", options));
      previous.dispatchEvent(new MouseEvent("mouseout", options));
      for (const e of oldChain) {
        if (newChain.includes(e)) continue;
        e.dispatchEvent(new PointerEvent("pointerleave", quiet));
        e.dispatchEvent(new MouseEvent("mouseleave", quiet));
      }
    }
    target.dispatchEvent(new PointerEvent("pointerover", options));
    target.dispatchEvent(new MouseEvent("mouseover", options));
    for (const e of newChain.slice().reverse()) {
      if (oldChain.includes(e)) continue;
      e.dispatchEvent(new PointerEvent("pointerenter", quiet));
      e.dispatchEvent(new MouseEvent("mouseenter", quiet));
    }
    window.__cdpHover = target;
  }
  target.dispatchEvent(new PointerEvent("pointermove", options));
  target.dispatchEvent(new MouseEvent("mousemove", options));
  return true;
})
