#!/usr/bin/env python3
"""Runs the real application's boot and script gates on demo-page and checks what they write."""
import json
import os
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402

APP = sys.argv[2]
CASE = sys.argv[1]
TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
WEB = os.path.join(TOP, "demo-page")


def run_gate(args, env_extra=None, timeout=150):
    env = dict(os.environ, QUORVANE_WEB_DIR=WEB)
    env.update(env_extra or {})
    started = time.time()
    proc = subprocess.run([APP] + args, env=env, cwd=WORK, capture_output=True, text=True, timeout=timeout)
    LAST["stderr"] = proc.stderr
    return proc, time.time() - started


LAST = {"stderr": ""}


def read_result(path):
    if not os.path.exists(path):
        print(LAST["stderr"][-4000:])
        check(False, "no result at " + path)
    with open(path) as f:
        return json.load(f)


WORK = tempfile.mkdtemp(prefix="quorvane-e2e-")
log = os.path.join(WORK, "result.json")

if CASE == "boot":
    proc, _ = run_gate(["--gate", "boot", "--log", log])
    r = read_result(log)
    check(r["gate"] == "boot", "gate kind")
    check(r["result"]["booted"] is True, "booted")
    check(r["result"]["title"] == "Quorvane Demo", "page title")
    check(r["result"]["canvases"] >= 1, "canvas counted")
    check(isinstance(r["loadedAfter"], float) and 0 < r["loadedAfter"] < 60, "loadedAfter")
    check(r["seconds"] >= r["loadedAfter"], "seconds after load")
    check(r["appVersion"] not in ("", None), "appVersion")
    check(r["peakWebContentFootprintMB"] > 0, "footprint sampled")
    check(r["errors"] == [] and r["console"] == [], "no errors: %r" % r["errors"])
    check("timedOut" not in r, "not timed out")
    check(proc.returncode == 0, "exit status 0")
    # GTK and GDK say nothing is wrong, in the application and in the engine's web process, on X11
    # and on Wayland with or without a seat.
    criticals = [line for line in proc.stderr.splitlines() if "-CRITICAL **" in line or "-WARNING **" in line]
    check(criticals == [], "no GTK criticals or warnings: %r" % criticals)
    # The page's keys come out sorted and indented.
    text = open(log).read()
    check(text.startswith("{\n  \"appVersion\""), "indented, sorted keys")
elif CASE == "script-data":
    script = os.path.join(WORK, "house.js")
    data = os.path.join(WORK, "house.txt")
    with open(script, "w") as f:
        # The gate starts when the page has loaded; its modules finish booting a little later.
        f.write("for (let i = 0; i < 200 && !window.__quorvaneDebug; i++) await new Promise((r) => setTimeout(r, 50));\n"
                "return { text: houseText, words: houseText.split(' ').length, wasm: page_add() };\n"
                "function page_add() { return document.getElementById('kernel').textContent; }\n")
    with open(data, "w") as f:
        f.write("a house with three rooms ✓")
    run_gate(["--gate", "house.js", "--data", data, "--log", log])
    r = read_result(log)
    check(r["gate"] == "house.js", "script kind is its file name")
    check(r["result"]["text"] == "a house with three rooms ✓", "houseText passed whole: %r" % r.get("result"))
    check(r["result"]["words"] == 6, "words")
    check(r["result"]["wasm"] == "Kernel: 2 + 3 = 5", "the WebAssembly kernel loaded through the scheme")
    check(isinstance(r["scriptSeconds"], float) and r["scriptSeconds"] >= 0, "scriptSeconds")
elif CASE == "shared-memory":
    # The page's WebAssembly needs shared memory, which the custom scheme does not unlock by itself.
    script = os.path.join(WORK, "sab.js")
    with open(script, "w") as f:
        f.write("const m = new WebAssembly.Memory({ initial: 1, maximum: 2, shared: true });\n"
                "return { shared: m.buffer instanceof SharedArrayBuffer, isolated: self.crossOriginIsolated };")
    run_gate(["--gate", script, "--log", log])
    r = read_result(log)
    check(r.get("result", {}).get("shared") is True, "shared WebAssembly memory: %r" % r.get("errors"))
elif CASE == "update-checks":
    # A gate run never starts the updater; the page's checks are only recorded.
    script = os.path.join(WORK, "updates.js")
    with open(script, "w") as f:
        f.write("const a = await quorvaneNative.call('checkForUpdates');\n"
                "const b = await quorvaneNative.call('checkForUpdates');\n"
                "await new Promise((r) => setTimeout(r, 200));\nreturn [a, b];")
    run_gate(["--gate", script, "--log", log])
    r = read_result(log)
    check(r.get("result") == [True, True], "answered at once: %r" % r.get("result"))
    check(r.get("updateChecks") == ["asked", "asked"], "two checks recorded: %r" % r.get("updateChecks"))
elif CASE == "missing-script":
    run_gate(["--gate", os.path.join(WORK, "absent.js"), "--log", log])
    r = read_result(log)
    check(r["errors"] == ["no gate script"], "no gate script: %r" % r["errors"])
    check("result" not in r, "no result")
elif CASE == "timeout":
    script = os.path.join(WORK, "slow.js")
    with open(script, "w") as f:
        f.write("await new Promise((r) => setTimeout(r, 60000)); return 1;")
    _, took = run_gate(["--gate", script, "--auto", "0", "--log", log])
    r = read_result(log)
    check(r.get("timedOut") is True, "timedOut")
    check("result" not in r, "no result")
    check(took < 40, "finished at once, not after the script")
elif CASE == "shot":
    shot = os.path.join(WORK, "shot.png")
    run_gate(["--gate", "boot", "--shot", "shot.png", "--log", log])
    with open(shot, "rb") as f:
        png = f.read()
    check(png[:8] == b"\x89PNG\r\n\x1a\n", "a PNG")
    width = int.from_bytes(png[16:20], "big")
    height = int.from_bytes(png[20:24], "big")
    check(width >= 800 and height >= 500, "the web view's size: %dx%d" % (width, height))
    nowhere = os.path.join(WORK, "no", "such", "folder", "shot.png")
    run_gate(["--gate", "boot", "--shot", nowhere, "--log", log])
    check(not os.path.exists(nowhere), "a shot into a missing folder writes nothing")
    check(read_result(log)["result"]["booted"], "and the gate still finished")
elif CASE == "missing-web-root":
    proc, took = run_gate(["--gate", "boot", "--log", log], {"QUORVANE_WEB_DIR": os.path.join(WORK, "nothing")}, 60)
    check("Quorvane's page is missing from the app" in proc.stderr, "says why: %r" % proc.stderr[-500:])
    check(not os.path.exists(log), "no result written")
    check(took < 30, "quits at once")
elif CASE == "missing-web-root-user":
    # A user run shows the alert, nothing else, and quits once it is dismissed.
    env = dict(os.environ, QUORVANE_WEB_DIR=os.path.join(WORK, "nothing"), XDG_CONFIG_HOME=WORK)
    proc = subprocess.Popen([APP], env=env, cwd=WORK, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(proc.pid)],
                           capture_output=True, text=True, timeout=60).stdout.split()
    check(len(found) == 1, "one window, the alert: %r" % found)
    check(proc.poll() is None, "waits for the alert")
    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], capture_output=True, timeout=20)
    subprocess.run(["xdotool", "key", "Return"], capture_output=True, timeout=20)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        check(False, "did not quit after the alert")
    check(proc.returncode == 0, "quits cleanly")
else:
    print("unknown case", CASE)
    sys.exit(2)
print("ok", CASE)
