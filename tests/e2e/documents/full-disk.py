#!/usr/bin/env python3
"""An export that fills the disk: the real application's gate downloads land in its runtime
folder, here a 2 MiB tmpfs mounted in a private mount namespace. The failure names the file and says the disk is full,
nothing of it is left, and the next export lands."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

# A mount namespace of its own (and, without root, a user namespace to make it in), so the small
# disk is gone with the test whatever happens.
if not os.environ.get("QUORVANE_OWN_MOUNTS"):
    unshare = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        unshare[1:1] = ["--user", "--map-root-user"]
    env = dict(os.environ, QUORVANE_OWN_MOUNTS="1")
    if shutil.which("unshare") is None or subprocess.run(unshare + ["true"], capture_output=True).returncode != 0:
        print("SKIPPED: no private mount namespace can be made here")
        sys.exit(77)
    os.execvpe("unshare", unshare + [sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]], env)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import check  # noqa: E402
from gaterun import run_gate  # noqa: E402

APP = sys.argv[1]
work = tempfile.mkdtemp(prefix="quorvane-full-disk-")
disk = os.path.join(work, "runtime")
os.mkdir(disk)
mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m,mode=0700", "tmpfs", disk], capture_output=True, text=True)
check(mounted.returncode == 0, "a small disk is mounted: %s" % mounted.stderr)
try:
    r, _ = run_gate(APP, "full-disk.js", work, runtime=disk)
    print(json.dumps({k: r.get(k) for k in ("errors", "downloads", "saved", "result")}, indent=1))
    downloads = r.get("downloads") or []
    check(len(downloads) == 2 and downloads[0].endswith("/model.stl") and downloads[0].startswith(disk + "/"),
          "both exports were placed on the small disk: %r" % downloads)
    folder = os.path.dirname(downloads[0])
    check(r.get("errors") == ["save model.stl: The disk is full. Nothing of the file was kept."],
          "the failure names the file and says the disk is full: %r" % r.get("errors"))
    check(r.get("saved") == [os.path.join(folder, "after.txt")], "the next export landed: %r" % r.get("saved"))
    check(sorted(os.listdir(folder)) == ["after.txt"], "nothing of the failed export is left: %r" % os.listdir(folder))
finally:
    subprocess.run(["umount", disk])
    shutil.rmtree(work, ignore_errors=True)
print("ok")
