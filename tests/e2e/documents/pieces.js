// Gate script: a text of several pieces, with a surrogate pair across each of the first cuts, saved.
for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)
  await new Promise((r) => setTimeout(r, 50));
await quorvaneNative.call("gateDocuments", { saveName: "P.quorvane" });
const P = 4 << 20;
// An emoji straddles each of the first cuts; other non-ASCII text in between.
let t = "a".repeat(P - 1) + "\u{1F642}" + "é".repeat(P - 2) + "\u{1F642}" + "λ".repeat(10) + "z";
quorvaneHost.saveText = async () => ({ text: t, serial: quorvaneHost.identity().serial, load: quorvaneHost.identity().load, objects: 0 });
const saved = await quorvaneNative.call("save");
const d = await quorvaneNative.call("gateDocuments", {});
return { saved, url: d.url, expectHash: Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(t)))).map((b) => b.toString(16).padStart(2, "0")).join("") };
