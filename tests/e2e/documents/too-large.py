#!/usr/bin/env python3
"""A document past the longest text the engine can make (1.1 GB here; about 1 GiB is the most):
the save says the document is too large to save, writes nothing and keeps the edited mark."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check  # noqa: E402

APP = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="quorvane-too-large-")
# The gate saves into a private folder of its own under the runtime folder: here.
runtime = os.path.join(work, "runtime")
os.mkdir(runtime, 0o700)
data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": 1_100_000_000}, f)
log = os.path.join(work, "result.json")
run = subprocess.run([APP, "--gate", os.path.join(HERE, "too-large.js"), "--data", data, "--log", log, "--auto", "200"],
                     env=dict(os.environ, QUORVANE_WEB_DIR=DEMO_PAGE, XDG_RUNTIME_DIR=runtime), cwd=work,
                     capture_output=True, text=True, timeout=280)
check(os.path.exists(log), "the gate wrote its result: %s" % run.stderr[-3000:])
r = json.load(open(log))
res = r.get("result") or {}
check(res.get("saved") is False, "the save answered false: %r" % res.get("saved"))
check(r.get("errors") == ["save: the document is too large to save"], "said too large: %r" % r.get("errors"))
check(res["page"]["edited"] is True and res["docs"]["windowEdited"] is True, "the edited mark stays")
check(res["docs"]["url"] is None, "still untitled")
check(not r.get("saved"), "nothing saved: %r" % r.get("saved"))
left = [os.path.join(d, f) for d, _, files in os.walk(runtime) for f in files if "quorvane-gate-downloads-" in d]
check(left == [], "nothing written: %r" % left)
shutil.rmtree(work, ignore_errors=True)
print("ok")
