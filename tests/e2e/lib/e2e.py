"""What the end-to-end scripts share: failing with a message, waiting for a condition, and
driving the X server with xdotool."""
import os
import subprocess
import sys
import time

DEMO_PAGE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo-page"))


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
