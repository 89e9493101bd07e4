#!/usr/bin/env python3
"""Saves a 100 MB document from the page through the app, and compares with the floor: the same
object the page's saveText() answers, taken from the same page by one async call, its text written
with plain writes. App and floor run in interleaved passes (each a fresh process with a warm-up
save and ROUNDS timed ones); the figure is the median over all timed rounds of each side."""
import json
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402
from renames import Renames  # noqa: E402

APP, FLOOR, WEB = sys.argv[1:4]
BYTES = int(os.environ.get("BENCH_DOCUMENT_BYTES", 100_000_000))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", 4))
# One save of 100 MB takes 1 to 2.5 s here, most of it in fresh memory the engine fills, and the
# machine's first touch of fresh memory swings by more than the app's own part: five passes a side.
PASSES = int(os.environ.get("BENCH_PASSES", 5))
work = scratch("documents-")
# The app's gate saves go to a new quorvane-gate-downloads-XXXXXX in the user's runtime folder:
# here, inside the scratch folder.
env = dict(os.environ, QUORVANE_WEB_DIR=WEB, TMPDIR=work, XDG_RUNTIME_DIR=work)
data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": BYTES, "rounds": ROUNDS}, f)


def app_pass():
    """The seconds of each timed save to its answer, and to its file in place (the rename into the
    gate's save folder, seen from here), and the file's size."""
    log = os.path.join(work, "result.json")
    child = subprocess.Popen([APP, "--gate", os.path.join(os.path.dirname(os.path.abspath(__file__)), "save.js"),
                              "--data", data, "--log", log, "--auto", "280"], env=env, cwd=work,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    renames = Renames(os.path.join(work, "quorvane-gate-downloads-*"), "Bench.quorvane")
    try:
        child.wait(timeout=300)
    finally:
        placed = renames.stop()
    result = json.load(open(log))
    app = result.get("result") or {}
    if "seconds" not in app or "failed" in app:
        print("bench-documents: the app's save failed:", app, result.get("errors"))
        sys.exit(1)
    # Each save's file in place: the first rename after it was asked for (the warm-up's is skipped).
    in_place = []
    for asked in app["asked"][1:]:
        after = [t for t in placed if t >= asked]
        if not after:
            print("bench-documents: no file was put in place after a save asked for at %.3f" % asked)
            sys.exit(1)
        in_place.append(min(after) - asked)
    size = os.path.getsize(app["url"])
    shutil.rmtree(os.path.dirname(app["url"]), ignore_errors=True)
    return app["seconds"], in_place, size


def floor_pass():
    out = os.path.join(work, "floor.quorvane")
    run = subprocess.run([FLOOR, WEB, out, str(BYTES), str(ROUNDS)], env=env, capture_output=True, text=True,
                         timeout=300)
    lines = run.stdout.strip().splitlines()
    if run.returncode != 0 or not lines:
        print("bench-documents: the floor did not finish (exit %s):" % run.returncode)
        print(run.stderr[-2000:])
        sys.exit(1)
    result = json.loads(lines[-1])
    return result["seconds"], result["bytes"]


app, placed, floor, app_medians, floor_medians = [], [], [], [], []

def app_turn():
    global size
    seconds, in_place, size = app_pass()
    app.extend(seconds)
    placed.extend(in_place)
    app_medians.append(statistics.median(in_place))


def floor_turn():
    global floor_size
    seconds, floor_size = floor_pass()
    floor.extend(seconds)
    floor_medians.append(statistics.median(seconds))


# Strictly in turn: a pass right after one of its own side measured up to twice as slow here
# (both sides alike), so no side runs twice in a row.
for _ in range(PASSES):
    app_turn()
    floor_turn()
shutil.rmtree(work, ignore_errors=True)

p, a, f = statistics.median(placed), statistics.median(app), statistics.median(floor)
print("document of %.1f MB (floor wrote %.1f MB), %d passes of %d rounds each side" %
      (size / 1e6, floor_size / 1e6, PASSES, ROUNDS))
print("  app save, request to file in place: median %.3f s, range %.3f-%.3f, pass medians %s" %
      (p, min(placed), max(placed), ["%.3f" % m for m in app_medians]))
print("  app save, request to answer (the page's markSaved included): median %.3f s, range %.3f-%.3f" %
      (a, min(app), max(app)))
print("  floor, one async call + plain write: median %.3f s, range %.3f-%.3f, pass medians %s" %
      (f, min(floor), max(floor), ["%.3f" % m for m in floor_medians]))
print("  ratio %.2f (target at most 1.2)" % (p / f))
record("documents", "Saving %.0f MB, request to file in place, vs one async transfer + plain write" % (size / 1e6),
       p, f, "s", 1.2)
record("documents", "Saving %.0f MB, request to answer (markSaved included), vs the same floor" % (size / 1e6),
       a, f, "s", None)
