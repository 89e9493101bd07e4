#!/usr/bin/python3
# The desktops' own thumbnail consumers, asked for a 256-pixel thumbnail of a
# document through their public interfaces, the way a file manager asks:
#
#   consumers.py factory DOC   GnomeDesktop's DesktopThumbnailFactory (Nautilus)
#   consumers.py tumbler DOC   tumbler over D-Bus (Thunar), on the session bus
#
# Both save into $XDG_CACHE_HOME/thumbnails/large; the thumbnail found there is
# checked and its size printed, with the seconds tumbler took.
import hashlib
import os
import sys
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

LARGE = 256


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def cached_thumbnail(uri, mtime):
    name = hashlib.md5(uri.encode()).hexdigest() + ".png"
    path = os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails", "large", name)
    if not os.path.exists(path):
        fail(f"no thumbnail at {path}")
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    width, height = pixbuf.get_width(), pixbuf.get_height()
    if max(width, height) != LARGE:
        fail(f"the cached thumbnail is {width} x {height}, not {LARGE} on its longer side")
    if pixbuf.get_option("tEXt::Thumb::URI") != uri:
        fail(f"the cached thumbnail names {pixbuf.get_option('tEXt::Thumb::URI')}, not {uri}")
    # Written as whole seconds by some, with their fraction by others.
    recorded = pixbuf.get_option("tEXt::Thumb::MTime")
    if recorded is None or int(float(recorded)) != mtime:
        fail(f"the cached thumbnail's mtime is {recorded}, not {mtime}")
    return pixbuf


def document(path):
    gfile = Gio.File.new_for_path(os.path.abspath(path))
    info = gfile.query_info("standard::content-type,time::modified", Gio.FileQueryInfoFlags.NONE, None)
    mime = Gio.content_type_get_mime_type(info.get_content_type())
    if mime != "application/x-quorvane":
        fail(f"the document's type is {mime}")
    return gfile.get_uri(), mime, info.get_attribute_uint64("time::modified")


def factory(path):
    gi.require_version("GnomeDesktop", "3.0")
    from gi.repository import GnomeDesktop

    uri, mime, mtime = document(path)
    thumbnails = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    if not thumbnails.can_thumbnail(uri, mime, mtime):
        fail("the factory has no thumbnailer for the document")
    try:
        pixbuf = thumbnails.generate_thumbnail(uri, mime, None)
    except GLib.Error as error:
        fail(f"the factory could not make the thumbnail: {error.message}")
    thumbnails.save_thumbnail(pixbuf, uri, mtime, None)
    return cached_thumbnail(uri, mtime)


def tumbler(path):
    uri, mime, mtime = document(path)
    name = "org.freedesktop.thumbnails.Thumbnailer1"
    object_path = "/org/freedesktop/thumbnails/Thumbnailer1"
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    seen = {"Ready": [], "Error": [], "Finished": []}

    def on_signal(connection, sender, path_, interface, signal, parameters):
        seen[signal].append(parameters.unpack())
        if signal == "Finished":
            loop.quit()

    for signal in seen:
        bus.signal_subscribe(None, name, signal, object_path, None, Gio.DBusSignalFlags.NONE, on_signal)
    start = time.monotonic()
    # The bus starts tumbler on this first call, from its D-Bus service file.
    reply = bus.call_sync(name, object_path, name, "Queue",
                          GLib.Variant("(asasssu)", ([uri], [mime], "large", "default", 0)),
                          GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 60000, None)
    handle = reply.unpack()[0]
    timed_out = []
    GLib.timeout_add_seconds(120, lambda: timed_out.append(True) or loop.quit())
    loop.run()
    seconds = time.monotonic() - start
    if timed_out:
        fail("tumbler did not finish within 120 s")
    if any(error[0] == handle for error in seen["Error"]):
        fail(f"tumbler reported {seen['Error']}")
    if not any(ready[0] == handle and uri in ready[1] for ready in seen["Ready"]):
        fail(f"tumbler never said the thumbnail was ready: {seen}")
    return cached_thumbnail(uri, mtime), seconds


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("factory", "tumbler"):
        print("usage: consumers.py factory|tumbler DOC", file=sys.stderr)
        return 2
    if sys.argv[1] == "factory":
        pixbuf = factory(sys.argv[2])
        print(f"factory {pixbuf.get_width()} {pixbuf.get_height()}")
    else:
        pixbuf, seconds = tumbler(sys.argv[2])
        print(f"tumbler {pixbuf.get_width()} {pixbuf.get_height()} {seconds:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
