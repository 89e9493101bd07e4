// Ways to make the page misbehave on purpose, so the app's handling can be checked: errors and
// console errors on demand, and a host API published late or at another version.
//
// The options come from an optional "diagnostics.json" beside the page (a test's own copy of
// the page carries one), overridden by query parameters of the same names:
//   raise        text: an uncaught error at boot
//   hostDelay    seconds: publish the host API that much later
//   hostVersion  the version to publish; in the query, "text:1" gives the string "1"
//   markSavedDelay  seconds: answer markSaved that much later, as a busy page does
const options = {};
let hostReads = 0;

function raise(message) {
  // Thrown from a timer, so it is a real uncaught error of the page.
  return new Promise((resolve) => {
    setTimeout(() => {
      setTimeout(resolve, 0);
      throw new Error(String(message));
    }, 0);
  });
}

async function readOptions() {
  try {
    const response = await fetch("diagnostics.json", { cache: "no-store" });
    if (response.ok) Object.assign(options, await response.json());
  } catch (e) {}
  const params = new URLSearchParams(location.search);
  if (params.has("raise")) options.raise = params.get("raise");
  if (params.has("hostDelay")) options.hostDelay = Number(params.get("hostDelay"));
  if (params.has("markSavedDelay")) options.markSavedDelay = Number(params.get("markSavedDelay"));
  if (params.has("hostVersion")) {
    const value = params.get("hostVersion");
    options.hostVersion = value.startsWith("text:") ? value.slice(5) : Number(value);
  }
}

export async function install(host, page) {
  await readOptions();
  window.__quorvaneRaise = raise;
  window.__quorvaneReject = (message) => {
    Promise.reject(new Error(String(message)));
  };
  window.__quorvaneConsoleError = (...args) => console.error(...args);
  // How often the app has read the host API's version (its boot handshake polls it).
  window.__quorvaneHostReads = () => hostReads;
  if (options.raise !== undefined) raise(options.raise);
}

export function publishHost(host) {
  const slow = Number(options.markSavedDelay || 0);
  if (slow > 0 && host.markSaved) {
    const answer = host.markSaved;
    host.markSaved = (...args) => new Promise((resolve) => setTimeout(() => resolve(answer(...args)), slow * 1000));
  }
  const version = "hostVersion" in options ? options.hostVersion : host.version;
  Object.defineProperty(host, "version", {
    enumerable: true,
    get() {
      hostReads++;
      return version;
    },
  });
  const publish = () => {
    window.quorvaneHost = host;
  };
  const delay = Number(options.hostDelay || 0);
  if (delay > 0) setTimeout(publish, delay * 1000);
  else publish();
}
