#!/usr/bin/env python3
"""The document gate in the real application on demo-page: every scenario of its result passes,
with the renderer installed (two sends land in the link folder) or not ("not installed"). Without
the renderer the page answers markSaved 0.4 s late, as a busy page does: the gate's second save
must still meet the first one finished."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import home_env  # noqa: E402

APP = sys.argv[1]
CASE = sys.argv[2]  # "renderer" or "plain"
HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.abspath(os.path.join(HERE, "..", "..", "..", "demo-page"))
HOUSE = os.path.join(HERE, "House.quorvane")


def check(condition, message):
    if not condition:
        print("FAILED:", message)
        sys.exit(1)


home = tempfile.mkdtemp(prefix="quorvane-docgate-test-")
env = home_env(home, QUORVANE_WEB_DIR=WEB, GTK_USE_PORTAL="0")
env.pop("TAVREL_LINK_ROOT", None)
if CASE == "renderer":
    apps = os.path.join(home, ".local", "share", "applications")
    os.makedirs(apps)
    with open(os.path.join(apps, "korrin.tavrel.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Tavrel\nExec=/bin/true %f\n")

if CASE == "plain":
    web = os.path.join(home, "web")
    shutil.copytree(WEB, web)
    with open(os.path.join(web, "diagnostics.json"), "w") as f:
        json.dump({"markSavedDelay": 0.4}, f)
    env["QUORVANE_WEB_DIR"] = web

log = os.path.join(home, "result.json")
proc = subprocess.run([APP, "--gate", "documents", "--data", HOUSE, "--log", log, "--auto", "240"], env=env, cwd=home,
                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=280)
check(os.path.exists(log), "a result was written: %s" % proc.stderr[-2000:])
r = json.load(open(log))
check(r.get("gate") == "documents", "the gate's kind: %r" % r.get("gate"))
check(not r.get("timedOut"), "finished before its time limit: %r" % r.get("result"))
res = r.get("result")
check(isinstance(res, dict), "a result record: %r" % r.get("errors"))
print(json.dumps(res, indent=1, sort_keys=True))

objects = len(json.load(open(HOUSE))["document"]["objects"])
grid = res["gridCheck"]
check(isinstance(grid["before"], bool) and grid["after"] == (not grid["before"]), "Grid toggled: %r" % grid)
check(res["openAdopted"] is True and res["title"] == "First" and res["representedURL"] == "First.quorvane",
      "First opened and bound: %r" % {k: res[k] for k in ("openAdopted", "title", "representedURL")})
check(res["editedDot"] == {"afterOpen": False, "afterEdit": True, "undoClears": True, "editAgain": True},
      "the edited mark follows edits and undo: %r" % res["editedDot"])
check(res["settingDot"] == {"set": True, "setBackClears": True}, "a document setting marks it: %r" % res["settingDot"])
for key in ("saveToCurrent", "conflictRefused", "saveClearsDot", "mtimeMoved", "noPanelFile", "replaceHeld",
            "cancelKeepsCurrent", "sameNameDropNotAdopted", "replaceAdopts", "foreignReplaceClears",
            "saveAsksThenAdopts", "otherUntouched", "reloadLetsGo", "reloadReboots", "recentHasFirst"):
    check(res.get(key) is True, "%s: %r" % (key, res.get(key)))
check(res["savedObjects"] == objects - 1, "the save wrote the edited document: %r" % res["savedObjects"])
check(r.get("conflicts") and len(r["conflicts"]) == 1 and r["conflicts"][0].endswith("/First.quorvane"),
      "one refused save over First: %r" % r.get("conflicts"))
check(any(p.endswith("/SavedAs.quorvane") for p in r.get("downloads", [])), "Save As took the gate's name")
check(not [p for p in r.get("saved", []) if p.endswith("/Other.quorvane")], "Other was never written")

if CASE == "plain":
    check(res["tavrel"] == "not installed", "no renderer: %r" % res["tavrel"])
else:
    t = res["tavrel"]
    check(t["first"]["sent"] is True and t["second"]["sent"] is True, "both sends went: %r" % t)
    check(t["landed"] is True and len(t["sends"]) == 2, "both envelopes landed: %r" % t)
    check(t["held"] == t["first"]["linkId"] == t["second"]["linkId"], "one link for the document: %r" % t)
    for seq, s in enumerate(t["sends"], 1):
        check(s == {"envelope": "send-%d.tavrellink" % seq, "app": "quorvane", "linkId": t["held"], "seq": seq,
                    "model": "send-%d.tavrel" % seq, "ids": t["first"]["objects"], "inFolder": True,
                    "bytes": s.get("bytes"), "gzip": True} and s["bytes"] > 0, "envelope summary %r" % s)
    check(all(p.startswith(os.environ["XDG_RUNTIME_DIR"] + "/quorvane-docgate-") for p in r["tavrelSends"]),
          "the link folder is the gate's: %r" % r["tavrelSends"])

# The gate cleans up after itself.
for p in r.get("downloads", []):
    check(not os.path.exists(p), "the saved-as file was removed: %s" % p)
for p in r.get("saved", []):
    if p.endswith("/First.quorvane"):
        check(not os.path.exists(os.path.dirname(p)), "the gate folder was removed: %s" % p)
shutil.rmtree(home, ignore_errors=True)
print("ok")
