// Bench gate script: saves a document of about `bytes` (from --data) from the page, one warm-up
// save and `rounds` more, and answers the seconds each timed save took from the request to its
// answer, and when each was asked for. One box is added between saves, as the floor does.
const { bytes, rounds } = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Bench.quorvane" });
await window.__quorvaneDocumentFill(bytes);
const seconds = [];
// When each save was asked for, on the wall clock, for the harness that sees the file put in place.
const asked = [];
for (let i = 0; i <= rounds; i++) {
  const t0 = performance.now();
  asked.push((performance.timeOrigin + t0) / 1000);
  const ok = await quorvaneNative.call("save");
  if (i > 0) seconds.push((performance.now() - t0) / 1000);
  if (!ok) return { failed: i, seconds, asked };
  await window.__quorvaneDocumentAdd("box");
}
const d = await quorvaneNative.call("gateDocuments", {});
return { seconds, asked, url: d.url };
