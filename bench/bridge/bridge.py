#!/usr/bin/env python3
"""Bridge round trip: 10,000 awaited calls from the page through the app's bridge, against the
same loop on a bare WebKitGTK message handler with reply. Prints the medians of a few runs."""
import json
import os
import statistics
import subprocess
import sys
import shutil
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, FLOOR, WEB = sys.argv[1], sys.argv[2], sys.argv[3]
# Each run is a process of its own, and where a process lands moves its figure by up to a third
# here (the same bare handler: 296-528 us per call in one sitting): enough runs that the medians
# hold, each side first in turn.
RUNS = int(os.environ.get("BENCH_RUNS", "15"))
HERE = os.path.dirname(os.path.abspath(__file__))
LOOP = open(os.path.join(HERE, "loop.js")).read()
work = scratch("bridge-")
# Both sides run the loop in the same near-empty page, so the figure is the bridge's own: the
# demo page's drawing would otherwise compete with the loop. (WEB is kept for a run on it.)
bare = os.path.join(work, "web")
os.makedirs(bare)
with open(os.path.join(bare, "quorvane3d.html"), "w") as f:
    f.write("<!doctype html><title>floor</title>")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB if os.environ.get("BENCH_DEMO_PAGE") else bare,
           XDG_CONFIG_HOME=os.path.join(work, "config"))

# A call the handler refuses after its checks (the argument is not text): the whole path of a
# message, the origin and secret check and the answer, without work of an op behind it.
app_script = os.path.join(work, "app-loop.js")
with open(app_script, "w") as f:
    if os.environ.get("BENCH_DEMO_PAGE"):
        f.write("for (let i = 0; i < 600 && !window.__quorvaneDebug; i++) await new Promise((r) => setTimeout(r, 50));\n")
    f.write(LOOP.replace("POST", 'quorvaneNative.call("clipboardWrite", 1)'))
# The floor posts what the app's page script posts for the same call: the JSON text of the same
# members, a secret as long as the app's among them. A text crosses the engine cheaper than an
# object does, so a floor posting the object would be the slower one and flatter the app.
floor_script = os.path.join(work, "floor-loop.js")
floor_message = json.dumps({"secret": "0" * 36, "kind": "call", "op": "clipboardWrite", "arg": 1}, separators=(",", ":"))
with open(floor_script, "w") as f:
    f.write(LOOP.replace("POST", "window.webkit.messageHandlers.floor.postMessage(%s)" % json.dumps(floor_message)))


def app_once():
    log = os.path.join(work, "result.json")
    subprocess.run([APP, "--gate", app_script, "--log", log], env=env, cwd=work, capture_output=True, timeout=300)
    result = json.load(open(log))
    if "result" not in result or not isinstance(result["result"], dict):
        sys.exit("bench-bridge: the app's loop gave no result: %r" % result.get("errors"))
    return result["result"]


def floor_once():
    out = subprocess.run([FLOOR, floor_script], env=env, capture_output=True, text=True, timeout=300)
    lines = [l for l in out.stdout.splitlines() if l.startswith("{")]
    if not lines:
        sys.exit("bench-bridge: the floor gave no result: " + out.stderr[-2000:])
    return json.loads(lines[-1])


apps, floors = [], []
for run in range(RUNS):
    if run % 2:
        floors.append(floor_once())
        apps.append(app_once())
    else:
        apps.append(app_once())
        floors.append(floor_once())
app_median = statistics.median(r["medianMicros"] for r in apps)
floor_median = statistics.median(r["medianMicros"] for r in floors)
print("bridge round trip, 10,000 calls, median per call over %d runs:" % RUNS)
print("  app bridge:   %.1f us  (p90 %.1f us, %.0f ms per 10,000)" % (
    app_median, statistics.median(r["p90Micros"] for r in apps), statistics.median(r["totalMs"] for r in apps)))
print("  bare handler: %.1f us  (p90 %.1f us, %.0f ms per 10,000)" % (
    floor_median, statistics.median(r["p90Micros"] for r in floors), statistics.median(r["totalMs"] for r in floors)))
print("  ratio: %.2f (target at most 1.05)" % (app_median / floor_median))
record("bridge", "Bridge round trip vs bare WebKitGTK handler", app_median, floor_median, "us", 1.05)
shutil.rmtree(work, ignore_errors=True)
