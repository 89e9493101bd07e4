// The geometry kernel is WebAssembly, fetched through the app scheme like the real page's.
export let exports = null;

export async function install(host, page) {
  const response = await fetch("wasm/kernel.wasm");
  const bytes = await response.arrayBuffer();
  const { instance } = await WebAssembly.instantiate(bytes, {});
  exports = instance.exports;
  const el = document.getElementById("kernel");
  if (el) el.textContent = "Kernel: 2 + 3 = " + exports.add(2, 3);
  page.kernel = exports;
}
