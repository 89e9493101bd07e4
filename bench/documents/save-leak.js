// Bench gate script: saves a small document (`bytes` from --data, past the size whose text the
// app reads as the engine's bytes) `saves` times, `spacing` seconds apart, one box added before
// each save so that each writes a changed document; answers when each save was asked for.
const { bytes, saves, spacing } = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "Leak.quorvane" });
await window.__quorvaneDocumentFill(bytes);
const asked = [];
for (let i = 0; i < saves; i++) {
  if (i > 0) await new Promise((r) => setTimeout(r, spacing * 1000));
  await window.__quorvaneDocumentAdd("box");
  asked.push(Date.now() / 1000);
  if (!(await quorvaneNative.call("save"))) return { failed: i, asked };
}
await new Promise((r) => setTimeout(r, spacing * 1000));
asked.push(Date.now() / 1000);
const d = await quorvaneNative.call("gateDocuments", {});
return { asked, url: d.url };
