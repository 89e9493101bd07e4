(function (x, y, dx, dy, m) {
  const target = document.elementFromPoint(x, y) || document.body;
  if (!target) return false;
  target.dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, composed: true,
    clientX: x, clientY: y, screenX: x, screenY: y, deltaX: dx, deltaY: dy, deltaMode: 0,
    altKey: !!(m & 1), ctrlKey: !!(m & 2), metaKey: !!(m & 4), shiftKey: !!(m & 8), buttons: 0 }));
  return true;
})
