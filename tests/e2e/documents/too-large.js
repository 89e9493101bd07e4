// Gate script: a document past the longest text the engine can make, saved.
const { bytes } = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Huge.quorvane" });
await window.__quorvaneDocumentFill(bytes);
const saved = await quorvaneNative.call("save");
const page = window.__quorvaneDocument();
const docs = await quorvaneNative.call("gateDocuments", {});
return { saved, page, docs };
