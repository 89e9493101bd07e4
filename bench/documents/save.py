#!/usr/bin/env python3
"""Saves a 100 MB document from the page through the app, and compares with the floor: the same
text taken from the same page by one async call and written with plain writes."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, FLOOR, WEB = sys.argv[1:4]
BYTES = int(os.environ.get("BENCH_DOCUMENT_BYTES", 100_000_000))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", 5))
work = scratch("documents-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB)

data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": BYTES, "rounds": ROUNDS}, f)
log = os.path.join(work, "result.json")
subprocess.run([APP, "--gate", os.path.join(os.path.dirname(os.path.abspath(__file__)), "save.js"),
                "--data", data, "--log", log, "--auto", "280"], env=env, cwd=work,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
result = json.load(open(log))
app = result.get("result") or {}
if "seconds" not in app or "failed" in app:
    print("bench-documents: the app's save failed:", app, result.get("errors"))
    sys.exit(1)
saved = app["url"]
size = os.path.getsize(saved)
shutil.rmtree(os.path.dirname(saved), ignore_errors=True)

floor_out = subprocess.run([FLOOR, WEB, os.path.join(work, "floor.quorvane"), str(BYTES), str(ROUNDS)],
                           env=env, capture_output=True, text=True, timeout=300)
lines = floor_out.stdout.strip().splitlines()
if floor_out.returncode != 0 or not lines:
    print("bench-documents: the floor did not finish (exit %s):" % floor_out.returncode)
    print(floor_out.stderr[-2000:])
    sys.exit(1)
floor = json.loads(lines[-1])
shutil.rmtree(work, ignore_errors=True)

a, f = statistics.median(app["seconds"]), statistics.median(floor["seconds"])
print("document of %.1f MB, %d rounds each (median)" % (size / 1e6, ROUNDS))
print("  app save, request to answer: %.3f s  %s" % (a, app["seconds"]))
print("  floor, one async call + plain write: %.3f s  %s" % (f, floor["seconds"]))
print("  ratio %.2f (target at most 1.2)" % (a / f))
record("documents", "Saving %.0f MB vs one async transfer + plain write" % (size / 1e6), a, f, "s", 1.2)
