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
from e2e import DEMO_PAGE, check  # noqa: E402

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
    else:
        print("unknown case", CASE)
        sys.exit(2)
finally:
    shutil.rmtree(WORK, ignore_errors=True)
print("ok", CASE)
