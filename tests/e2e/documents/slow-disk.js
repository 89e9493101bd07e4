// Gate script: a document of `bytes` saved twice, the second time over the file the first wrote.
const { bytes } = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Slow.quorvane" });
await window.__quorvaneDocumentFill(bytes);
const first = await quorvaneNative.call("save");
await window.__quorvaneDocumentAdd("box");
const second = await quorvaneNative.call("save");
for (let i = 0; i < 200 && window.__quorvaneDocument().edited; i++) await new Promise((r) => setTimeout(r, 50));
return { first, second, docs: await quorvaneNative.call("gateDocuments", {}), page: window.__quorvaneDocument() };
