// The page's commands: the menu model it hands the app, what each command does to the drawing,
// the editing calls, and the help index behind Help search.
let page = null;
let canvas = null;
let nextId = 1;
const undoStack = [];
const redoStack = [];

// name, label, menu and section, tool tip, help line, aliases, and what it does.
const COMMANDS = [
  { name: "New", label: "New", menu: "File", section: 0, line: "Start an empty drawing", run: () => (page.document && page.document.newDocument ? page.document.newDocument() : edit(() => { page.objects = []; page.selected.clear(); return "New drawing"; })) },
  { name: "Open", label: "Open…", menu: "File", section: 0, line: "Open a drawing", run: openPanel },
  { name: "Save", label: "Save Snapshot", menu: "File", section: 0, tip: "Keep a snapshot in this browser", line: "Keep a snapshot of the drawing in the browser", run: saveSnapshot },
  { name: "Recover", label: "Recover Snapshot", menu: "File", section: 0, line: "Bring back the last kept snapshot", run: recoverSnapshot },
  { name: "TavrelApp", label: "Render in Tavrel", menu: "File", section: 1, line: "Hand the scene to the Tavrel renderer", run: async () => { const r = page.tavrelSend ? await page.tavrelSend({}) : null; return r && r.sent ? "Sent to Tavrel" : (r && r.why) || "Tavrel is not linked from the demo page"; } },
  { name: "Cut", label: "Cut", menu: "Edit", section: 0, line: "Move the selection to the clipboard", run: () => clip(true) },
  { name: "Copy", label: "Copy", menu: "Edit", section: 0, line: "Copy the selection to the clipboard", run: () => clip(false) },
  { name: "Paste", label: "Paste", menu: "Edit", section: 0, line: "Add the clipboard's objects", run: paste },
  { name: "SelAll", label: "All Objects", menu: "Select", section: 0, line: "Select every object", run: () => select(() => page.objects.map((o) => o.id)) },
  { name: "SelNone", label: "None", menu: "Select", section: 0, line: "Clear the selection", run: () => select(() => []) },
  { name: "SelInvert", label: "Invert Selection", menu: "Select", section: 1, line: "Select what is not selected", run: () => select(() => page.objects.filter((o) => !page.selected.has(o.id)).map((o) => o.id)) },
  { name: "SelEdgeLoop", label: "Edge Loop", menu: "Select", section: 1, tip: "Select a loop of edges", line: "Select the ring of edges around a face", aliases: ["loop", "ring"], run: () => select(() => page.objects.filter((o) => o.kind === "Circle").map((o) => o.id)) },
  { name: "Point", label: "Point", menu: "Curve", section: 0, line: "Place a point", run: () => draw("Point") },
  { name: "Line", label: "Line", menu: "Curve", section: 0, line: "Draw a straight line", aliases: ["segment"], run: () => draw("Line") },
  { name: "Circle", label: "Circle", menu: "Curve", section: 0, tip: "Draw a circle from centre and radius", line: "Draw a circle from its centre and radius", aliases: ["round"], run: () => draw("Circle") },
  { name: "Arc", label: "Arc", menu: "Curve", section: 0, line: "Draw part of a circle", run: () => draw("Arc") },
  { name: "Angle", label: "Angle", menu: "Curve", section: 0, line: "Measure or draw an angle", run: () => draw("Angle") },
  { name: "Revolve", label: "Revolve", menu: "Curve", section: 1, tip: "Spin a profile around an axis", line: "Spin a profile curve around an axis", aliases: ["lathe", "turn", "spin"], run: () => draw("Revolve") },
  { name: "Extrude", label: "Extrude", menu: "Curve", section: 1, line: "Pull a curve into a surface", aliases: ["extrudecrv", "pull"], run: () => draw("Extrude") },
  { name: "Loft", label: "Loft", menu: "Curve", section: 1, line: "Blend a surface through curves", aliases: ["blend"], run: () => draw("Loft") },
  { name: "Primitive", label: "Box Primitive", menu: "Tools", section: 0, line: "Add a box", aliases: ["box", "cube"], run: () => draw("Primitive") },
  { name: "Wall", label: "Wall", menu: "Tools", section: 0, line: "Draw a wall along a line", run: () => draw("Wall") },
  { name: "Underlay", label: "Underlay", menu: "Tools", section: 0, line: "Trace over a reference image", aliases: ["trace", "reference"], run: () => draw("Underlay") },
  { name: "Measure", label: "Measure Distance", menu: "Tools", section: 1, line: "Measure between two points", aliases: ["distance", "ruler"], run: () => draw("Measure") },
  { name: "InferIntersections", label: "Infer Intersections", menu: "Tools", section: 2, tip: "Snap to where curves cross", line: "Let drawing tools snap to intersections (a setting kept in the drawing)", aliases: ["snap", "osnap"], run: toggleInferIntersections },
  { name: "ZoomExtents", label: "Zoom Extents", menu: "View", section: 0, line: "Fit every object into the view", aliases: ["fit", "zoom"], run: zoomExtents },
  { name: "Wireframe", label: "Wireframe", menu: "View", section: 0, line: "Show edges only", run: () => display("wireframe") },
  { name: "Shaded", label: "Shaded", menu: "View", section: 0, line: "Show filled surfaces", run: () => display("shaded") },
  { name: "Grid", label: "Grid", menu: "View", section: 0, line: "Show the construction grid", run: toggleGrid },
  { name: "Reset App", label: "Reset App", menu: "View", section: 1, line: "Clear the drawing and every tool", run: resetApp },
  { name: "Charybdis", label: "Charybdis", line: "Whirl the selected objects around their centre", aliases: ["maelstrom", "whirlpool", "swirl"], run: whirl },
  { name: "Smooth", label: "Smooth", line: "Round off sharp corners", aliases: ["fillet"], run: () => "Smoothed " + page.objects.length + " objects" },
  { name: "Preferences", label: "Preferences", line: "Settings of the modelling page", aliases: ["settings", "options"], run: () => { togglePanel("prefs", true); return "Preferences shown"; } },
];
const BY_NAME = new Map(COMMANDS.map((c) => [c.name, c]));
const ORDER = ["File", "Edit", "Curve", "Tools", "View"];
const TOOL_BUTTONS = ["Point", "Line", "Circle", "Revolve", "Extrude", "Primitive", "Wall", "Underlay", "ZoomExtents"];

