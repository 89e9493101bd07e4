// The pointer's back and forward buttons, which the engine does not take from the desktop: a
// press is a mousedown, a release a mouseup and an auxclick (never a click), with the DOM's
// button numbers 3 and 4.
(function (x, y, button, pressed, m) {
  const target = document.elementFromPoint(x, y) || document.body;
  if (!target) return false;
  const bit = button === 3 ? 8 : 16;
  const options = { bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, screenX: x, screenY: y,
    altKey: !!(m & 1), ctrlKey: !!(m & 2), metaKey: !!(m & 4), shiftKey: !!(m & 8), button, detail: 1,
    buttons: pressed ? bit : 0, view: window };
  if (pressed) {
    target.dispatchEvent(new MouseEvent("mousedown", options));
  } else {
    target.dispatchEvent(new MouseEvent("mouseup", options));
    target.dispatchEvent(new PointerEvent("auxclick", { ...options, pointerId: 1, pointerType: "mouse", isPrimary: true }));
  }
  return true;
})
