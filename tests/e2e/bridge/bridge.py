#!/usr/bin/env python3
"""The native bridge, the boot handshake, crash recovery and the window look in the real
application, driven by script gates on demo-page."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402

CASE = sys.argv[1]
APP = sys.argv[2]
TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
WORK = tempfile.mkdtemp(prefix="quorvane-bridge-")
LOG = os.path.join(WORK, "result.json")
# Each run gets its own defaults store, so remembered looks start empty and stay here.
ENV = dict(os.environ, QUORVANE_WEB_DIR=os.path.join(TOP, "demo-page"), XDG_CONFIG_HOME=os.path.join(WORK, "config"))

# Waits for the page's modules (the gate starts at the load event, before they finish).
BOOTED = "for (let i = 0; i < 600 && !window.__quorvaneDebug; i++) await new Promise((r) => setTimeout(r, 50));\n"


def gate(script, extra=(), timeout=150):
    path = os.path.join(WORK, "gate.js")
    with open(path, "w") as f:
        f.write(BOOTED + script)
    if os.path.exists(LOG):
        os.remove(LOG)
    proc = subprocess.run([APP, "--gate", path, "--log", LOG] + list(extra), env=ENV, cwd=WORK,
                          capture_output=True, text=True, timeout=timeout)
    if not os.path.exists(LOG):
        print(proc.stderr[-4000:])
        check(False, "no result written")
    with open(LOG) as f:
        return json.load(f)


def web_process_of(pid):
    """The direct child of `pid` named WebKitWebProcess, from /proc."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        if parent == pid and name.startswith("WebKitWebProces"):
            return int(entry)
    return None


if CASE == "errors":
    # A real uncaught error, a rejection, console.error with several arguments, and a line long
    # enough to be cut; then a sub-frame of the app origin posting straight to the handler.
    r = gate("""
await __quorvaneRaise("boom on demand");
__quorvaneReject("nobody caught this");
console.error("two", "words", 3);
console.error("é".repeat(5000));
await new Promise((r) => setTimeout(r, 1000));
for (let i = 0; i < 250; i++) console.error("flood " + i);
await new Promise((r) => setTimeout(r, 1100));
const frame = document.createElement("iframe");
frame.src = "quorvane3d.html?blank=1";
document.body.appendChild(frame);
await new Promise((r) => frame.addEventListener("load", r));
// A page that replaces JSON.stringify and gives every object a toJSON sees the calls go through
// and never the secret.
const hooked = await (async () => {
  const seen = [];
  const realStringify = JSON.stringify;
  JSON.stringify = function (v, ...rest) { seen.push(v); return realStringify.call(this, v, ...rest); };
  Object.defineProperty(Object.prototype, "toJSON", { configurable: true, writable: true,
    value: function () { seen.push(this); return this; } });
  let written, refused;
  try {
    written = await quorvaneNative.call("clipboardWrite", "while hooked");
    refused = await quorvaneNative.call("fly", { nested: [1] }).then(() => "answered", (e) => e.message);
    console.error("hooked line");
  } finally {
    delete Object.prototype.toJSON;
    JSON.stringify = realStringify;
  }
  const leaked = seen.filter((v) => { try { return v !== null && typeof v === "object" && "secret" in v; } catch (e) { return true; } });
  return { written, refused, leaked: leaked.length, seen: seen.length };
})();
const post = (body) => frame.contentWindow.eval("window.webkit.messageHandlers.native")
  .postMessage(body).then((v) => ["answered", v === undefined ? null : v], (e) => ["refused", e.message]);
return {
  frameHasNative: frame.contentWindow.quorvaneNative !== undefined,
  frameError: await post({ kind: "error", msg: "from the frame" }),
  frameGuess: await post({ secret: "guess", kind: "call", op: "clipboardRead" }),
  topDirect: await window.webkit.messageHandlers.native.postMessage({ kind: "error", msg: "bare" })
    .then(() => "answered", (e) => e.message),
  native: { platform: quorvaneNative.platform, frozen: Object.isFrozen(quorvaneNative),
            replaced: (() => { try { window.quorvaneNative = null; } catch (e) {} return window.quorvaneNative !== null; })() },
  unknown: await quorvaneNative.call("fly").then(() => "answered", (e) => e.message),
  noOp: await quorvaneNative.call().then(() => "answered", (e) => e.message),
  hooked,
};
""")
    errors, console = r["errors"], r["console"]
    check(any(e.startswith("Error: boom on demand @quorvane-app://app/js/diagnostics.js:") for e in errors),
          "the page error reached errors: %r" % errors)
    # The engine's stacks carry the frames only, not the message.
    check(any(e.startswith("rejection: ") and "diagnostics.js" in e for e in errors), "the rejection: %r" % errors)
    check("two words 3" in console, "console.error joined by spaces: %r" % console)
    flood = [c for c in console if c.startswith("flood ")]
    check(len(flood) == 100 and "150 console lines left out" in console,
          "a flood is cut to 100 lines a second, and says how many were left: %d, %r" % (len(flood), console[-3:]))
    long = [c for c in console if c.startswith("é")]
    check(len(long) == 1 and long[0] == "é" * 2000, "the long line cut to 2000 characters")
    res = r["result"]
    check(res["frameHasNative"] is False, "the sub-frame has no native object")
    check(res["frameError"] == ["refused", "not the app page"], "sub-frame post: %r" % res["frameError"])
    check(res["frameGuess"] == ["refused", "not the app page"], "guessed secret: %r" % res["frameGuess"])
    check(res["topDirect"] == "not the app page", "a bare post from the top frame")
    check(not any("from the frame" in e or e == "bare" for e in errors), "refused posts log nothing")
    check(res["native"] == {"platform": "linux", "frozen": True, "replaced": True}, "native object: %r" % res["native"])
    check(res["unknown"] == "unknown op" and res["noOp"] == "unknown op", "unknown ops: %r" % res)
    hooked = res["hooked"]
    check(hooked["written"] is True and hooked["refused"] == "unknown op" and "hooked line" in console,
          "calls and lines go through a replaced JSON.stringify and Object.prototype.toJSON: %r" % hooked)
    check(hooked["leaked"] == 0, "the page's own JSON.stringify and toJSON never saw a message: %r" % hooked)
