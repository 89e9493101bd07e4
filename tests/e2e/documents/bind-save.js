// Gate script: opens the test's document through the app, edits it, saves it over its file, then
// waits for the test to change the file's date behind the app's back and saves again.
const data = JSON.parse(houseText);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(probe, seconds) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) return null;
    await pause(50);
  }
}
const docs = (presets) => quorvaneNative.call("gateDocuments", presets || {});

await until(() => window.quorvaneHost && window.__quorvaneDocument, 30);
const result = {};
result.before = await docs();

await docs({ openURL: data.first });
result.openPanel = await quorvaneNative.call("openPanel");
result.bound = await until(async () => {
  const d = await docs();
  return d.url === data.first ? d : null;
}, 60);
result.pageAfterOpen = window.__quorvaneDocument();

await window.__quorvaneDocumentAdd("box");
result.edited = await until(async () => {
  const d = await docs();
  return d.windowEdited ? d : null;
}, 20);

result.saved = await quorvaneNative.call("save");
result.afterSave = await until(async () => {
  const d = await docs();
  return d.windowEdited === false ? d : null;
}, 30);
result.pageAfterSave = window.__quorvaneDocument();

// The test moves the file's date once it sees the save; the app must notice on the next save.
result.moved = await until(async () => {
  const d = await docs();
  return d.fileDate !== null && Math.abs(d.fileDate - d.diskDate) > 0.5 ? d : null;
}, 60);
await window.__quorvaneDocumentAdd("box");
result.conflictSaved = await quorvaneNative.call("save");
result.afterConflict = await docs();
return result;
