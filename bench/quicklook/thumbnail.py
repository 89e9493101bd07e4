#!/usr/bin/python3
"""The thumbnail programs on the documents that cost them most, and tumbler on a large one.

Peak memory: each document is thumbnailed and previewed by the built programs, run through
quicklook-peak, against the largest legal picture (8192 x 8192 RGBA), whose pixels alone are
256 MiB: the target is that no document makes a program hold much more than that picture.

Time: tumbler, started by a private session bus and asked over D-Bus, thumbnails a 100 MB
document (the thumb after 100 MB of scene data); the anchor is the thumbnailer run directly on
the same document, which is what tumbler waits for.

    thumbnail.py BUILD_DIR THUMBNAILER PREVIEW PEAK CONSUMERS_PY
"""
import base64
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from results import record, scratch  # noqa: E402

BUILD, THUMBNAILER, PREVIEW, PEAK, CONSUMERS = sys.argv[1:6]
ROUNDS = int(os.environ.get("BENCH_ROUNDS", 5))
work = scratch("thumbnail-")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth=8, interlaced=False, extra=b""):
    """An RGBA picture of vertical bands; `extra` chunks go after the header."""
    bytes_per_pixel = 4 * depth // 8
    row = bytes(((x * 7) & 0xFF) for x in range(width * bytes_per_pixel))
    packer = zlib.compressobj(1)
    data = []
    if interlaced:
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            columns = (width - x0 + dx - 1) // dx if width > x0 else 0
            rows = (height - y0 + dy - 1) // dy if height > y0 else 0
            if columns and rows:
                line = b"\0" + row[: columns * bytes_per_pixel]
                for _ in range(rows):
                    data.append(packer.compress(line))
    else:
        line = b"\0" + row
        for _ in range(height):
            data.append(packer.compress(line))
    data.append(packer.flush())
    header = struct.pack(">IIBBBBB", width, height, depth, 6, 0, 0, 1 if interlaced else 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra + chunk(b"IDAT", b"".join(data)) +
            chunk(b"IEND", b""))


def text_bombs(total):
    one = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"x" * (8 << 20), 9))
    return one * (total // len(one))


def document(name, picture, scene_bytes=0):
    path = os.path.join(work, name + ".quorvane")
    with open(path, "wb") as f:
        f.write(b'{"scene":"')
        block = b"0123456789abcdef" * 65536
        left = scene_bytes
        while left > 0:
            f.write(block[:left])
            left -= len(block)
        f.write(b'","thumb":"data:image/png;base64,' + base64.b64encode(picture) + b'"}')
    return path


def peak(argv):
    out = subprocess.run([PEAK, str(1 << 40)] + argv, capture_output=True, text=True, timeout=300).stdout.split()
    fields = dict(zip(out[0::2], out[1::2]))
    return fields.get("exit"), int(fields["maxrss"]) / 1024


# Peak memory.
legal = png(8192, 8192)
cases = {
    "largest legal picture": legal,
    "largest legal picture, 16-bit interlaced": png(8192, 8192, depth=16, interlaced=True),
    "text chunks inflating to 8 MB each, 2 MB": png(100, 50, extra=text_bombs(2 << 20)),
    "largest picture with text chunks up to the size limit": png(8192, 8192, extra=text_bombs(44 << 20)),
}
peaks = {}
for name, picture in cases.items():
    path = document(name.replace(" ", "-").replace(",", ""), picture, scene_bytes=16 << 20)
    out = os.path.join(work, "out.png")
    for program, argv in (("thumbnailer", [THUMBNAILER, "-s", "256", path, out]), ("preview", [PREVIEW, path, out])):
        code, megabytes = peak(argv)
        peaks[(name, program)] = megabytes
        print("%-58s %-11s exit %s, peak %.1f MiB" % (name, program, code, megabytes), flush=True)
    os.remove(path)
worst = max(peaks, key=peaks.get)
record("quicklook-thumbnail", "peak memory, worst document (%s, %s)" % worst, peaks[worst],
       peaks[("largest legal picture", worst[1])], "MiB", 1.15,
       note="anchor: the largest legal picture in the same program")

# Tumbler on a 100 MB document.
prefix = os.path.join(work, "prefix")
subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--component", "quicklook"],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
large = document("large", png(960, 600), scene_bytes=100_000_000)
small = document("small", png(96, 60))
home = os.path.join(work, "home")
tmp = os.path.join(work, "tmp")
os.makedirs(home, exist_ok=True)
os.makedirs(tmp, exist_ok=True)
env = dict(os.environ, HOME=home, TMPDIR=tmp, XDG_CACHE_HOME=os.path.join(work, "cache"),
           XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/share",
           PATH=os.path.join(prefix, "bin") + ":" + os.environ["PATH"])
session = """
import subprocess, sys, shutil, os
times = []
for i in range(int(sys.argv[3]) + 1):
    shutil.rmtree(os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails"), ignore_errors=True)
    doc = sys.argv[2] if i else sys.argv[1]  # the first asks for a small one, so tumbler is up
    line = subprocess.run([sys.executable, sys.argv[4], "tumbler", doc], capture_output=True, text=True,
                          check=True).stdout.split()
    if i:
        times.append(float(line[3]))
print(" ".join(map(str, times)))
"""
out = subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", "-c", session, small, large, str(ROUNDS),
                      CONSUMERS], env=env, capture_output=True, text=True, timeout=600)
if out.returncode != 0:
    print(out.stderr)
    sys.exit(1)
tumbler = statistics.median(float(t) for t in out.stdout.split())
direct = []
for _ in range(ROUNDS):
    start = time.monotonic()
    subprocess.run([THUMBNAILER, "-s", "256", large, os.path.join(work, "direct.png")], check=True)
    direct.append(time.monotonic() - start)
print("tumbler, 100 MB document: %.3f s (the thumbnailer alone: %.3f s)" % (tumbler, statistics.median(direct)))
record("quicklook-thumbnail", "tumbler thumbnail of a 100 MB document", tumbler, statistics.median(direct), "s", None,
       note="anchor: the thumbnailer run directly on the same document")
shutil.rmtree(work, ignore_errors=True)