elif CASE == "clipboard":
    r = gate("""
const out = {};
await navigator.clipboard.writeText("héllo ✓ clipboard");
out.back = await navigator.clipboard.readText();
out.notText = await quorvaneNative.call("clipboardWrite", 12);
out.after = await navigator.clipboard.readText();
await navigator.clipboard.writeText("tab\there 😀 and 𝄞");
out.astral = await navigator.clipboard.readText();
await navigator.clipboard.writeText("");
out.empty = await navigator.clipboard.readText();
return out;
""")
    res = r["result"]
    check(res["back"] == "héllo ✓ clipboard", "round trip: %r" % res)
    check(res["astral"] == "tab\there 😀 and 𝄞", "characters beyond the basic plane round-trip: %r" % res)
    check(res["notText"] is False and res["after"] == "héllo ✓ clipboard", "a number is refused and changes nothing")
    check(res["empty"] == "", "empty text round-trips")
    check(r["errors"] == [], "no errors: %r" % r["errors"])
elif CASE == "mismatch":
    # A copy of the page that publishes version 3. The page counts the app's reads of the
    # version, so the gate ends only after the handshake has seen it.
    web = os.path.join(WORK, "web")
    shutil.copytree(os.path.join(TOP, "demo-page"), web)
    with open(os.path.join(web, "diagnostics.json"), "w") as f:
        json.dump({"hostVersion": 3}, f)
    ENV["QUORVANE_WEB_DIR"] = web
    r = gate("""
while (__quorvaneHostReads() < 1) await new Promise((r) => setTimeout(r, 20));
await new Promise((r) => setTimeout(r, 500));
return { version: quorvaneHost.version, reads: __quorvaneHostReads() };
""")
    check(r["result"]["version"] == 3, "the page published 3")
    check(r["errors"].count("host API version 3, this app speaks 1") == 1, "mismatch line once: %r" % r["errors"])
    # The handshake stops at the mismatch: no poll after it (the gate's own read is the second).
    check(r["result"]["reads"] == 2, "polling stopped: %r" % r["result"])
