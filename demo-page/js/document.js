// The page's document: its objects, an undo history that decides whether it is edited, and the
// identity the app binds to a file. Every change is pushed to the app as the state's identity.
//
// `serial` and `load` together name one state of the document: `load` is fresh on every page
// load, `serial` moves when another document becomes the page's (an open, a new scene).
const load = crypto.randomUUID();
const UNTITLED = "Untitled";

let shared = null;
let serial = 1;
let nextId = 1;
let history = [];       // applied edits, oldest first
let future = [];        // undone edits, most recently undone last
let savedAt = 0;        // history length that matches the file; -1 when no longer reachable
let docName = null;     // the file name it was opened or saved as
let tag = null;         // the open tag that made this document the page's
let cancelledOpens = 0;
let restoring = true;   // until the session module has brought back the autosave, or declined to
let pushed = Promise.resolve();
let openWaiters = [];   // gate scripts waiting for a document of a name to become the page's

function edited() {
  return history.length !== savedAt;
}

function stem(name) {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

export function identity() {
  const record = {
    serial,
    load,
    restoring,
    edited: edited(),
    suggestedName: docName ? stem(docName) : UNTITLED,
  };
  if (tag) record.tag = tag;
  return record;
}

// Tells the app what the document is now; the app's window follows.
function push() {
  shared.revision++;
  render();
  if (!restoring && typeof shared.autosave === "function") shared.autosave(session());
  if (window.quorvaneNative) {
    pushed = window.quorvaneNative.call("state", { identity: identity() }).catch((e) => console.error("state", e));
  }
  return pushed;
}

// Another document becomes the page's: nothing to undo, nothing edited.
function replaceDocument(objects, name, openTag, settings) {
  shared.objects = objects;
  shared.settings = { ...(settings && typeof settings === "object" ? settings : {}) };
  shared.selected.clear();
  nextId = objects.reduce((m, o) => Math.max(m, Number(o.id) || 0), 0) + 1;
  history = [];
  future = [];
  savedAt = 0;
  docName = name;
  tag = openTag || null;
  serial++;
  const at = performance.now();
  openWaiters = openWaiters.filter((w) => w.name !== name || (w.resolve(at), false));
  return push();
}

// File ▸ New: another document, untitled and empty, so the app unbinds the file it had and the
// first Save asks where. Unsaved edits are put to the user first, where the page can ask.
async function newDocument() {
  if (edited() && shared.askDiscard && !(await shared.askDiscard(docName ? stem(docName) : UNTITLED))) {
    shared.setPrompt("Kept the drawing");
    return "Kept the drawing";
  }
  await replaceDocument([], null, null, {});
  return "New drawing";
}

// What the autosave keeps, and bringing it back; the restored document is untitled to the app.
function session() {
  return { objects: shared.objects, docName, edited: edited() };
}

function restore(kept) {
  if (kept && Array.isArray(kept.objects)) {
    shared.objects = kept.objects.filter((o) => o && typeof o === "object");
    nextId = shared.objects.reduce((m, o) => Math.max(m, Number(o.id) || 0), 0) + 1;
    history = [];
    future = [];
    // Nothing to undo; a document that had unsaved edits stays edited until it is saved.
    savedAt = kept.edited ? -1 : 0;
    docName = typeof kept.docName === "string" ? kept.docName : null;
    serial++;
  }
  restoring = false;
  return push();
}

// One undoable edit: `apply` and `revert` change `shared.objects`.
export function edit(label, apply, revert) {
  apply();
  history.push({ label, apply, revert });
  if (savedAt > history.length - 1) savedAt = -1;
  future = [];
  return push();
}

export function addObject(kind = "box", extra = {}) {
  const object = { id: nextId++, kind, x: 40 + ((nextId * 67) % 800), y: 40 + ((nextId * 41) % 480), size: 30, ...extra };
  return edit(
    "Add " + kind,
    () => shared.objects.push(object),
    () => {
      shared.objects = shared.objects.filter((o) => o !== object);
      shared.selected.delete(object.id);
    },
  ).then(() => object.id);
}

export function undo() {
  const step = history.pop();
  if (!step) return push();
  step.revert();
  future.push(step);
  return push();
}

export function redo() {
  const step = future.pop();
  if (!step) return push();
  step.apply();
  history.push(step);
  return push();
}

// The viewport shows the objects: through the page's own painter when a module installed one.
function render() {
  const status = document.getElementById("document");
  if (status) status.textContent = (docName || "Untitled") + (edited() ? " — edited" : "") + " · " + shared.objects.length + " objects";
  if (typeof shared.paint === "function") return shared.paint();
  const canvas = document.getElementById("viewport");
  if (!canvas) return;
  const g = canvas.getContext("2d");
  g.fillStyle = "#101820";
  g.fillRect(0, 0, canvas.width, canvas.height);
  for (const o of shared.objects) {
    g.fillStyle = o.kind === "import" ? "#d9822b" : "#4aa3df";
    g.fillRect(o.x, o.y, o.size, o.size);
  }
}

// The document's JSON text, with a PNG of the viewport as its thumbnail.
async function saveText() {
  render();
  const canvas = document.getElementById("viewport");
  const thumb = canvas ? canvas.toDataURL("image/png") : "";
  const objects = shared.objects.map((o) => ({ ...o }));
  const text = JSON.stringify({
    format: "quorvane",
    version: 1,
    savedAt: Date.now() / 1000,
    docName: docName || UNTITLED + ".quorvane",
    // Settings only when the drawing has any, so older documents read back as they were.
    document: shared.settings && Object.keys(shared.settings).length ? { objects, settings: { ...shared.settings } } : { objects },
    thumb,
  });
  return { text, serial, load, objects: objects.length, skipped: 0 };
}

// The app wrote our text as `name`; only the state it was taken from counts as saved.
function markSaved(s, name, objects, skipped, l) {
  if (s !== serial || (l !== null && l !== load)) return false;
  savedAt = history.length;
  docName = String(name);
  push();
  return true;
}

// Reads a file or an offer through its stream, piece by piece: no whole-body blob is gathered
// first (for a large file that costs more than the parse).
async function readStream(file, each) {
  const reader = file.stream().getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    each(value);
  }
}

