#!/usr/bin/env python3
"""The window tells the desktop which application it belongs to: its X11 WM_CLASS (both halves) and
its Wayland app id are the desktop file's StartupWMClass, so the window is grouped with its
launcher and icon.

    identity.py APP DESKTOP_FILE

Under X11 the properties are read with xprop; under Wayland (scripts/with-wayland --debug) from
the compositor's own protocol dump, i.e. what the application asked the compositor for."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, until, xdo  # noqa: E402

APP, DESKTOP = sys.argv[1], sys.argv[2]

with open(DESKTOP) as f:
    fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line and not line.startswith("#"))
wm_class = fields.get("StartupWMClass")
check(wm_class, "the desktop file has a StartupWMClass")
check(os.path.basename(DESKTOP) == wm_class + ".desktop", "the desktop file is named for the application id")

work = tempfile.mkdtemp(prefix="quorvane-identity-")
env = dict(os.environ, QUORVANE_WEB_DIR=DEMO_PAGE, HOME=work, XDG_CONFIG_HOME=work + "/config",
           XDG_DATA_HOME=work + "/data", XDG_CACHE_HOME=work + "/cache")
# A gate that keeps the window up while it is looked at.
script = os.path.join(work, "hold.js")
with open(script, "w") as f:
    f.write("await new Promise((r) => setTimeout(r, 8000)); return document.title;")
command = [APP, "--gate", script, "--auto", "60", "--log", os.path.join(work, "result.json")]

try:
    if os.environ.get("WAYLAND_DISPLAY"):
        dump = os.path.join(work, "proto.txt")
        debug = subprocess.Popen(["weston-debug", "proto", "-o", dump], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        check(until(lambda: os.path.exists(dump), 20), "the compositor's protocol dump started")
        app = subprocess.run(command, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             timeout=120)
        debug.terminate()
        debug.wait(timeout=20)
        text = open(dump, errors="replace").read()
        check("xdg_wm_base" in text, "the dump shows the application's requests")
        ids = re.findall(r'rq xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)', text)
        print("app ids:", ids)
        check(ids and set(ids) == {wm_class}, "every toplevel's app id is %r: %r" % (wm_class, ids))
        check(app.returncode == 0, "the gate finished cleanly")
    else:
        errors = open(os.path.join(work, "stderr.txt"), "w+")
        proc = subprocess.Popen(command, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=errors)
        try:
            # The application window (the one with GTK's application id) and its client leader,
            # which GDK makes for the whole application.
            def xprop(window, *names):
                return subprocess.run(["xprop", "-id", window, *names], capture_output=True, text=True,
                                      timeout=20).stdout

            def wm_class_of(props):
                match = re.search(r'^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$', props, re.M)
                return match.groups() if match else None

            def application_window():
                for window in xdo("search", "--onlyvisible", "--pid", str(proc.pid), "--name", ""):
                    props = xprop(window, "WM_CLASS", "_GTK_APPLICATION_ID", "WM_CLIENT_LEADER")
                    if "_GTK_APPLICATION_ID(UTF8_STRING)" in props:
                        return props
                return None
            props = until(lambda: application_window() or proc.poll() is not None, 60)
            if proc.poll() is not None:
                # What it said and what its gate wrote, to tell a display that failed from a gate that did.
                errors.seek(0)
                print(errors.read()[-4000:])
                result = os.path.join(work, "result.json")
                print(open(result).read()[-4000:] if os.path.exists(result) else "no gate result was written")
            check(proc.poll() is None, "the application is still running (it ended with %s)" % proc.poll())
            check(props, "the application window is shown")
            print(props.strip())
            ids = re.findall(r'^_GTK_APPLICATION_ID\(UTF8_STRING\) = "([^"]*)"$', props, re.M)
            check(ids == [wm_class], "the window's GTK application id: %r" % ids)
            check(wm_class_of(props) == (wm_class, wm_class), "the window's WM_CLASS instance and class are %r: %r"
                  % (wm_class, wm_class_of(props)))
            leader = re.search(r"^WM_CLIENT_LEADER\(WINDOW\): window id # (0x[0-9a-f]+)$", props, re.M)
            check(leader, "the window names its client leader")
            leader_class = wm_class_of(xprop(leader.group(1), "WM_CLASS"))
            check(leader_class == (wm_class, wm_class), "the client leader's WM_CLASS: %r" % (leader_class,))
            # The window carries the application's icon, found by its name in the icon theme.
            icon = next((xprop(w, "-notype", "_NET_WM_ICON") for w in xdo("search", "--onlyvisible", "--pid", str(proc.pid),
                                                                         "--name", "")
                         if "_GTK_APPLICATION_ID(UTF8_STRING)" in xprop(w, "_GTK_APPLICATION_ID")), "")
            sizes = re.findall(r"Icon \((\d+) x (\d+)\)", icon)
            check(sizes, "the window has an icon (_NET_WM_ICON): %r" % icon[:200])
        finally:
            proc.kill()
            proc.wait()
finally:
    shutil.rmtree(work, ignore_errors=True)
print("ok identity")
