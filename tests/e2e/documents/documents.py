#!/usr/bin/env python3
"""The real application binds, saves and refuses to overwrite a changed document, on demo-page."""
import glob
import json
import os
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402

APP = sys.argv[1]
CASE = sys.argv[2] if len(sys.argv) > 2 else "bind-save"
HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.abspath(os.path.join(HERE, "..", "..", "..", "demo-page"))


work = tempfile.mkdtemp(prefix="quorvane-documents-")
env = dict(os.environ, QUORVANE_WEB_DIR=WEB)

if CASE == "large":
    # An untitled document saved in a gate run lands in the gate's folder under the preset name,
    # byte for byte what the page produced, non-ASCII text included.
    kind, size = "λ-mesh ✓", 300_000
    data = os.path.join(work, "data.json")
    with open(data, "w") as f:
        json.dump({"kind": kind, "bytes": size}, f)
    log = os.path.join(work, "result.json")
    subprocess.run([APP, "--gate", os.path.join(HERE, "large.js"), "--data", data, "--log", log], env=env,
                   cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    r = json.load(open(log))
    res = r.get("result") or {}
    check(res.get("saved") is True, "saved: %r %r" % (res, r.get("errors")))
    url = res["docs"]["url"]
    check(url and url.endswith("/Large.quorvane") and "/quorvane-gate-downloads-" in url, "gate folder: %r" % url)
    check(r.get("downloads") == [url] and r.get("saved") == [url], "downloads and saved lines")
    check(res["docs"]["title"] == "Large" and res["page"]["edited"] is False, "adopted and marked saved")
    doc = json.load(open(url, encoding="utf-8"))
    kinds = [o["kind"] for o in doc["document"]["objects"]]
    check(kinds == [kind, "mesh"], "objects: %r" % kinds)
    check(doc["document"]["objects"][1]["data"] == "v" * size, "the long mesh text arrived whole")
    check(doc["thumb"].startswith("data:image/png;base64,"), "thumbnail")
    check(r["errors"] == [], "no errors: %r" % r["errors"])
    os.unlink(url)
    print("ok")
    sys.exit(0)

if CASE == "stream-open":
    # A document of several pieces (a byte order mark first) with multi-byte text across the
    # pieces' seams, its text read; a file of bytes that are no text imported through the body's
    # stream; then a second document handed over as a File, once the page no longer says it streams.
    kind = "λ-mesh ✓ " * 5
    mesh = "ü€" * 1_800_000
    first = os.path.join(work, "Streamed.quorvane")
    with open(first, "w", encoding="utf-8-sig") as f:
        json.dump({"format": "quorvane", "version": 1,
                   "document": {"objects": [{"id": 1, "kind": kind, "x": 1, "y": 2, "size": 3, "data": mesh},
                                            {"id": 2, "kind": "box", "x": 5, "y": 5, "size": 5}]}}, f,
                  ensure_ascii=False)
    binary = os.path.join(work, "Scan.bin")
    with open(binary, "wb") as f:
        f.write(bytes(range(256)) * 20_000 + b"\0\xff")
    second = os.path.join(work, "Whole.quorvane")
    with open(second, "w") as f:
        json.dump({"format": "quorvane", "version": 1,
                   "document": {"objects": [{"id": 7, "kind": "box", "x": 1, "y": 1, "size": 1}]}}, f)
    data = os.path.join(work, "data.json")
    with open(data, "w") as f:
        json.dump({"first": first, "firstName": "Streamed.quorvane", "second": second,
                   "secondName": "Whole.quorvane", "binary": binary}, f)
    log = os.path.join(work, "result.json")
    subprocess.run([APP, "--gate", os.path.join(HERE, "stream-open.js"), "--data", data, "--log", log], env=env,
                   cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    r = json.load(open(log))
    res = r.get("result") or {}
    given = res.get("given") or []
    check(len(given) == 3, "three offers reached the page: %r %r" % (res, r.get("errors")))
    check(not given[0]["isFile"] and given[0]["streams"] and given[0]["size"] == os.path.getsize(first),
          "the page that streams got the reading surface and the size: %r" % given[0])
    imported = res.get("imported") or [{}]
    check(len(imported) == 1 and imported[0].get("source") == "Scan.bin" and
          imported[0].get("bytes") == os.path.getsize(binary), "the bytes were imported whole: %r" % imported)
    check(given[2]["isFile"] and given[2]["size"] == os.path.getsize(second), "the other page got a File: %r" % given[2])
    check(res["first"]["docName"] == "Streamed.quorvane" and res["first"]["objects"] == 2, "first: %r" % res["first"])
    check(json.loads(res["text"]) == [[kind, len(mesh)], ["box", 0]], "the text arrived whole: %r" % res["text"][:200])
    check(res["second"]["docName"] == "Whole.quorvane" and res["second"]["objects"] == 1, "second: %r" % res["second"])
    check(res["idle"] == 0, "idle frames stringified the model %r times" % res["idle"])
    check(res["keptAtOnce"] == 0 and res["keptLater"] == 1,
          "the autosave ran once, after the edits: %r then %r" % (res["keptAtOnce"], res["keptLater"]))
    check(r["errors"] == [], "no errors: %r" % r["errors"])
    print("ok")
    sys.exit(0)

first = os.path.join(work, "First.quorvane")
original = {"format": "quorvane", "version": 1,
            "document": {"objects": [{"id": 1, "kind": "box", "x": 10, "y": 10, "size": 20},
                                     {"id": 2, "kind": "box", "x": 60, "y": 10, "size": 20}]},
            "thumb": ""}
with open(first, "w") as f:
    json.dump(original, f)
os.chmod(first, 0o640)
# What the replace keeps beyond the permission bits: the user's own attributes, and the owner
# when the saver may give files away.
try:
    os.setxattr(first, "user.xdg.tags", b"blue")
    has_xattrs = True
except OSError:
    has_xattrs = False
as_root = os.geteuid() == 0
if as_root:
    os.chown(first, 4321, 4322)
# A save killed half way earlier left its private folder; the next save into the folder clears it.
debris = os.path.join(work, ".quorvane-save-Ab12Cd")
os.mkdir(debris)
with open(os.path.join(debris, "First.quorvane"), "w") as f:
    f.write('{"half')
# An old date, so that a save visibly moves it.
os.utime(first, (time.time() - 1000, time.time() - 1000))
original_mtime = os.stat(first).st_mtime_ns
original_text = open(first).read()

data = os.path.join(work, "data.json")
with open(data, "w") as f:
    json.dump({"first": first}, f)
log = os.path.join(work, "result.json")
proc = subprocess.Popen([APP, "--gate", os.path.join(HERE, "bind-save.js"), "--data", data, "--log", log,
                         "--auto", "200"], env=env, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                        text=True)

# Wait for the app's save to replace the file, then change its date behind the app's back.
deadline = time.time() + 150
saved_text = None
while time.time() < deadline and proc.poll() is None:
    text = open(first).read()
    if text != original_text:
        saved_text = text
        break
    time.sleep(0.05)
if saved_text is not None:
    saved_mtime = os.stat(first).st_mtime_ns
    time.sleep(0.3)
    touched = saved_mtime + 30 * 10**9
    os.utime(first, ns=(touched, touched))
output, _ = proc.communicate(timeout=240)
if not os.path.exists(log):
    print(output[-4000:])
check(os.path.exists(log), "the gate wrote its result")
r = json.load(open(log))
res = r.get("result") or {}
print(json.dumps({k: v for k, v in r.items() if k != "result"}, indent=1)[:3000])

check(saved_text is not None, "the app's save replaced the file")
check(res["before"]["url"] is None, "untitled before the open")
check(res["openPanel"] is True, "openPanel answered at once")
bound = res["bound"]
check(bound is not None, "the open bound the document: %r" % res)
check(bound["title"] == "First" and bound["representedURL"] == first, "title and represented file: %r" % bound)
check(bound["windowEdited"] is False, "a fresh open is not edited")
check(res["pageAfterOpen"]["objects"] == 2 and res["pageAfterOpen"]["docName"] == "First.quorvane",
      "the page holds the file's objects")
check(res["edited"] is not None and res["edited"]["windowEdited"] is True, "an edit sets the edited mark")

check(res["saved"] is True, "save answered true")
after = res["afterSave"]
check(after is not None and after["windowEdited"] is False, "the save cleared the edited mark")
check(after["url"] == first and after["title"] == "First", "still bound after the save")
saved = json.loads(saved_text)
check(len(saved["document"]["objects"]) == 3, "the saved text holds the new object")
check(saved["thumb"].startswith("data:image/png;base64,"), "a PNG thumbnail rides along")
check(saved_mtime > original_mtime, "the save moved the file's date")
check(abs(after["diskDate"] * 1e9 - saved_mtime) < 2e6, "the remembered date is the written file's")

check(res["moved"] is not None, "the app saw the date move")
check(res["conflictSaved"] is False, "the save over a changed file was refused")
check(r.get("conflicts") == [first], "one conflicts line: %r" % r.get("conflicts"))
check(open(first).read() == saved_text, "the changed file is untouched")
check(os.stat(first).st_mtime_ns == touched, "its date too")
check(res["afterConflict"]["windowEdited"] is True, "the refused save leaves the document edited")
check(r.get("saved") == [first], "one saved line: %r" % r.get("saved"))
check(oct(os.stat(first).st_mode & 0o777) == oct(0o640), "the file keeps its permission bits")
check(glob.glob(os.path.join(work, ".quorvane-save-*")) == [], "no temporary folder left behind, old debris gone")
if has_xattrs:
    check(os.getxattr(first, "user.xdg.tags") == b"blue", "the file keeps its user attributes")
if as_root:
    check((os.stat(first).st_uid, os.stat(first).st_gid) == (4321, 4322), "the file keeps its owner and group")
check(r["errors"] == [], "no errors: %r" % r["errors"])
check(proc.returncode == 0, "exit status 0")
print("ok")
