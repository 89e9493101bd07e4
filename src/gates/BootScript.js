// The boot gate: waits for the page, then describes it.
(async function () {
  for (let i = 0; i < 600 && !window.__quorvaneDebug; i++) await new Promise((r) => setTimeout(r, 100));
  const result = {};
  result.booted = !!window.__quorvaneDebug;
  result.title = document.title;
  result.buttons = document.getElementsByTagName("button").length;
  result.canvases = document.getElementsByTagName("canvas").length;
  let webgl2 = false;
  try { webgl2 = !!document.createElement("canvas").getContext("webgl2"); } catch (e) {}
  result.webgl2 = webgl2;
  result.gpu = !!navigator.gpu;
  if (navigator.gpu) {
    try {
      const adapter = await navigator.gpu.requestAdapter();
      result.adapter = adapter === null ? null
        : (adapter.info ? adapter.info.vendor + " " + adapter.info.architecture : "yes");
    } catch (e) {
      result.adapter = "error " + e;
    }
  }
  result.native = window.quorvaneNative
    ? { platform: quorvaneNative.platform, version: quorvaneNative.version } : null;
  result.tavrelInstalled = window.quorvaneNative ? await quorvaneNative.call("tavrelInstalled") : null;
  result.crossOriginIsolated = self.crossOriginIsolated;
  return result;
})
