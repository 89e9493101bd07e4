// Gate script: saves an untitled document with one object, so its thumbnail has something on it.
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentAdd); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Thumbed.quorvane" });
await window.__quorvaneDocumentAdd("box");
const saved = await quorvaneNative.call("save");
for (let i = 0; i < 200 && window.__quorvaneDocument().edited; i++) await new Promise((r) => setTimeout(r, 50));
return { saved, docs: await quorvaneNative.call("gateDocuments", {}) };
