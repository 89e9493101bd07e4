// Gate script: opens `first` (a page that reads offers as streams reads its text), imports
// `binary` (read from the body's stream), then opens `second` as a File (a page that does not
// stream); then counts what the idle frames and one edit cost.
const data = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentOpened); i++)
  await new Promise((r) => setTimeout(r, 50));
const frames = (n) => new Promise((resolve) => {
  const step = () => (--n <= 0 ? resolve() : requestAnimationFrame(step));
  requestAnimationFrame(step);
});
const given = [];
const openFile = quorvaneHost.openFile;
quorvaneHost.openFile = (file, options) => {
  given.push({ isFile: file instanceof File, streams: typeof file.stream === "function", size: file.size });
  return openFile(file, options);
};
const open = async (path, name) => {
  const opened = window.__quorvaneDocumentOpened(name);
  await quorvaneNative.call("gateDocuments", { openURL: path });
  const asked = quorvaneNative.call("openPanel");
  // Replacing a drawing that has objects is asked first; the answer is yes.
  for (let i = 0; i < 200 && !window.__quorvaneOpenReplacePending() && window.__quorvaneDocument().docName !== name; i++)
    await new Promise((r) => setTimeout(r, 50));
  window.__quorvaneOpenReplaceApply();
  await Promise.race([opened, new Promise((r) => setTimeout(r, 60000))]);
  await asked;
  return window.__quorvaneDocument();
};
const first = await open(data.first, data.firstName);
const text = JSON.stringify(await quorvaneHost.saveText().then((s) => JSON.parse(s.text).document.objects.map((o) => [o.kind, (o.data || "").length])));
// A file that is no document is imported from its body's stream, every byte of it counted.
await quorvaneNative.call("gateDocuments", { openURL: data.binary });
await quorvaneNative.call("openPanel");
for (let i = 0; i < 600 && window.__quorvaneDocument().objects === first.objects; i++)
  await new Promise((r) => setTimeout(r, 50));
const imported = await quorvaneHost.saveText().then((s) => JSON.parse(s.text).document.objects.filter((o) => o.kind === "import"));
quorvaneHost.streamsOffers = false;
const second = await open(data.second, data.secondName);

// Idle frames with a document in the page: no stringify of the model.
await new Promise((r) => setTimeout(r, 1000));
const stringify = JSON.stringify;
let stringified = 0;
JSON.stringify = function (...args) { stringified++; return stringify.apply(this, args); };
await frames(30);
const idle = stringified;
// One edit: nothing of it is kept in the change itself; the autosave follows in a task of its own.
const setItem = Storage.prototype.setItem;
let kept = 0;
Storage.prototype.setItem = function (key, value) { if (key === "quorvane.session") kept++; return setItem.call(this, key, value); };
await window.__quorvaneDocumentAdd("box");
await window.__quorvaneDocumentAdd("box");
const keptAtOnce = kept;
await new Promise((r) => setTimeout(r, 1500));
const keptLater = kept;
JSON.stringify = stringify;
Storage.prototype.setItem = setItem;
return { given, first, second, text, imported, idle, keptAtOnce, keptLater };
