// Gate script: reports how the launch left the binding, then drops a document on the window,
// edits it, and closes the window as a user would; the gate's result is written by the quit.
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

await until(() => window.quorvaneHost && window.__quorvaneDocument && !quorvaneHost.identity().restoring, 30);
const result = {};
// Re-adoption happens after the page's first settled identity; give it its round trips.
result.launch = await until(async () => {
  const d = await docs();
  return d.url ? d : null;
}, data.expectBound ? 20 : 3) || await docs();
result.pageAtLaunch = window.__quorvaneDocument();

if (data.drops) {
  result.refused = [];
  for (const uris of data.refusedDrops) result.refused.push((await docs({ drop: uris })).dropTaken);
  result.dropTaken = (await docs({ drop: data.drops })).dropTaken;
  result.dropped = await until(async () => {
    const d = await docs();
    return d.url === result.dropTaken ? d : null;
  }, 30);
  result.pageAfterDrop = window.__quorvaneDocument();
  await window.__quorvaneDocumentAdd("box");
  result.edited = await until(async () => {
    const d = await docs();
    return d.windowEdited ? d : null;
  }, 20);
  result.closing = (await docs({ act: "close" })).act;
}
return result;
