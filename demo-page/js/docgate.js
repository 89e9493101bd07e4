// A document that would replace unsaved edits of another file waits until the user says so, for
// every open: the app's (Open, Open Recent, drops, Revert) and the page's own. Gate runs answer
// the same question through the window.__quorvaneOpen… functions, and edit the drawing through
// the select, delete and undo ones.
let shared = null;
let waiting = null; // the open waiting for its answer: { name, answer(replace) }

function ask(question, yesLabel = "Replace") {
  return new Promise((resolve) => {
    // A newer open takes the question over; the one it replaces keeps the drawing.
    if (waiting) waiting.answer(false);
    const box = document.createElement("div");
    box.id = "replaceQuestion";
    const text = document.createElement("p");
    text.textContent = question;
    const replace = document.createElement("button");
    replace.textContent = yesLabel;
    const keep = document.createElement("button");
    keep.textContent = "Keep Drawing";
    box.append(text, replace, keep);
    const side = document.getElementById("side");
    if (side) side.prepend(box);
    const me = {
      answer(yes) {
        if (waiting !== me) return false;
        waiting = null;
        box.remove();
        resolve(yes);
        return true;
      },
    };
    replace.addEventListener("click", () => me.answer(true));
    keep.addEventListener("click", () => me.answer(false));
    waiting = me;
  });
}

export async function install(host, page) {
  shared = page;
  const openFile = host.openFile;
  // A clean drawing is on disk already, and the same file opened again (Revert, Open Recent of
  // it) was asked about by the app: only unsaved edits of another file are worth the question.
  const worthAsking = (name) => shared.document.edited() && shared.document.docName() !== name;
  shared.askDiscard = (name) => ask("Start a new drawing? The changes to " + name + " are not saved.", "Discard Changes");
  // The question is put before the open's promise is returned, so a caller sees it at once.
  host.openFile = (file, options = {}) => {
    if (!/\.quorvane$/i.test(file.name) || !worthAsking(file.name)) return openFile(file, options);
    return ask("Replace the drawing with " + file.name + "?").then((replace) => {
      if (replace) return openFile(file, options);
      shared.setPrompt("Kept the drawing");
      return "kept";
    });
  };

  window.__quorvaneOpenQuorvaneText = (text, name) =>
    host.openFile(new File([String(text)], String(name || "Untitled.quorvane"), { type: "application/x-quorvane" }), {});
  window.__quorvaneOpenReplacePending = () => waiting !== null;
  window.__quorvaneOpenReplaceApply = () => (waiting ? waiting.answer(true) : false);
  window.__quorvaneOpenReplaceCancel = () => (waiting ? waiting.answer(false) : false);
  // Selects the listed objects that exist; answers how many that is.
  window.__quorvaneSelectByIds = (ids) => {
    const present = new Set(shared.objects.map((o) => o.id));
    shared.selected = new Set((Array.isArray(ids) ? ids : []).filter((id) => present.has(id)));
    shared.revision++;
    return shared.selected.size;
  };
  // The Edit menu's Delete and Undo, as the page carries them out.
  window.__quorvaneDeleteSelected = () => {
    const n = shared.selected.size;
    if (host.deleteSelected) host.deleteSelected();
    return n;
  };
  window.__quorvaneUndo = () => {
    if (host.undo) host.undo();
    return true;
  };
}
