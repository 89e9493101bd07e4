#!/usr/bin/env python3
"""The engine's remote inspector, asked for through the environment, as another user of the machine
would reach it: a released build serves nothing on the asked port and its web process has no
inspector variable; a development build keeps them, so the port answers."""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, home_env, until  # noqa: E402

APP = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="quorvane-inspector-")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def web_process(parent):
    """The web process the application started, once it runs."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/comm" % pid) as f:
                name = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) == parent and name.startswith("WebKitWebProc"):
            return int(pid)
    return None


def environment(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        return [entry.decode(errors="replace").split("=", 1)[0] for entry in f.read().split(b"\0") if entry]


def run(released):
    """Starts the programs laid out as installed; answers whether the asked port served, and the
    inspector variables the web process was given."""
    prefix = os.path.join(WORK, "released" if released else "development")
    os.makedirs(os.path.join(prefix, "bin"))
    shutil.copy(APP, os.path.join(prefix, "bin", "quorvane"))
    share = os.path.join(prefix, "share", "quorvane")
    shutil.copytree(DEMO_PAGE, os.path.join(share, "web"), symlinks=True)
    with open(os.path.join(share, "Info.json"), "w") as f:
        json.dump({"QuorvaneDevBuild": not released, "CFBundleShortVersionString": "1.0.0"}, f)
    http_port, port = free_port(), free_port()
    home = os.path.join(prefix, "home")
    env = home_env(home, GTK_USE_PORTAL="0", WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:%d" % http_port,
                   WEBKIT_INSPECTOR_SERVER="127.0.0.1:%d" % port)
    env.pop("QUORVANE_WEB_DIR", None)
    app = subprocess.Popen([os.path.join(prefix, "bin", "quorvane")], env=env, cwd=WORK,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        web = until(lambda: web_process(app.pid), 60)
        check(web, "the web process started")
        # The inspector listens as the engine starts; a served port shows up within seconds.
        served = until(lambda: listening(http_port) or listening(port), 10)
        return bool(served), [n for n in environment(web) if n.startswith("WEBKIT_INSPECTOR")]
    finally:
        app.send_signal(signal.SIGTERM)
        try:
            app.wait(30)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()


try:
    served, names = run(released=False)
    check(served, "a development build keeps the inspector it was asked for")
    check(sorted(names) == ["WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"], "development: %r" % names)
    served, names = run(released=True)
    check(not served, "a released build serves no inspector")
    check(names == [], "the web process of a released build has no inspector variable: %r" % names)
finally:
    shutil.rmtree(WORK, ignore_errors=True)
print("ok")
