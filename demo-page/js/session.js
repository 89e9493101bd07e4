// The page's own session memory: every change of the document is autosaved in local storage
// and brought back at the next load, unless the page was opened safe ("?safe=1") or blank
// ("?blank=1"). Until that is settled the document's identity says it is restoring.
const KEY = "quorvane.session";

function kept() {
  try {
    return JSON.parse(localStorage.getItem(KEY) || "null");
  } catch (e) {
    return null;
  }
}

export async function install(host, page) {
  const query = new URLSearchParams(location.search);
  const fresh = query.has("safe") || query.has("blank");
  // Keeping the record stringifies the whole model: that runs in a task of its own a moment after
  // a change, not in the change or a frame, and a burst of changes (an edit, then its save) is
  // kept once, as it ended. Leaving the page keeps what is still waiting.
  let waiting = null;
  let timer = 0;
  const keep = () => {
    clearTimeout(timer);
    timer = 0;
    const record = waiting;
    waiting = null;
    if (!record) return;
    try {
      localStorage.setItem(KEY, JSON.stringify(record));
    } catch (e) {
      console.error("autosave", String(e));
    }
  };
  page.autosave = (record) => {
    waiting = record;
    if (!timer) timer = setTimeout(keep, 250);
  };
  window.addEventListener("pagehide", keep);
  // Restoring is over only once the host API is published: the app asks it for the text then.
  const restore = () => {
    if (!window.quorvaneHost) return setTimeout(restore, 10);
    const record = fresh ? null : kept();
    page.document.restore(record).then(() => record && page.setPrompt("Restored the last session"));
  };
  restore();
}
