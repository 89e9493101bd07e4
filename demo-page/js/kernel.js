// The geometry kernel is WebAssembly, fetched through the app scheme like the real page's.
export let exports = null;

export async function install(host, page) {
  // Compiled while it streams in, as the engine allows for application/wasm.
  const { instance } = await WebAssembly.instantiateStreaming(fetch("wasm/kernel.wasm"), {});
  exports = instance.exports;
  const el = document.getElementById("kernel");
  if (el) el.textContent = "Kernel: 2 + 3 = " + exports.add(2, 3);
  page.kernel = exports;
}
