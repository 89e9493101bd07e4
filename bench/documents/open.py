#!/usr/bin/env python3
"""Opens a 300 MB document through the app's open path (offer, "/__open/" fetch, the page's
parse) and compares with the floor: a bare WebKitGTK program streaming the same file through a
bare custom scheme into the same page with the same fetch and hand-over. Both are timed on the
page's clock up to the page's document model being that document, in interleaved passes (a
fresh process each, ROUNDS opens in it); the figure is the median of each side.

One open per process by default: a second open of a document this large into the same page takes
minutes on both sides (the page still holds the first one's model, blob and texts), which would
time the engine's memory pressure rather than an open."""
import json
import os
import statistics
import subprocess
import sys
import shutil

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, FLOOR, WEB = sys.argv[1:4]
BYTES = int(os.environ.get("BENCH_OPEN_BYTES", 300_000_000))
ROUNDS = int(os.environ.get("BENCH_OPEN_ROUNDS", 1))
PASSES = int(os.environ.get("BENCH_PASSES", 3))
here = os.path.dirname(os.path.abspath(__file__))
work = scratch("documents-open-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB)

# The document is kept for the rest of the run beside the other large inputs.
folder = os.environ.get("QUORVANE_BENCH_DATA") or work
os.makedirs(folder, exist_ok=True)
document = os.path.join(folder, "Open%dMB.quorvane" % (BYTES // 1_000_000))
head = '{"format":"quorvane","version":1,"docName":"%s","document":{"objects":[' \
       '{"id":1,"kind":"mesh","x":40,"y":40,"size":30,"data":"' % os.path.basename(document)
tail = '"},{"id":2,"kind":"box","x":80,"y":80,"size":30}]},"thumb":""}'
if not os.path.exists(document) or os.path.getsize(document) != BYTES:
    with open(document + ".part", "w") as f:
        f.write(head)
        left = BYTES - len(head) - len(tail)
        while left > 0:
            piece = min(left, 1 << 24)
            f.write("v" * piece)
            left -= piece
        f.write(tail)
    os.replace(document + ".part", document)

data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"path": document, "name": os.path.basename(document), "rounds": ROUNDS}, f)


def app_pass():
    log = os.path.join(work, "result.json")
    subprocess.run([APP, "--gate", os.path.join(here, "open.js"), "--data", data, "--log", log, "--auto", "280"],
                   env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    result = json.load(open(log))
    app = result.get("result") or {}
    if "seconds" not in app or "failed" in app or app.get("objects") != 2:
        print("bench-documents-open: the app's open failed:", app, result.get("errors"))
        sys.exit(1)
    return app["seconds"]


def floor_pass():
    run = subprocess.run([FLOOR, WEB, document, str(ROUNDS)], env=env, capture_output=True, text=True, timeout=300)
    lines = run.stdout.strip().splitlines()
    if run.returncode != 0 or not lines:
        print("bench-documents-open: the floor did not finish (exit %s):" % run.returncode)
        print(run.stderr[-2000:])
        sys.exit(1)
    return json.loads(lines[-1])["seconds"]


app, floor, app_medians, floor_medians = [], [], [], []
for _ in range(PASSES):
    seconds = app_pass()
    app += seconds
    app_medians.append(statistics.median(seconds))
    seconds = floor_pass()
    floor += seconds
    floor_medians.append(statistics.median(seconds))
shutil.rmtree(work, ignore_errors=True)

a, f = statistics.median(app), statistics.median(floor)
print("document of %.0f MB, %d passes of %d rounds each side" % (BYTES / 1e6, PASSES, ROUNDS))
print("  app open, request to the page's model: median %.3f s, range %.3f-%.3f, pass medians %s" %
      (a, min(app), max(app), ["%.3f" % m for m in app_medians]))
print("  floor, bare scheme + the same fetch and parse: median %.3f s, range %.3f-%.3f, pass medians %s" %
      (f, min(floor), max(floor), ["%.3f" % m for m in floor_medians]))
print("  ratio %.2f" % (a / f))
record("documents", "Opening %.0f MB, offer to page model, vs bare custom scheme" % (BYTES / 1e6), a, f, "s", None)
