// The page's exports: files handed to the app as ordinary downloads, announced beforehand so the
// app knows their purpose and batch, and the scene sent to the Tavrel renderer through a link.
let page = null;
let started = 0;        // downloads the app said have started
let sends = 0;          // the link's last send number
let tavrelLink = null;  // the document's renderer link, made on its first send
let batches = 0;

function announce(info) {
  if (!window.quorvaneNative) return Promise.resolve(false);
  return window.quorvaneNative.call("expectDownload", info).catch(() => false);
}

// One browser download of `blob` under `name`, as any web page makes it.
function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

async function gzip(text) {
  const stream = new Blob([text]).stream().pipeThrough(new CompressionStream("gzip"));
  return await new Response(stream).blob();
}

function objectsText(objects) {
  return objects.map((o) => `o ${o.id} ${o.kind} ${o.x} ${o.y} ${o.size}`).join("\n") + "\n";
}

// Exports every object as its own file, one batch: the app asks where the first goes and puts
// the rest beside it. `names` may give the files' names.
async function exportParts(options = {}) {
  const objects = page.objects.slice();
  const ext = options.extension || "obj";
  const names = options.names || objects.map((o, i) => `part-${i + 1}.${ext}`);
  const batch = "parts-" + ++batches + "-" + Date.now();
  for (let i = 0; i < names.length; i++) {
    const object = objects[i % Math.max(1, objects.length)];
    await announce({ name: names[i], purpose: "file", batch });
    download(new Blob([objectsText(object ? [object] : [])], { type: "text/plain" }), names[i]);
    // The engine takes one download at a time from a click; space them a little.
    await new Promise((r) => setTimeout(r, 150));
  }
  page.setPrompt("Exported " + names.length + " files");
  return { batch, names };
}

// An export the page does not announce: the app treats it as any download.
async function exportDrawing(name = "drawing.svg") {
  const shapes = page.objects.map((o) => `<rect x="${o.x}" y="${o.y}" width="${o.size}" height="${o.size}"/>`).join("");
  download(new Blob([`<svg xmlns="http://www.w3.org/2000/svg">${shapes}</svg>`], { type: "image/svg+xml" }), name);
  return name;
}

// Sends the scene to Tavrel: a gzip of the objects, announced as a link send.
async function tavrelSend(options = {}) {
  if (!window.quorvaneNative) return { sent: false, why: "no app" };
  const installed = await window.quorvaneNative.call("tavrelInstalled").catch(() => false);
  if (!installed) return { sent: false, why: "Tavrel is not installed" };
  if (!tavrelLink) tavrelLink = options.linkId || crypto.randomUUID();
  const seq = ++sends;
  const objects = page.objects.slice();
  const ids = (options.ids || objects.map((o) => "obj-" + o.id)).slice();
  const identity = page.document && page.document.identity ? page.document.identity() : {};
  const link = {
    linkId: tavrelLink,
    seq,
    scope: options.ids ? "some" : "all",
    docName: identity.suggestedName || "Quorvane_project",
    ids,
  };
  const name = "scene-" + seq + ".tavrel";
  await announce({ name, purpose: "tavrel-link", link });
  const scene = await gzip(JSON.stringify({ format: "tavrel-scene", version: 1, objects }));
  download(scene, name);
  page.setPrompt("Sent to Tavrel (" + seq + ")");
  return { sent: true, linkId: tavrelLink, seq, name, objects: objects.length };
}

function button(label, action) {
  const b = document.createElement("button");
  b.textContent = label;
  b.addEventListener("click", () => Promise.resolve(action()).catch((e) => console.error(label, e)));
  return b;
}

export async function install(host, shared) {
  page = shared;
  host.downloadStarted = () => {
    started++;
    page.setPrompt("Download started");
  };
  page.tavrelSend = tavrelSend;
  const toolbar = document.getElementById("toolbar");
  if (toolbar) {
    const group = document.createElement("span");
    group.id = "export-tools";
    group.append(button("Export parts", () => exportParts()), button("Export drawing", () => exportDrawing()));
    toolbar.appendChild(group);
  }
  // Ctrl+Shift+E exports the parts, as the toolbar button does.
  window.addEventListener("keydown", (event) => {
    if (event.ctrlKey && event.shiftKey && (event.key === "E" || event.key === "e")) {
      event.preventDefault();
      exportParts();
    }
  });

  window.__quorvaneTavrelAppSend = (options) => tavrelSend(options || {});
  window.__quorvaneDocumentSettings = () => ({ tavrelLink });
  window.__quorvaneExportParts = (options) => exportParts(options || {});
  window.__quorvaneExportDrawing = (name) => exportDrawing(name);
  window.__quorvaneDownloads = () => ({ started, sends });
}
