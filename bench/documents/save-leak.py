#!/usr/bin/env python3
"""The UI process's anonymous memory across saves spaced past the engine's idle time (it drops
the script context it reads answers in after about 10 s unused, so each such save reads its answer
in a fresh one). Samples the app's anonymous memory from /proc four times a second and takes the
last sample before each save was asked for; the figure is the median of the growths from one
save to the next after the first (which makes what every later one reuses): a leak adds to
every one of them, the heap's own warm-up to one or two. (Spaced closer, the saves share one
context whose heap grows between the engine's collections, and the figure says nothing.)"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, WEB = map(os.path.abspath, sys.argv[1:3])
SAVES = int(os.environ.get("BENCH_LEAK_SAVES", 6))
SPACING = float(os.environ.get("BENCH_LEAK_SPACING", 20))
BYTES = int(os.environ.get("BENCH_LEAK_BYTES", 1_000_000))
# Growth per save that counts as flat: the engine's own heap moves by tens of KB between samples.
FLAT_KB = 100
work = scratch("save-leak-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB, TMPDIR=work)
data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": BYTES, "saves": SAVES, "spacing": SPACING}, f)


def anonymous_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Anonymous:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


log = os.path.join(work, "result.json")
child = subprocess.Popen([APP, "--gate", os.path.join(os.path.dirname(os.path.abspath(__file__)), "save-leak.js"),
                          "--data", data, "--log", log, "--auto", str(SAVES * SPACING + 120)],
                         env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
samples = []
done = threading.Event()


def sample():
    while not done.is_set():
        kb = anonymous_kb(child.pid)
        if kb is not None:
            samples.append((time.time(), kb))
        done.wait(0.25)


sampler = threading.Thread(target=sample, daemon=True)
sampler.start()
try:
    child.wait(timeout=SAVES * SPACING + 180)
finally:
    done.set()
    sampler.join()
result = json.load(open(log)) if os.path.exists(log) else {}
app = result.get("result") or {}
shutil.rmtree(work, ignore_errors=True)
if "asked" not in app or "failed" in app or len(app["asked"]) != SAVES + 1:
    print("bench-documents-leak: the app's saves failed:", app, result.get("errors"))
    sys.exit(1)

before = []
for asked in app["asked"]:
    earlier = [kb for t, kb in samples if t < asked]
    if not earlier:
        print("bench-documents-leak: no memory sample before a save asked for at %.3f" % asked)
        sys.exit(1)
    before.append(earlier[-1])
steps = [b - a for a, b in zip(before[1:], before[2:])]
per_save = statistics.median(steps)
print("%d saves of a %.1f MB document, %.0f s apart" % (SAVES, BYTES / 1e6, SPACING))
print("  UI process anonymous memory before each save, and after the last (KB): %s" % before)
print("  growth of each save after the first (KB): %s; median %+.0f KB (flat: under %d KB), mean %+.0f KB" %
      (steps, per_save, FLAT_KB, (before[-1] - before[1]) / (SAVES - 1)))
record("documents-leak", "UI process anonymous memory per save, %.0f s apart" % SPACING, per_save, None, "KB",
       FLAT_KB, absolute=True)
