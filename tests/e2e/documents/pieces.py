#!/usr/bin/env python3
"""A long text comes over from the page in pieces: the file holds it byte for byte, a surrogate
pair across a cut included."""
import hashlib
import os
import shutil
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402
from gaterun import run_gate  # noqa: E402

work = tempfile.mkdtemp(prefix="quorvane-pieces-")
r, _ = run_gate(sys.argv[1], "pieces.js", work)
res = r.get("result") or {}
check(res.get("saved") is True and r.get("errors") == [], "saved: %r %r" % (res.get("saved"), r.get("errors")))
check(hashlib.sha256(open(res["url"], "rb").read()).hexdigest() == res["expectHash"], "the file is the page's text")
shutil.rmtree(work, ignore_errors=True)
print("ok")
