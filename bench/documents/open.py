#!/usr/bin/env python3
"""Opens large documents through the app's open path (offer, the page's `text()` of it, the
page's parse) and compares with the floor: a bare WebKitGTK program streaming the same file
through a bare custom scheme into the same page, its text read from the body's stream (the
engine's own body path, 8 KB a message); and with the plainest open there is, a read(2) of the
whole file in C. Both pages are timed on the page's clock up to
the page's document model being that document, in interleaved passes (a fresh process each,
ROUNDS opens in it); the figure is the median of each side. Beside them, the peak resident memory
of the process that serves the file (the app's UI process, the floor program).

One open per process by default: a second open of a document this large into the same page
times the engine's memory pressure (the page still holds the first one's model and texts)."""
import json
import os
import statistics
import subprocess
import sys
import shutil
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

APP, FLOOR, WEB, READ = sys.argv[1:5]
SIZES = [int(b) for b in os.environ.get("BENCH_OPEN_BYTES", "300000000,1000000000").split(",")]
ROUNDS = int(os.environ.get("BENCH_OPEN_ROUNDS", 1))
PASSES = int(os.environ.get("BENCH_PASSES", 3))
here = os.path.dirname(os.path.abspath(__file__))
work = scratch("documents-open-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB)
# The documents are kept for the rest of the run beside the other large inputs.
folder = os.environ.get("QUORVANE_BENCH_DATA") or work
os.makedirs(folder, exist_ok=True)


def make_document(size):
    document = os.path.join(folder, "Open%dMB.quorvane" % (size // 1_000_000))
    head = '{"format":"quorvane","version":1,"docName":"%s","document":{"objects":[' \
           '{"id":1,"kind":"mesh","x":40,"y":40,"size":30,"data":"' % os.path.basename(document)
    tail = '"},{"id":2,"kind":"box","x":80,"y":80,"size":30}]},"thumb":""}'
    if not os.path.exists(document) or os.path.getsize(document) != size:
        with open(document + ".part", "w") as f:
            f.write(head)
            left = size - len(head) - len(tail)
            while left > 0:
                piece = min(left, 1 << 24)
                f.write("v" * piece)
                left -= piece
            f.write(tail)
        os.replace(document + ".part", document)
    return document


def peak_of(command, **options):
    """Runs `command`, sampling its peak resident memory (VmHWM) until it ends; (run, bytes)."""
    process = subprocess.Popen(command, **options)
    peak = [0]

    def sample():
        while process.poll() is None:
            try:
                with open("/proc/%d/status" % process.pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak[0] = max(peak[0], int(line.split()[1]) * 1024)
            except OSError:
                pass
            time.sleep(0.05)

    sampler = threading.Thread(target=sample)
    sampler.start()
    out, err = process.communicate(timeout=600)
    sampler.join()
    return subprocess.CompletedProcess(command, process.returncode, out, err), peak[0]


def app_pass(document, data):
    log = os.path.join(work, "result.json")
    _, peak = peak_of([APP, "--gate", os.path.join(here, "open.js"), "--data", data, "--log", log, "--auto", "500"],
                      env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = json.load(open(log))
    app = result.get("result") or {}
    if "seconds" not in app or "failed" in app or app.get("objects") != 2:
        print("bench-documents-open: the app's open failed:", app, result.get("errors"))
        sys.exit(1)
    return app["seconds"], peak


def floor_pass(document):
    run, peak = peak_of([FLOOR, WEB, document, str(ROUNDS)], env=env, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
    lines = run.stdout.strip().splitlines()
    if run.returncode != 0 or not lines:
        print("bench-documents-open: the floor did not finish (exit %s):" % run.returncode)
        print(run.stderr[-2000:])
        sys.exit(1)
    return json.loads(lines[-1])["seconds"], peak


def read_pass(document):
    run = subprocess.run([READ, document, str(ROUNDS)], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        print("bench-documents-open: the C read failed:", run.stderr)
        sys.exit(1)
    return json.loads(run.stdout)["seconds"]


def spread(values):
    return "median %.3f s, range %.3f-%.3f" % (statistics.median(values), min(values), max(values))


per_byte = {}
for size in SIZES:
    document = make_document(size)
    data = os.path.join(work, "data.json")
    with open(data, "w") as f:
        json.dump({"path": document, "name": os.path.basename(document), "rounds": ROUNDS}, f)
    app, floor, plain, app_peaks, floor_peaks = [], [], [], [], []
    for _ in range(PASSES):
        seconds, peak = app_pass(document, data)
        app += seconds
        app_peaks.append(peak)
        seconds, peak = floor_pass(document)
        floor += seconds
        floor_peaks.append(peak)
        plain += read_pass(document)
    a, f, c = statistics.median(app), statistics.median(floor), statistics.median(plain)
    mb = size / 1e6
    print("document of %.0f MB, %d passes of %d rounds each side" % (mb, PASSES, ROUNDS))
    print("  app open, request to the page's model: %s" % spread(app))
    print("  floor, bare scheme, the body's stream read and parsed: %s" % spread(floor))
    print("  plain read(2) of the file in C: %s" % spread(plain))
    print("  app / floor %.2f, app / C read %.2f" % (a / f, a / c))
    am, fm = statistics.median(app_peaks) / 1e6, statistics.median(floor_peaks) / 1e6
    print("  peak resident memory serving the file: app's UI process %.0f MB (passes %s), floor %.0f MB"
          % (am, ", ".join("%.0f" % (p / 1e6) for p in app_peaks), fm))
    note = "app %s; floor %s; C read %s" % (spread(app), spread(floor), spread(plain))
    record("documents", "Opening %.0f MB, offer to page model, vs bare custom scheme" % mb, a, f, "s", None,
           note=note)
    record("documents", "Opening %.0f MB, offer to page model, vs a plain read(2) in C" % mb, a, c, "s",
           8.0 if size == SIZES[0] else None, note=note)
    record("documents", "Opening %.0f MB, peak memory of the process serving the file, vs the floor's" % mb,
           am, fm, "MB", None)
    per_byte[size] = a / size
shutil.rmtree(work, ignore_errors=True)
if len(SIZES) > 1:
    small, large = SIZES[0], SIZES[-1]
    print("  seconds per GB: %.0f MB %.3f, %.0f MB %.3f"
          % (small / 1e6, per_byte[small] * 1e9, large / 1e6, per_byte[large] * 1e9))
    record("documents", "Opening %.0f MB, seconds per GB vs %.0f MB's" % (large / 1e6, small / 1e6),
           per_byte[large] * 1e9, per_byte[small] * 1e9, "s/GB", 1.0)
