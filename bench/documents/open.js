// Bench gate script: opens the document at `path` (from --data) through the app's open path,
// `rounds` times, and answers the seconds each open took, on the page's clock, from asking the app
// to open it to the page's document model being that document.
const { path, name, rounds } = JSON.parse(houseText);
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentOpened); i++)
  await new Promise((r) => setTimeout(r, 50));
if (!window.__quorvaneDocumentOpened) return { failed: "the page did not boot" };
await quorvaneNative.call("gateDocuments", { openURL: path });
const seconds = [];
for (let i = 0; i < rounds; i++) {
  const t0 = performance.now();
  const opened = window.__quorvaneDocumentOpened(name);
  const asked = quorvaneNative.call("openPanel");
  const at = await Promise.race([opened, new Promise((r) => setTimeout(() => r(null), 120000))]);
  await asked;
  if (at === null) return { failed: i, seconds };
  seconds.push((at - t0) / 1000);
  // The last document's model is let go before the next open, on both sides.
  await new Promise((r) => setTimeout(r, 200));
}
return { seconds, objects: window.__quorvaneDocument().objects };