function snapshot() {
  return { objects: page.objects.map((o) => ({ ...o })), selected: [...page.selected] };
}
function restore(s) {
  page.objects = s.objects.map((o) => ({ ...o }));
  page.selected = new Set(s.selected);
  page.revision++;
}
// A change the user can take back: through the document's own history when the document
// module offers one, else through this module's snapshots.
function edit(change) {
  const doc = page.document;
  if (doc && doc.edit) {
    const before = snapshot();
    let result;
    let after = null;
    doc.edit("Edit", () => {
      if (after) restore(after);
      else { result = change(); after = snapshot(); }
    }, () => restore(before));
    return result;
  }
  const before = snapshot();
  const result = change();
  page.revision++;
  undoStack.push(before);
  redoStack.length = 0;
  if (doc && doc.push) doc.push();
  return result;
}

async function draw(kind) {
  setActive(kind);
  const n = page.objects.length;
  const shape = { x: 120 + ((n * 97) % 720), y: 110 + ((n * 61) % 380), r: 30 + ((n * 13) % 40), turn: 0 };
  shape.size = shape.r;
  if (page.document && page.document.addObject) {
    const id = await page.document.addObject(kind, shape);
    return kind + ": added " + id;
  }
  return edit(() => {
    const id = "o" + nextId++;
    page.objects.push({ id, kind, ...shape });
    return kind + ": added " + id;
  });
}

function select(ids) {
  page.selected = new Set(ids());
  page.revision++;
  paint();
  return page.selected.size + " selected";
}

function display(mode) {
  page.displayMode = mode;
  page.revision++;
  paint();
  pushState();
  return "Display " + mode;
}

// The app shows its Open panel for the page and hands the chosen file to openFile.
async function openPanel() {
  if (!window.quorvaneNative) return "No app to open from";
  await window.quorvaneNative.call("openPanel");
  return "Opening…";
}

