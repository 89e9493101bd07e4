#!/usr/bin/env python3
"""Hostile files and pages against the real application in gate runs: each case sets up one fault
and checks that the run still ends with its result and the right lines."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, until  # noqa: E402

CASE, APP = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="quorvane-hostile-")
LOG = os.path.join(WORK, "result.json")
WAIT_BOOT = ("for (let i = 0; i < 200 && !window.__quorvaneDebug; i++)"
             " await new Promise((r) => setTimeout(r, 50));\n")


def gate(body, args=(), web=DEMO_PAGE, timeout=200):
    """Runs a script gate; returns (process, result record or None, seconds)."""
    script = os.path.join(WORK, "gate.js")
    with open(script, "w") as f:
        f.write(body)
    env = dict(os.environ, QUORVANE_WEB_DIR=web, XDG_CONFIG_HOME=WORK, XDG_DATA_HOME=WORK, XDG_CACHE_HOME=WORK,
               XDG_STATE_HOME=WORK)
    if os.path.exists(LOG):
        os.unlink(LOG)
    started = time.time()
    proc = subprocess.run([APP, "--gate", script, "--log", LOG, *args], env=env, cwd=WORK, capture_output=True,
                          text=True, timeout=timeout)
    took = time.time() - started
    result = json.load(open(LOG)) if os.path.exists(LOG) else None
    if result is None:
        print(proc.stderr[-3000:])
    return proc, result, took


def copied_web():
    web = os.path.join(WORK, "web")
    shutil.copytree(DEMO_PAGE, web, symlinks=True)
    return web


try:
    if CASE == "truncate":
        # Another program truncates and rewrites a file while the page keeps fetching it.
        web = copied_web()
        big = os.path.join(web, "big.bin")
        size = 64 << 20
        with open(big, "wb") as f:
            f.truncate(size)
        stop = threading.Event()

        def churn():
            while not stop.is_set():
                with open(big, "r+b") as f:
                    f.truncate(4096)
                    f.truncate(size)
                time.sleep(0.002)
        worker = threading.Thread(target=churn)
        worker.start()
        try:
            proc, r, _ = gate(WAIT_BOOT +
                              "const sizes = [];\n"
                              "for (let i = 0; i < 40; i++) {\n"
                              "  try { sizes.push((await (await fetch('big.bin')).arrayBuffer()).byteLength); }\n"
                              "  catch (e) { sizes.push(-1); }\n"
                              "}\nreturn { sizes };", web=web)
        finally:
            stop.set()
            worker.join()
        check(proc.returncode == 0, "the application survived: exit %r" % proc.returncode)
        check(r is not None and len(r.get("result", {}).get("sizes", [])) == 40, "all fetches ended: %r" % r)
        check(all(s == -1 or 0 <= s <= size for s in r["result"]["sizes"]), "sizes: %r" % r["result"]["sizes"])
    elif CASE == "fifo":
        # A FIFO in the web root is refused as a missing file is, one named as a document is
        # refused before the page sees it, and the reading thread stays free for the files after
        # them.
        web = copied_web()
        os.mkfifo(os.path.join(web, "pipe.js"))
        pipe_doc = os.path.join(WORK, "pipe.quorvane")
        os.mkfifo(pipe_doc)
        real_doc = os.path.join(WORK, "Real.quorvane")
        with open(real_doc, "w") as f:
            json.dump({"format": "quorvane", "version": 1, "document": {"objects": []}, "thumb": ""}, f)
        body = WAIT_BOOT + """
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const docs = (presets) => quorvaneNative.call("gateDocuments", presets || {});
const out = {};
const statuses = [];
for (let i = 0; i < 12; i++) statuses.push((await fetch('pipe.js')).status);
out.pipe = statuses;
out.page = (await fetch('quorvane3d.html')).status;
await docs({ openURL: %s });
await quorvaneNative.call("openPanel");
await pause(1500);
await docs({ openURL: %s });
await quorvaneNative.call("openPanel");
for (let i = 0; i < 200 && (await docs()).url !== %s; i++) await pause(50);
out.bound = (await docs()).url;
out.recent = (await docs()).recentMenu.filter((i) => i !== "---").map((i) => i.file);
return out;""" % (json.dumps(pipe_doc), json.dumps(real_doc), json.dumps(real_doc))
        proc, r, took = gate(body, ["--auto", "90"], web=web)
        check(r is not None and "timedOut" not in r, "the gate finished: %r" % r)
        res = r["result"]
        check(res["pipe"] == [404] * 12, "the FIFO answers 404: %r" % res["pipe"])
        check(res["page"] == 200, "files after it are served")
        check("open pipe.quorvane: not a regular file" in r["errors"], "the FIFO document is refused: %r" % r["errors"])
        check(res["bound"] == real_doc, "a real document opens after it: %r" % res["bound"])
        check(res["recent"] == [real_doc, None], "Open Recent lists the document, not the FIFO: %r" % res["recent"])
        check(proc.returncode == 0, "exit status 0")
    elif CASE == "lines":
        # A console line cut inside a surrogate pair, a lone surrogate on the clipboard, a
        # rejection whose stack has only frame locations, a prompt, and a time limit above
        # what a timer holds.
        body = WAIT_BOOT + """
