// Gate script: saves an untitled document whose text is long enough to travel as a long text.
const data = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Large.quorvane" });
await window.__quorvaneDocumentAdd(data.kind);
await window.__quorvaneDocumentFill(data.bytes);
const saved = await quorvaneNative.call("save");
for (let i = 0; i < 200 && window.__quorvaneDocument().edited; i++) await new Promise((r) => setTimeout(r, 50));
return { saved, docs: await quorvaneNative.call("gateDocuments", {}), page: window.__quorvaneDocument() };