// A view setting: not part of the drawing, so no edit.
function toggleGrid() {
  page.grid = !page.grid;
  page.revision++;
  paint();
  pushState();
  return page.grid ? "Grid on" : "Grid off";
}

// A setting kept in the drawing: changing it is an edit; setting it straight back takes that
// edit back, so a drawing that is as it was saved no longer counts as edited.
async function toggleInferIntersections() {
  const doc = page.document;
  const label = "Setting InferIntersections";
  const settings = page.settings || (page.settings = {});
  if (doc && doc.lastEdit && doc.lastEdit() === label) await doc.undo();
  else if (doc && doc.edit) {
    const was = !!settings.inferIntersections;
    await doc.edit(label, () => { page.settings.inferIntersections = !was; }, () => { page.settings.inferIntersections = was; });
  } else settings.inferIntersections = !settings.inferIntersections;
  pushState();
  return "Infer intersections " + (page.settings.inferIntersections ? "on" : "off");
}

function zoomExtents() {
  page.zoom = page.objects.length ? 1 : page.zoom || 1;
  paint();
  return "Zoomed to " + page.objects.length + " objects";
}

function whirl() {
  return edit(() => {
    for (const o of page.objects) if (page.selected.size === 0 || page.selected.has(o.id)) o.turn = (o.turn || 0) + 1;
    return "Whirled";
  });
}

function resetApp() {
  setActive(null);
  undoStack.length = 0;
  redoStack.length = 0;
  page.objects = [];
  page.selected.clear();
  page.displayMode = "shaded";
  page.revision++;
  paint();
  pushState();
  return "Reset";
}

function saveSnapshot() {
  try {
    localStorage.setItem("quorvane.snapshot", JSON.stringify(snapshot()));
    return "Snapshot kept";
  } catch (e) {
    return "Snapshot not kept: " + e;
  }
}

function recoverSnapshot() {
  let kept = null;
  try {
    kept = JSON.parse(localStorage.getItem("quorvane.snapshot") || "null");
  } catch (e) {}
  if (!kept || !Array.isArray(kept.objects)) return "No snapshot to recover";
  return edit(() => {
    restore(kept);
    return "Recovered " + page.objects.length + " objects";
  });
}

async function clip(remove) {
  const chosen = page.objects.filter((o) => page.selected.has(o.id));
  if (!chosen.length) return "Nothing selected";
  if (!window.quorvaneNative) return "No clipboard";
  await window.quorvaneNative.call("clipboardWrite", JSON.stringify({ quorvaneObjects: chosen }));
  if (remove) edit(() => removeSelected());
  return (remove ? "Cut " : "Copied ") + chosen.length;
}

async function paste() {
  if (!window.quorvaneNative) return "No clipboard";
  let parsed = null;
  try {
    parsed = JSON.parse(await window.quorvaneNative.call("clipboardRead"));
  } catch (e) {}
  if (!parsed || !Array.isArray(parsed.quorvaneObjects)) return "Nothing to paste";
  return edit(() => {
    for (const o of parsed.quorvaneObjects) page.objects.push({ ...o, id: "p" + nextId++, x: o.x + 20, y: o.y + 20 });
    return "Pasted " + parsed.quorvaneObjects.length;
  });
}

function removeSelected() {
  const n = page.selected.size;
  page.objects = page.objects.filter((o) => !page.selected.has(o.id));
  page.selected.clear();
  return "Deleted " + n;
}

function setActive(name) {
  page.activeCommandName = name;
  for (const b of document.querySelectorAll(".toolBtn")) b.classList.toggle("active", b.dataset.command === name);
}

// Other modules change the objects and draw too, and move `page.revision` when they do; each frame
// compares that number, so a large drawing costs a frame nothing until it changes.
let shown = -1;
function watch() {
  if (page.revision !== shown) paint();
  requestAnimationFrame(watch);
}

