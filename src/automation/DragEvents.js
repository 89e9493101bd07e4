// One drag event of a client's (Input.dispatchDragEvent) as the page sees a drag at the point
// that carries the client's data: targets are entered and left as the point moves, and a drop
// lands only where the last dragover was cancelled, as a page that takes drops does; elsewhere
// the drag leaves. Modifier bits: 1 Alt, 2 Control, 4 Meta, 8 Shift.
(function (type, x, y, data, m) {
  const g = globalThis;
  const s = g.__dispatchedDrag || (g.__dispatchedDrag = { over: null, accepted: false });
  const transfer = new DataTransfer();
  for (const item of data.items) transfer.setData(item.mimeType, item.data);
  const fire = (target, name) => {
    const e = new DragEvent(name, {
      bubbles: true, cancelable: name !== "dragleave", composed: true, view: window,
      clientX: x, clientY: y, screenX: screenX + x, screenY: screenY + y,
      altKey: !!(m & 1), ctrlKey: !!(m & 2), metaKey: !!(m & 4), shiftKey: !!(m & 8),
      dataTransfer: transfer,
    });
    return !target.dispatchEvent(e);
  };
  const under = document.elementFromPoint(x, y) || document.documentElement;
  const enter = () => {
    const before = s.over;
    s.accepted = fire(under, "dragenter");
    if (before && before !== under && before.isConnected) fire(before, "dragleave");
    s.over = under;
  };
  const over = () => {
    if (s.over !== under) enter();
    s.accepted = fire(under, "dragover");
  };
  const end = () => {
    s.over = null;
    s.accepted = false;
  };
  if (type === "dragEnter") {
    enter();
  } else if (type === "dragOver") {
    over();
  } else if (type === "drop") {
    over();
    fire(under, s.accepted ? "drop" : "dragleave");
    end();
  } else {
    if (s.over && s.over.isConnected) fire(s.over, "dragleave");
    end();
  }
  return true;
})
