"""When files appear under a name in a folder by a rename, on the wall clock (the clock the page's
performance.timeOrigin + performance.now() also reads): the moment a safe save puts its file in
place, seen from outside the program that saves."""
import glob
import ctypes
import os
import select
import struct
import threading
import time

IN_MOVED_TO = 0x00000080
IN_CLOEXEC = 0o2000000
_libc = ctypes.CDLL(None, use_errno=True)


class Renames:
    """Watches `folder` (once it exists; a glob pattern names the first folder that matches) for files renamed to `name`; `times` are epoch seconds."""

    def __init__(self, folder, name):
        self.folder, self.name = folder, name.encode()
        self.times = []
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        # `folder` may be a pattern: the first folder that matches it is watched.
        while not [f for f in glob.glob(self.folder) if os.path.isdir(f)]:
            if self._stop:
                return
            time.sleep(0.002)
        self.folder = [f for f in glob.glob(self.folder) if os.path.isdir(f)][0]
        fd = _libc.inotify_init1(IN_CLOEXEC)
        if fd < 0 or _libc.inotify_add_watch(fd, self.folder.encode(), IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + self.folder)
        try:
            while not self._stop:
                ready, _, _ = select.select([fd], [], [], 0.05)
                if not ready:
                    continue
                seen = time.time()
                data = os.read(fd, 65536)
                offset = 0
                while offset + 16 <= len(data):
                    _, mask, _, length = struct.unpack_from("iIII", data, offset)
                    name = data[offset + 16:offset + 16 + length].rstrip(b"\0")
                    offset += 16 + length
                    if mask & IN_MOVED_TO and name == self.name:
                        self.times.append(seen)
        finally:
            os.close(fd)

    def stop(self):
        self._stop = True
        self._thread.join()
        return self.times