elif CASE == "crash":
    script = os.path.join(WORK, "wait.js")
    with open(script, "w") as f:
        f.write(BOOTED + "await new Promise((r) => setTimeout(r, 120000));\nreturn 'not reached';\n")
    app = subprocess.Popen([APP, "--gate", script, "--log", LOG, "--auto", "200"], env=ENV, cwd=WORK,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    victim = None
    deadline = time.time() + 60
    while time.time() < deadline and victim is None:
        victim = web_process_of(app.pid)
        time.sleep(0.2)
    check(victim is not None, "a web process appeared")
    time.sleep(2)
    started = time.time()
    os.kill(victim, signal.SIGKILL)
    try:
        app.wait(timeout=60)
    except subprocess.TimeoutExpired:
        app.kill()
        check(False, "the gate did not end after the web process died")
    check(os.path.exists(LOG), "result written: " + app.stderr.read()[-2000:])
    r = json.load(open(LOG))
    deaths = [e for e in r["errors"] if e.startswith("WebContent process terminated at ")]
    check(len(deaths) == 1 and deaths[0].endswith(" s"), "the death line: %r" % r["errors"])
    seconds = int(deaths[0][len("WebContent process terminated at "):-2])
    check(0 <= seconds <= r["seconds"], "whole seconds since launch")
    check("timedOut" not in r and "result" not in r, "the death ended the gate, not the time limit")
    check(app.returncode == 0, "exit status")
elif CASE == "theme":
    # The launch look of a first run is dark; the page's switch changes the window, and the
    # next gate run starts from the look the last one remembered.
    switch = """
const pick = async (name) => {
  document.querySelector('#theme-switch [data-appearance="' + name + '"]').click();
  await __quorvaneAppearanceSettled();
  return { look: await quorvaneNative.call("gateWindowLook"), page: __quorvaneAppearance() };
};
// The page's prefers-color-scheme follows the web view's effective look (it reaches the web
// process a moment later).
const follows = async (dark) => {
  for (let i = 0; i < 200 && __quorvaneAppearance().prefersDark !== dark; i++) await new Promise((r) => setTimeout(r, 25));
  return __quorvaneAppearance().prefersDark === dark;
};
const out = { start: await quorvaneNative.call("gateWindowLook"), follows: [] };
for (const name of NAMES) {
  out[name] = await pick(name);
  out.follows.push(await follows(out[name].look.webAppearance === "dark"));
}
return out;
"""
    r = gate(switch.replace("NAMES", '["light", "system", "dark", "light"]'))
    check(r["launchLook"] == {"appearance": "dark", "background": "#0a0d10", "underPage": "#0a0d10",
                              "webAppearance": "dark", "systemDark": False}, "first launch look: %r" % r["launchLook"])
    res = r["result"]
    check(res["start"]["background"] == "#0a0d10", "the page starts dark")
    light = res["light"]["look"]
    check(light["appearance"] == "light" and light["background"] == "#d6d9dd" and light["underPage"] == "#d6d9dd",
          "light: %r" % light)
    system = res["system"]
    # Under Xvfb there is no dark preference: the page follows the system into light, and the
    # web view carries the system's look of its own.
    check(system["page"] == {"theme": "light", "pref": "system", "prefersDark": False}, "system: %r" % system)
    check(system["look"]["webAppearance"] == "light" and system["look"]["systemDark"] is False, "system look")
    check(res["dark"]["look"]["background"] == "#0a0d10" and res["dark"]["look"]["webAppearance"] == "dark", "dark")
    check(res["follows"] == [True] * 4, "the page's color scheme follows the web view: %r" % res["follows"])
    defaults = json.load(open(os.path.join(WORK, "config", "quorvane", "defaults.json")))
    check(defaults.get("gateLastAppearance") == {"theme": "light", "pref": "light"}, "remembered: %r" % defaults)
    check("lastAppearance" not in defaults, "a gate never writes the user's look")
    r = gate("return 1;")
    check(r["launchLook"]["appearance"] == "light" and r["launchLook"]["background"] == "#d6d9dd",
          "the next run opens light: %r" % r["launchLook"])
else:
    check(False, "unknown case " + CASE)
print("ok", CASE)