function paint() {
  shown = page.revision;
  if (!canvas) return;
  const g = canvas.getContext("2d");
  g.fillStyle = "#101820";
  g.fillRect(0, 0, canvas.width, canvas.height);
  if (page.grid) {
    g.strokeStyle = "rgba(255,255,255,0.08)";
    g.lineWidth = 1;
    for (let x = 0; x < canvas.width; x += 40) { g.beginPath(); g.moveTo(x, 0); g.lineTo(x, canvas.height); g.stroke(); }
    for (let y = 0; y < canvas.height; y += 40) { g.beginPath(); g.moveTo(0, y); g.lineTo(canvas.width, y); g.stroke(); }
  }
  for (const o of page.objects) {
    const chosen = page.selected.has(o.id);
    g.strokeStyle = chosen ? "#f5a623" : "#7fb2ff";
    g.fillStyle = chosen ? "rgba(245,166,35,0.35)" : "rgba(127,178,255,0.3)";
    g.lineWidth = 2;
    g.beginPath();
    if (o.kind === "Circle" || o.kind === "Revolve" || o.kind === "Arc") {
      g.arc(o.x, o.y, o.r, 0, o.kind === "Arc" ? Math.PI : Math.PI * 2);
    } else if (o.kind === "Point") {
      g.arc(o.x, o.y, 4, 0, Math.PI * 2);
    } else {
      const r = o.r || o.size || 20;
      g.save();
      g.translate(o.x, o.y);
      g.rotate((o.turn || 0) * 0.3);
      g.rect(-r, -r / 2, r * 2, r);
      g.restore();
    }
    if (page.displayMode !== "wireframe") g.fill();
    g.stroke();
  }
}

function pushState() {
  if (window.quorvaneNative) window.quorvaneNative.call("state", { enabled: enabled(), checked: checked() }).catch(() => {});
}
function enabled() {
  const out = {};
  for (const c of COMMANDS) out[c.name] = true;
  out.Recover = (() => { try { return !!localStorage.getItem("quorvane.snapshot"); } catch (e) { return false; } })();
  return out;
}
function checked() {
  return {
    Wireframe: page.displayMode === "wireframe",
    Shaded: page.displayMode !== "wireframe",
    Grid: !!page.grid,
    InferIntersections: !!(page.settings && page.settings.inferIntersections),
  };
}

function menuModel() {
  const menus = [];
  for (const title of ["File", "Edit", "Select", "Curve", "Tools", "View"]) {
    const sections = [];
    for (const c of COMMANDS.filter((c) => c.menu === title)) {
      while (sections.length <= c.section) sections.push([]);
      const item = { cmd: c.name, label: c.label };
      if (c.tip) item.tip = c.tip;
      sections[c.section].push(item);
    }
    // "?twins=1": two Tools items share the title "Same" (Circle and Line), as a page may have.
    if (title === "Tools" && new URLSearchParams(location.search).has("twins"))
      sections.push([{ cmd: "Circle", label: "Same" }, { cmd: "Line", label: "Same" }]);
    menus.push({ title, sections });
  }
  return { version: 1, order: ORDER, menus, unplaced: ["Charybdis", "Smooth"], settings: "Preferences" };
}

// Scores each command against the query's words: its name, label, aliases and help line.
function findWords(q, n) {
  const words = String(q).toLowerCase().split(/[^a-z0-9]+/).filter(Boolean);
  const limit = Math.max(1, Math.min(50, Number(n) || 10));
  if (!words.length) return [];
  const scored = [];
  for (const c of COMMANDS) {
    const name = c.name.toLowerCase().replace(/\s+/g, "");
    const label = c.label.toLowerCase();
    const aliases = (c.aliases || []).map((a) => a.toLowerCase());
    const line = (c.line || "").toLowerCase();
    let score = 0;
    for (const w of words) {
      if (name === w || aliases.includes(w)) score += 10;
      else if (name.startsWith(w) || label.includes(w) || aliases.some((a) => a.startsWith(w))) score += 5;
      else if (line.split(/[^a-z0-9]+/).some((x) => x.startsWith(w))) score += 2;
      else { score = 0; break; }
    }
    if (score > 0) scored.push({ c, score });
  }
  scored.sort((a, b) => b.score - a.score || a.c.name.localeCompare(b.c.name));
  return scored.slice(0, limit).map(({ c }) => ({ name: c.name, line: c.line || "" }));
}

