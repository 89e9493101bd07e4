#!/usr/bin/env python3
"""Session memory and drops in the real application on demo-page: a gate run re-adopts the file
named by a seeded record when the restored document is that file's, refuses when the file moved
on, takes a dropped document, and ends through the window's close with its result written."""
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402

APP = sys.argv[1]
CASE = sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.abspath(os.path.join(HERE, "..", "..", "..", "demo-page"))


home = tempfile.mkdtemp(prefix="quorvane-lifecycle-")
config = os.path.join(home, "config")
os.makedirs(os.path.join(config, "quorvane"))
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(home, "data"),
           XDG_CACHE_HOME=os.path.join(home, "cache"), QUORVANE_WEB_DIR=WEB)

# The gate's page starts blank: a document with no objects is what it restores to.
blank = {"format": "quorvane", "version": 1, "savedAt": 1, "docName": "Old.quorvane",
         "document": {"objects": []}, "thumb": ""}
plan = os.path.join(home, "Plan.quorvane")
with open(plan, "w") as f:
    json.dump(dict(blank, savedAt=2, thumb="data:image/png;base64,"), f)
copy = os.path.join(home, "copy.quorvane")
with open(copy, "w") as f:
    json.dump(blank, f)
date = os.stat(plan).st_mtime
if CASE == "changed":
    os.utime(plan, (date + 5, date + 5))
defaults_path = os.path.join(config, "quorvane", "defaults.json")
with open(defaults_path, "w") as f:
    json.dump({"gateLastCleanDocument": {"path": plan, "date": date, "session": copy}}, f)

dropped = os.path.join(home, "Dropped.QUORVANE")
with open(dropped, "w") as f:
    json.dump({"format": "quorvane", "version": 1, "document": {"objects": [{"id": 1, "kind": "box", "x": 5,
                                                                             "y": 5, "size": 9}]}}, f)
uri = "file://" + urllib.parse.quote(dropped)
data = os.path.join(home, "data.json")
with open(data, "w") as f:
    json.dump({"expectBound": CASE == "readopt",
               "drops": [uri] if CASE == "readopt" else None,
               "refusedDrops": [[uri, "file://" + urllib.parse.quote(plan)], ["file:///tmp/picture.png"],
                                ["file://otherhost" + urllib.parse.quote(dropped)]]}, f)
log = os.path.join(home, "result.json")
started = time.time()
subprocess.run([APP, "--gate", os.path.join(HERE, "lifecycle.js"), "--data", data, "--log", log, "--auto", "200"],
               env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
r = json.load(open(log))
res = r.get("result") or {}
check(not r.get("timedOut"), "ended before its time limit: %r" % r.get("errors"))
check(r.get("errors") == [], "no errors: %r" % r.get("errors"))
remaining = json.load(open(defaults_path))
check("gateLastCleanDocument" not in remaining, "the record is read once: %r" % remaining)

if CASE == "changed":
    line = (r.get("relaunch") or [""])[0]
    check(line.startswith("changed on disk ") and " vs " in line, "refused with both dates: %r" % r.get("relaunch"))
    now, then = (float(x) for x in line[len("changed on disk "):].split(" vs "))
    check(abs(now - then - 5) < 0.01, "the dates are the file's and the record's: %r" % line)
    check(res["launch"]["url"] is None and "readopted" not in r, "left untitled")
    print("ok")
    sys.exit(0)

launch = res["launch"]
check(r.get("readopted") == [plan], "re-adopted: %r %r" % (r.get("readopted"), r.get("relaunch")))
check(launch["url"] == plan and launch["title"] == "Plan" and launch["windowEdited"] is False,
      "bound and clean at launch: %r" % launch)
check(res["pageAtLaunch"]["edited"] is False and res["pageAtLaunch"]["docName"] == "Plan.quorvane",
      "the page counts it saved as the file: %r" % res["pageAtLaunch"])

check(res["refused"] == [None, None, None],
      "two files, a picture and a file on another host stay the page's: %r" % res["refused"])
check(res["dropTaken"] == dropped, "the shell takes one document in capitals: %r" % res["dropTaken"])
check(res["dropped"] and res["dropped"]["title"] == "Dropped", "the drop opened and bound: %r" % res.get("dropped"))
check(res["pageAfterDrop"]["objects"] == 1, "the page has the file's objects")
check(res["dropped"]["recents"][:2] == [dropped, plan], "recent documents: %r" % res["dropped"]["recents"])
check(res["edited"] and res["edited"]["windowEdited"], "edited after the drop")
check(res["closing"] == "close", "asked to close")
check(r.get("lifecycle") == ["window closed", "quit"], "the close quit the gate: %r" % r.get("lifecycle"))
check(time.time() - started < 120, "quit without waiting on anyone")
print("ok")
