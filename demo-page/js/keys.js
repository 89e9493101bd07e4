// What the keyboard gives the page, so the app's key routing can be watched: every keydown the
// page sees is logged, and a busy mode loads the page's main thread on purpose, as a heavy
// modelling page does.
const seen = [];
let busy = null;
let page = null;

// Each key with the drawing as it stood when the page heard it.
function logKey(e) {
  const t = e.target;
  seen.push({ key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey,
    target: (t && t.id) || (t && t.tagName) || "", trusted: e.isTrusted,
    objects: page.objects.length, selected: page.selected.size });
  if (seen.length > 500) seen.shift();
}

// `work` milliseconds of script every `every` milliseconds; no work stops it.
function setBusy(work, every) {
  if (busy) clearInterval(busy);
  busy = null;
  const ms = Number(work) || 0;
  if (ms <= 0) return false;
  busy = setInterval(() => {
    const end = performance.now() + ms;
    while (performance.now() < end) {}
  }, Math.max(ms + 1, Number(every) || 0));
  return true;
}

export async function install(host, shared) {
  page = shared;
  window.addEventListener("keydown", logKey, true);
  window.__quorvaneKeydowns = () => seen.splice(0);
  window.__quorvaneKeydownCount = () => seen.length;
  window.__quorvaneBusy = setBusy;
  const params = new URLSearchParams(location.search);
  if (params.has("busy")) setBusy(...params.get("busy").split(","));
}