function ring(name, path) {
  for (const b of document.querySelectorAll(".toolBtn.ring")) b.classList.remove("ring");
  const button = [...document.querySelectorAll(".toolBtn")].find((b) => b.dataset.command === name && !b.hidden);
  const where = path ? " (" + path + ")" : "";
  if (!button) {
    page.setPrompt(BY_NAME.has(name) ? name + " has no tool button" + where : "Unknown command " + name);
    return BY_NAME.has(name) ? "no button" : "unknown";
  }
  button.classList.add("ring");
  button.scrollIntoView({ block: "nearest", inline: "nearest" });
  page.setPrompt("Here is " + name + where);
  setTimeout(() => button.classList.remove("ring"), 4000);
  return "shown";
}

function togglePanel(id, show) {
  const el = document.getElementById(id);
  if (el) el.hidden = show === undefined ? !el.hidden : !show;
}

function typing() {
  const el = document.activeElement;
  if (!el || el === document.body) return false;
  if (el.isContentEditable) return true;
  if (el.tagName === "TEXTAREA") return true;
  return el.tagName === "INPUT" && !["button", "checkbox", "radio", "range", "submit"].includes(el.type);
}

function buildUI() {
  const toolbar = document.getElementById("toolbar");
  for (const name of TOOL_BUTTONS) {
    const c = BY_NAME.get(name);
    const b = document.createElement("button");
    b.className = "toolBtn";
    b.dataset.command = name;
    b.textContent = c.label;
    if (c.tip) b.title = c.tip;
    b.addEventListener("click", () => run(name));
    toolbar.appendChild(b);
  }
  const side = document.getElementById("side");
  const input = document.createElement("input");
  input.id = "promptInput";
  input.placeholder = "Type a command";
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && BY_NAME.has(input.value.trim())) {
      run(input.value.trim());
      input.value = "";
    } else if (e.key === "Escape") input.blur();
  });
  side.appendChild(input);
  const help = document.createElement("div");
  help.id = "help";
  help.hidden = true;
  help.innerHTML = "<h3>Quorvane Help</h3><p>Choose a command from the menus or the tool bar. " +
    "Help ▸ Search Commands… (F1) finds commands by name or by what they do.</p>";
  side.appendChild(help);
  const prefs = document.createElement("div");
  prefs.id = "prefs";
  prefs.hidden = true;
  prefs.innerHTML = "<h3>Preferences</h3><p>The demo page has no settings of its own.</p>";
  side.appendChild(prefs);
}

async function run(name) {
  const c = BY_NAME.get(String(name));
  if (!c || !c.run) return "unknown command: " + name;
  const text = await c.run();
  page.setPrompt(String(text));
  return String(text);
}

export async function install(host, shared) {
  page = shared;
  canvas = document.getElementById("viewport");
  buildUI();
  host.menuModel = menuModel;
  const previousState = host.state;
  host.state = () => Object.assign({}, previousState ? previousState() : {}, page.appearance || {}, { enabled: enabled(), checked: checked() });
  host.run = run;
  host.typing = typing;
  host.undo = () => {
    if (page.document && page.document.undo && !undoStack.length) return page.document.undo();
    if (!undoStack.length) return;
    redoStack.push(snapshot());
    restore(undoStack.pop());
    paint();
    page.setPrompt("Undone");
  };
  host.redo = () => {
    if (page.document && page.document.redo && !redoStack.length) return page.document.redo();
    if (!redoStack.length) return;
    undoStack.push(snapshot());
    restore(redoStack.pop());
    paint();
    page.setPrompt("Redone");
  };
  host.selectAll = () => page.setPrompt(select(() => page.objects.map((o) => o.id)));
  host.deselect = () => page.setPrompt(select(() => []));
  host.deleteSelected = () => {
    if (page.selected.size) page.setPrompt(edit(() => removeSelected()));
  };
  host.openHelp = () => {
    togglePanel("help", true);
    return "help shown";
  };
  host.findWords = findWords;
  host.find = (q, n) => findWords(q, n).map((r) => r.name);
  host.ring = ring;
  window.__quorvaneCommandNames = () => COMMANDS.filter((c) => c.run).map((c) => c.name);
  watch();
  // The app's checked marks start from what the page shows now.
  pushState();
}
