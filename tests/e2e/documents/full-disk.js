// Gate script: an export larger than the disk left for it, then a small one once its partial
// file has gone.
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
for (let i = 0; i < 300 && !window.quorvaneHost; i++) await pause(100);
async function exportFile(name, bytes) {
  await quorvaneNative.call("expectDownload", { name, purpose: "file" });
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([new Uint8Array(bytes).fill(115)], { type: "model/stl" }));
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
}
await exportFile("model.stl", 8 << 20);
await pause(6000);
await exportFile("after.txt", 1000);
await pause(4000);
return { started: window.__quorvaneDownloads ? window.__quorvaneDownloads().started : null };