async function byteCount(file) {
  let bytes = 0;
  await readStream(file, (piece) => (bytes += piece.byteLength));
  return bytes;
}

// A file the app offered: a document replaces the page's; anything else is imported into it.
async function openFile(file, options = {}) {
  const name = file.name;
  if (/\.quorvane$/i.test(name)) {
    let parsed;
    try {
      // An offer's text() is the app's fast path for text (see README): it comes over in pieces
      // of megabytes, where the engine's body stream carries 8 KB a message.
      parsed = JSON.parse(await file.text());
    } catch (e) {
      return "not a Quorvane document: " + e.message;
    }
    const objects = parsed && parsed.document && parsed.document.objects;
    if (!Array.isArray(objects)) return "not a Quorvane document: no objects";
    await replaceDocument(objects.filter((o) => o && typeof o === "object"), name, options.tag, parsed.document.settings);
    shared.setPrompt("Opened " + name);
    return "opened";
  }
  const bytes = await byteCount(file);
  tag = options.tag || null;
  await addObject("import", { source: name, bytes });
  shared.setPrompt("Imported " + name);
  return "opened";
}

function openCancelled() {
  cancelledOpens++;
  shared.setPrompt("Open cancelled");
}

function button(label, action) {
  const b = document.createElement("button");
  b.textContent = label;
  b.addEventListener("click", () => Promise.resolve(action()).catch((e) => console.error(label, e)));
  return b;
}

export async function install(host, page) {
  shared = page;
  const previousState = host.state;
  host.state = () => ({ ...(previousState ? previousState() : {}), identity: identity() });
  host.identity = identity;
  host.saveText = saveText;
  host.markSaved = markSaved;
  host.openFile = openFile;
  // Offers come as their response's stream (see openFile), not as a File gathered whole.
  host.streamsOffers = true;
  host.openCancelled = openCancelled;
  if (!host.undo) host.undo = undo;
  if (!host.redo) host.redo = redo;
  // Other modules' commands edit the document through these.
  // `lastEdit` names the edit that Undo would take back, or null.
  const lastEdit = () => (history.length ? history[history.length - 1].label : null);
  page.document = { edit, addObject, undo, redo, identity, push, restore, lastEdit, newDocument, edited, docName: () => docName };

  const toolbar = document.getElementById("toolbar");
  if (toolbar) {
    const group = document.createElement("span");
    group.id = "document-tools";
    group.append(
      button("Add box", () => addObject("box")),
      button("Undo", undo),
      button("Redo", redo),
      button("Open…", () => window.quorvaneNative && window.quorvaneNative.call("openPanel")),
      button("Save", () => window.quorvaneNative && window.quorvaneNative.call("save")),
    );
    toolbar.appendChild(group);
  }
  const side = document.getElementById("side");
  if (side && !document.getElementById("document")) {
    const p = document.createElement("p");
    p.id = "document";
    side.appendChild(p);
  }

  // Gate scripts drive and read the document through these.
  window.__quorvaneDocument = () => ({
    ...identity(),
    docName,
    objects: shared.objects.length,
    undo: history.length,
    redo: future.length,
    cancelledOpens,
  });
  // Adds one object carrying `bytes` of mesh data, for large documents.
  window.__quorvaneDocumentAdd = (kind) => addObject(kind || "box");
  window.__quorvaneDocumentFill = (bytes) => addObject("mesh", { data: "v".repeat(Math.max(0, bytes | 0)) });
  window.__quorvaneDocumentSettled = () => pushed;
  // The page's clock when a document named `name` next becomes the page's model.
  window.__quorvaneDocumentOpened = (name) => new Promise((resolve) => openWaiters.push({ name, resolve }));
  await push();
}
