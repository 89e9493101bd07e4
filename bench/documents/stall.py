#!/usr/bin/env python3
"""The main loop's worst stall while the app saves a 100 MB document from the page: a probe
preloaded into the app (tests/e2e/documents/DiskShim.c, no faults) ticks every 5 ms on the main
loop and logs every gap between ticks; the figure is the longest gap that overlaps a timed save,
from its request to its answer, over all passes. The budget is 50 ms."""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, SHIM, WEB = sys.argv[1:4]
BYTES = int(os.environ.get("BENCH_DOCUMENT_BYTES", 100_000_000))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", 3))
PASSES = int(os.environ.get("BENCH_PASSES", 3))
BUDGET_MS = 50.0
work = scratch("documents-stall-")
data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": BYTES, "rounds": ROUNDS}, f)

worst, windows = [], 0
for n in range(PASSES):
    probe = os.path.join(work, "probe-%d.log" % n)
    log = os.path.join(work, "result.json")
    env = dict(os.environ, QUORVANE_WEB_DIR=WEB, TMPDIR=work, LD_PRELOAD=SHIM, QUORVANE_SHIM_LOG=probe)
    subprocess.run([APP, "--gate", os.path.join(os.path.dirname(os.path.abspath(__file__)), "save.js"),
                    "--data", data, "--log", log, "--auto", "280"], env=env, cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    result = json.load(open(log)).get("result") or {}
    if "seconds" not in result or "failed" in result:
        print("bench-documents-stall: the app's save failed:", result)
        sys.exit(1)
    # The timed saves: each asked at asked[i] and answered seconds[i - 1] later.
    saves = [(a, a + s) for a, s in zip(result["asked"][1:], result["seconds"])]
    gaps = []
    for line in open(probe):
        parts = line.split()
        if parts[0] == "gap":
            gaps.append((float(parts[1]), float(parts[2])))
    during = [g for start, g in gaps for a, b in saves if start < b and start + g > a]
    worst.append(max(during, default=0.0) * 1000)
    windows += len(saves)
    shutil.rmtree(os.path.dirname(result["url"]), ignore_errors=True)
shutil.rmtree(work, ignore_errors=True)

print("main loop's worst stall during a %.0f MB save: %.1f ms over %d saves (pass worsts %s ms, budget %.0f)" %
      (BYTES / 1e6, max(worst), windows, ["%.1f" % w for w in worst], BUDGET_MS))
record("documents", "Main loop's worst stall during a %.0f MB save, vs a %.0f ms budget" % (BYTES / 1e6, BUDGET_MS),
       max(worst), BUDGET_MS, "ms", 1.0, note="longest gap of a 5 ms main-loop timer from request to answer")
