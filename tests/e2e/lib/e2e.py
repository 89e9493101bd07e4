"""What the end-to-end scripts share: a private home, failing with a message, waiting for a
condition, and driving the X server with xdotool."""
import os
import subprocess
import sys
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
DEMO_PAGE = os.path.join(TOP, "demo-page")

# Every script runs with a private home: HOME, the XDG folders and TMPDIR in one folder that
# scripts/with-private-home makes and removes (ctest's runs get it through with-display). A
# script started by hand starts again inside one, before it has touched anything.
if not os.environ.get("QUORVANE_PRIVATE_HOME"):
    os.execv(os.path.join(TOP, "scripts", "with-private-home"),
             ["with-private-home", sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]])


def home_env(home, **extra):
    """The environment of an application run whose home is `home`, laid out as on a desktop
    (`~/.config`, `~/.local/share`, `~/.cache`), with `extra` variables."""
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                **extra)


def check(condition, message):
    if not condition:
        print("FAILED:", message)
        sys.exit(1)


def until(probe, seconds):
    """The first truthy value of `probe` within `seconds`, or None."""
    end = time.time() + seconds
    while time.time() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    return None


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def name_of(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()


def visible(pid):
    return xdo("search", "--pid", str(pid), "--onlyvisible", "--name", "")
