// Bench gate script: saves a document of about `bytes` (from --data) from the page, several
// times, and answers the seconds each save took from the request to its answer.
const { bytes, rounds } = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Bench.quorvane" });
await window.__quorvaneDocumentFill(bytes);
const seconds = [];
let size = 0;
for (let i = 0; i < rounds; i++) {
  const t0 = performance.now();
  const ok = await quorvaneNative.call("save");
  seconds.push((performance.now() - t0) / 1000);
  if (!ok) return { failed: i, seconds };
  await window.__quorvaneDocumentAdd("box");
}
const d = await quorvaneNative.call("gateDocuments", {});
return { seconds, url: d.url };
