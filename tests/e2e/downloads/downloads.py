#!/usr/bin/env python3
"""Panels, navigation policy, downloads, exports and renderer sends on demo-page.

gate: a gate run logs alerts and confirms, refuses an outside link, lands downloads in the gate
folder, and writes two scene sends with their envelopes into the link folder without opening
the renderer.
user: a user run sends the scene with the renderer's shortcut and opens the envelope with the
renderer's desktop entry (a script that records its argument)."""
import glob
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check, home_env, until, xdo  # noqa: E402

APP = sys.argv[1]
CASE = sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.abspath(os.path.join(HERE, "..", "..", "..", "demo-page"))


home = tempfile.mkdtemp(prefix="quorvane-downloads-")
links = os.path.join(home, "links")
record = os.path.join(home, "renderer-args.txt")
apps = os.path.join(home, ".local/share/applications")
os.makedirs(apps)
renderer = os.path.join(home, "fake-tavrel.sh")
with open(renderer, "w") as f:
    f.write("#!/bin/sh\nprintf '%%s\\n' \"$@\" >> '%s'\n" % record)
os.chmod(renderer, 0o755)
with open(os.path.join(apps, "korrin.tavrel.desktop"), "w") as f:
    f.write("[Desktop Entry]\nType=Application\nName=Tavrel\nExec=%s %%f\nMimeType=application/x-tavrel-link;\n" % renderer)
env = home_env(home, QUORVANE_WEB_DIR=WEB, TAVREL_LINK_ROOT=links, GTK_USE_PORTAL="0")


def envelope_of(path):
    e = json.load(open(path))
    folder = os.path.dirname(path)
    scene = open(os.path.join(folder, e["model"]), "rb").read()
    return e, scene


if CASE == "gate":
    log = os.path.join(home, "result.json")
    subprocess.run([APP, "--gate", os.path.join(HERE, "exports.js"), "--log", log, "--auto", "100"], env=env, cwd=home,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=200)
    r = json.load(open(log))
    res = r.get("result") or {}
    print(json.dumps({k: v for k, v in r.items() if k != "launchLook"}, indent=1)[:4000])
    check(r["tavrelInstalled"] and r["tavrelInstalled"].endswith("/applications/korrin.tavrel.desktop"), "renderer found")
    check(r["console"][:2] == ["alert: hello from the page", "confirm: go on?"], "alert and confirm logged")
    check(res.get("confirmed") is True, "a gate's confirm answers true")
    check(res.get("linkStayed") is True and res.get("stillHere") is True, "the outside link was refused")
    check(r["errors"] == [], "no errors: %r" % r["errors"])
    # A folder of the run's own, made fresh under the user's runtime folder.
    gate_folder = os.path.dirname(r["downloads"][0]) if r.get("downloads") else ""
    check(gate_folder.startswith(os.path.join(os.environ["XDG_RUNTIME_DIR"], "quorvane-gate-downloads-")) and
          os.stat(gate_folder).st_mode & 0o777 == 0o700, "the gate's own folder: %r" % gate_folder)
    names = [os.path.basename(p) for p in r.get("downloads", [])]
    # The engine hands over its own safe form of the suggested name.
    check(names[:5] == ["odd_name.svg", "left.obj", "right.obj", "dup.obj", "dup 2.obj"], "gate downloads: %r" % names)
    check(len(names) == 6 and names[5].startswith("longlong") and names[5].endswith(".svg") and len(names[5]) <= 200,
          "a cut name keeps its extension: %r" % names[5:])
    check(r["saved"].count(r["downloads"][3]) == 1 and r["saved"].count(r["downloads"][4]) == 1,
          "both files of one name were placed, neither over the other: %r" % r["saved"])
    for p in r["downloads"]:
        check(p.startswith(gate_folder + "/") and os.path.getsize(p) > 0 and p in r["saved"], "landed: %s" % p)
        check(not glob.glob(os.path.join(os.path.dirname(p), ".quorvane-download-*")), "no temporary folder left")
    check(open(r["downloads"][0]).read().startswith("<svg"), "the drawing's bytes")
    link_id = res["settings"]["tavrelLink"]
    check(res["first"]["sent"] and res["second"]["sent"] and res["first"]["linkId"] == link_id, "sends: %r" % res)
    folder = os.path.join(links, link_id)
    check(r.get("tavrelSends") == [os.path.join(folder, "send-1.tavrellink"), os.path.join(folder, "send-2.tavrellink")],
          "envelopes: %r" % r.get("tavrelSends"))
    for seq in (1, 2):
        e, scene = envelope_of(os.path.join(folder, "send-%d.tavrellink" % seq))
        check(e["app"] == "quorvane" and e["seq"] == seq and e["linkId"] == link_id and e["v"] == 1, "envelope %r" % e)
        check(e["model"] == "send-%d.tavrel" % seq and e["camera"] is None and e["scope"] == "all", "envelope %r" % e)
        check(e["sentAt"].endswith("Z") and len(e["ids"]) == res["first"]["objects"], "envelope %r" % e)
        check(scene[:2] == b"\x1f\x8b" and json.loads(gzip.decompress(scene))["format"] == "tavrel-scene", "scene")
    check(sorted(os.listdir(folder)) == ["send-1.tavrel", "send-1.tavrellink", "send-2.tavrel", "send-2.tavrellink"],
          "link folder: %r" % os.listdir(folder))
    check(not os.path.exists(record), "a gate run opens nothing")
    for p in r["downloads"]:
        os.unlink(p)
    shutil.rmtree(home)
    print("ok")
    sys.exit(0)


app = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    main = until(lambda: (xdo("search", "--pid", str(app.pid), "--onlyvisible", "--name", "^Untitled$") or [None])[0], 60)
    check(main, "the window is up")
    sent = None
    # Until the page has handed over its menus the shortcut has nothing to run; ask again.
    for attempt in range(20):
        xdo("windowactivate", "--sync", main)
        xdo("key", "--window", main, "ctrl+shift+r")
        sent = until(lambda: os.path.exists(record) and open(record).read().strip(), 3)
        if sent:
            break
    check(sent, "the renderer was started with the envelope")
    envelope = sent.splitlines()[0]
    check(envelope.startswith(links + "/") and envelope.endswith("/send-1.tavrellink"), "argument: %r" % envelope)
    e, scene = envelope_of(envelope)
    check(e["seq"] == 1 and e["model"] == "send-1.tavrel" and scene[:2] == b"\x1f\x8b", "envelope and scene: %r" % e)
finally:
    app.kill()
    app.wait()
shutil.rmtree(home)
print("ok")
