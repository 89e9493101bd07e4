#!/usr/bin/env python3
"""The real application saving through a disk that misbehaves below the gate's save folder (a
preloaded shim): one that is slow to write and flush, where the main loop must keep answering
while the disk makes it wait, and one that refuses chmod, where a save over an existing document
must still go ahead."""
import errno
import json
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check  # noqa: E402

APP, SHIM, CASE = sys.argv[1:4]
HERE = os.path.dirname(os.path.abspath(__file__))
BYTES = 1 << 20

work = tempfile.mkdtemp(prefix="quorvane-slow-disk-")
runtime = os.path.join(work, "runtime")
os.mkdir(runtime, 0o700)
# The gate saves into a private folder of its own under the runtime folder: here.
folder = os.path.join(runtime, "quorvane-gate-downloads-")
shim_log = os.path.join(work, "shim.log")
faults = {"slow": {"QUORVANE_SHIM_WRITE_MS": "500", "QUORVANE_SHIM_SYNC_MS": "1000"},
          "chmod-refused": {"QUORVANE_SHIM_CHMOD_ERRNO": str(errno.EOPNOTSUPP)}}[CASE]
env = dict(os.environ, QUORVANE_WEB_DIR=DEMO_PAGE, XDG_RUNTIME_DIR=runtime, LD_PRELOAD=SHIM, QUORVANE_SHIM_LOG=shim_log,
           QUORVANE_SHIM_UNDER=folder, **faults)
data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": BYTES}, f)
log = os.path.join(work, "result.json")
old_mask = os.umask(0o022)
run = subprocess.run([APP, "--gate", os.path.join(HERE, "slow-disk.js"), "--data", data, "--log", log,
                      "--auto", "120"], env=env, cwd=work, capture_output=True, text=True, timeout=200)
os.umask(old_mask)
check(os.path.exists(log), "the gate wrote its result: %s" % run.stderr[-3000:])
r = json.load(open(log))
res = r.get("result") or {}
shim = open(shim_log).read().splitlines() if os.path.exists(shim_log) else []

check(res.get("first") is True and res.get("second") is True, "both saves answered true: %r %r" % (res, r.get("errors")))
check(r.get("errors") == [], "no errors: %r" % r.get("errors"))
url = res["docs"]["url"]
check(url and url.startswith(folder) and url.endswith("/Slow.quorvane"), "saved in the gate's folder: %r" % url)
check(r.get("saved") == [url, url], "two saved lines, in order: %r" % r.get("saved"))
check(res["page"]["edited"] is False and res["docs"]["windowEdited"] is False, "marked saved")
doc = json.load(open(url, encoding="utf-8"))
check(doc["document"]["objects"][-1]["kind"] == "box", "the second save's text is on disk")
check(os.path.getsize(url) > BYTES, "the whole text is on disk")
check(os.stat(url).st_mode & 0o777 == 0o644, "the mode is the new file's: %o" % os.stat(url).st_mode)
check(sorted(os.listdir(os.path.dirname(url))) == ["Slow.quorvane"], "nothing left beside it")

if CASE == "slow":
    delayed = [line.split() for line in shim if line.startswith("delayed ")]
    # Each save: its write, the file's fsync and the folder's.
    check(len(delayed) >= 6, "the disk was slow for both saves: %r" % delayed)
    for _, call, thread, ticks in delayed:
        check(thread == "worker", "%s waited on a worker, not the main thread: %r" % (call, delayed))
        # The probe ticks every 5 ms; a main loop that waited with the disk does not tick at all.
        check(int(ticks) >= 10, "the main loop answered while %s waited: %r" % (call, delayed))
shutil.rmtree(work, ignore_errors=True)
print("ok", CASE)
