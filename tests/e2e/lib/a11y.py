"""Reading the application through AT-SPI, as a screen reader does. Imported by scripts that run
under /usr/bin/python3, where the Atspi bindings are."""
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def bridged(env):
    """`env` with the accessibility bridge that the other tests switch off."""
    return {k: v for k, v in env.items() if k not in ("NO_AT_BRIDGE", "GTK_A11Y")}


def children(node):
    # The page's part of the tree changes while it is read: a child counted may be gone when fetched.
    try:
        return [c for c in (node.get_child_at_index(i) for i in range(node.get_child_count())) if c is not None]
    except GLib.Error:
        return []


def role(node):
    # An object that went away while the tree was read (a menu closing) has no role.
    try:
        return node.get_role_name()
    except GLib.Error:
        return None


def walk(node):
    if role(node) is None:
        return
    yield node
    for child in children(node):
        yield from walk(child)


def find(node, wanted, name=None):
    return next((n for n in walk(node) if role(n) == wanted and (name is None or n.get_name() == name)), None)


def application(pid):
    desktop = Atspi.get_desktop(0)
    # What the library remembers of the tree may predate the application.
    desktop.clear_cache()
    return next((a for a in children(desktop) if a.get_process_id() == pid), None)


def press(node):
    Atspi.Action.do_action(node, 0)


def registry_answers():
    """Whether the accessibility bus and its registry are up (asking starts them), so they are
    there before the application looks for them."""
    return Atspi.get_desktop(0).get_child_count() >= 0
