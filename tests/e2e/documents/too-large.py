#!/usr/bin/env python3
"""A document past the longest text the engine can make (1.1 GB here; about 1 GiB is the most):
the save says the document is too large to save, writes nothing and keeps the edited mark."""
import json
import os
import shutil
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402
from gaterun import run_gate  # noqa: E402

work = tempfile.mkdtemp(prefix="quorvane-too-large-")
data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"bytes": 1_100_000_000}, f)
r, runtime = run_gate(sys.argv[1], "too-large.js", work, data=data, auto=200)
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