const out = {};
console.error("a".repeat(1999) + "\\u{1F600}");
await navigator.clipboard.writeText("x\\ud800y");
out.pasted = await navigator.clipboard.readText();
Promise.reject(new TypeError("boom"));
out.prompt = prompt("name?");
await new Promise((r) => setTimeout(r, 2500));
return out;"""
        proc, r, _ = gate(body, ["--auto", "4294968"])
        check(r is not None and "timedOut" not in r, "a long limit stays long: %r" % r)
        res = r["result"]
        check(res["pasted"] == "x\ufffdy", "the lone surrogate reads as U+FFFD: %r" % res["pasted"])
        check(res["prompt"] is None, "the prompt is answered with null")
        check("a" * 1999 in r["console"], "the line is cut before the pair: %r" % [len(c) for c in r["console"]])
        check("prompt: name?" in r["console"], "the prompt is logged: %r" % r["console"][-3:])
        rejection = [e for e in r["errors"] if e.startswith("rejection: ")]
        check(rejection and rejection[0].startswith("rejection: TypeError: boom"), "the reason first: %r" % r["errors"])
    elif CASE == "crash":
        # The web process dies while the gate script waits: only the termination line is logged.
        body = WAIT_BOOT + "await new Promise(() => {});"
        script = os.path.join(WORK, "gate.js")
        with open(script, "w") as f:
            f.write(body)
        env = dict(os.environ, QUORVANE_WEB_DIR=DEMO_PAGE, XDG_CONFIG_HOME=WORK, XDG_DATA_HOME=WORK,
                   XDG_CACHE_HOME=WORK, XDG_STATE_HOME=WORK)
        app = subprocess.Popen([APP, "--gate", script, "--log", LOG, "--auto", "120"], env=env, cwd=WORK,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def web_process():
            for pid in os.listdir("/proc"):
                try:
                    with open("/proc/%s/stat" % pid) as f:
                        stat = f.read()
                except OSError:
                    continue
                if "(WebKitWebProces" in stat and stat.rsplit(")", 1)[1].split()[1] == str(app.pid):
                    return int(pid)
            return None
        pid = until(web_process, 60)
        check(pid, "the web process runs")
        time.sleep(3)
        os.kill(pid, 9)
        app.wait(timeout=60)
        r = json.load(open(LOG))
        check(len(r["errors"]) == 1 and r["errors"][0].startswith("WebContent process terminated at "),
              "only the termination line: %r" % r["errors"])
    elif CASE == "menus":
        # A page whose menu model has 100,000 items: refused as invalid, and the run goes on.
        web = copied_web()
        page = os.path.join(web, "quorvane3d.html")
        with open(page) as f:
            html = f.read()
        with open(page, "w") as f:
            f.write(html.replace("</body>", """<script>
(() => {
  let host;
  const items = Array.from({ length: 100000 }, (_, i) => ({ cmd: "Cmd" + i, label: "Item " + i }));
  Object.defineProperty(window, "quorvaneHost", {
    configurable: true,
    get: () => host,
    set: (h) => {
      host = new Proxy(h, { get: (t, k) => k !== "menuModel" ? Reflect.get(t, k)
        : () => ({ ...t.menuModel(), menus: [{ title: "Huge", sections: [items] }] }) });
    },
  });
})();
</script></body>"""))
        body = WAIT_BOOT + """
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// The application asks for the model once the page has booted.
await pause(3000);
return { bar: await quorvaneNative.call("gateMenus", { do: "bar" }) };"""
        proc, r, took = gate(body, ["--auto", "100"], web=web)
        check(r is not None and "timedOut" not in r, "the gate finished: %r" % (r and r.get("errors")))
        bar = r["result"]["bar"]
        check(bar["built"] is False, "no bar was built from the model: %r" % bar.get("built"))
        check("Huge" not in json.dumps(bar["rendered"]), "the huge menu is not on the bar")
        check(took < 90, "the run was not held up: %.1f s" % took)
    else:
        print("unknown case", CASE)
        sys.exit(2)
finally:
    shutil.rmtree(WORK, ignore_errors=True)
print("ok", CASE)
