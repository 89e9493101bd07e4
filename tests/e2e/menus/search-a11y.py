#!/usr/bin/python3
"""The Search Commands popover as a screen reader meets it, through AT-SPI: the popover, its
search field, its result list and every result row have names, and the rows say what they run;
no control of the window but the page's own content is left without a name."""
import os
import subprocess
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from e2e import DEMO_PAGE, check, until  # noqa: E402
from a11y import Atspi, application, bridged, children, find, registry_answers, role, walk  # noqa: E402

APP = sys.argv[1]
# Controls a user reaches; containers (fillers, scroll panes, the bar itself) are not among them.
CONTROLS = {"panel", "list", "list box", "list item", "push button", "toggle button", "check box", "radio button",
            "menu", "menu item", "check menu item", "radio menu item", "text", "entry", "combo box", "spin button",
            "slider", "page tab", "tool bar"}
env = bridged(dict(os.environ, QUORVANE_WEB_DIR=DEMO_PAGE, GTK_USE_PORTAL="0"))


# The accessibility bus and its registry are up before the application looks for them.
check(registry_answers(), "the accessibility registry answers")
app = subprocess.Popen([APP], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    root = until(lambda: application(app.pid), 60)
    check(root, "the application shows in the accessibility tree")
    # The page's menus come once the page has booted; the bar before them has a Help menu too.
    check(until(lambda: find(root, "menu item", "Save As…"), 60), "the page's menus are in the bar")
    search = until(lambda: find(root, "menu item", "Search Commands…"), 20)
    check(search, "Help has Search Commands…")
    Atspi.Action.do_action(search, 0)

    frame = find(root, "frame")
    panel = until(lambda: find(frame, "panel", "Search Commands"), 20)
    check(panel, "the popover is a panel named Search Commands: %r" % sorted(
        {(role(n), n.get_name()) for n in walk(frame) if role(n) == "panel"}))
    field = find(panel, "text")
    check(field and field.get_name() == "Search commands and help", "the search field is named: %r"
          % (field and field.get_name()))
    Atspi.EditableText.set_text_contents(field, "select")

    def rows():
        listing = find(panel, "list box")
        items = [n for n in walk(listing) if role(n) == "list item"] if listing else []
        return (listing, items) if items else None
    found = until(rows, 20)
    check(found, "the search lists results: %r" % ([(role(n), n.get_name()) for n in walk(panel)],))
    listing, items = found
    check(listing.get_name() == "Matching commands and help topics", "the result list is named: %r" % listing.get_name())
    names = [item.get_name() for item in items]
    check(all(names), "every result row has a name: %r" % names)
    check("Select All" in names, "a row is named for the command it runs: %r" % names)
    check(any(item.get_description() for item in items), "rows say where their command sits")

    # Nothing the user can reach outside the page's own content is left nameless.
    page = find(frame, "document web")
    inside_page = {id(n) for n in walk(page)} if page else set()
    nameless = sorted({role(n) for n in walk(frame)
                       if id(n) not in inside_page and role(n) in CONTROLS and not n.get_name()})
    check(not nameless, "nameless controls: %r" % nameless)

    # Ctrl+? opens the desktop's keyboard shortcuts window, listing the bar's accelerators.
    subprocess.run(["xdotool", "key", "Escape"])
    main = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "^Untitled$"],
                          capture_output=True, text=True).stdout.split()
    check(main, "the main window is found")
    subprocess.run(["xdotool", "windowactivate", "--sync", main[0]])
    subprocess.run(["xdotool", "key", "--window", main[0], "ctrl+question"])
    shortcuts = until(lambda: next((n for n in children(application(app.pid) or root)
                                    if n.get_name() == "Keyboard Shortcuts"), None), 20)
    check(shortcuts, "Ctrl+? opened the keyboard shortcuts window: %r" % [n.get_name() for n in children(root)])
    listed = {n.get_name() for n in walk(shortcuts) if role(n) == "label"}
    check({"Save As…", "Quit", "Quorvane Help"} <= listed, "it lists the bar's shortcuts: %r" % sorted(listed))
finally:
    app.kill()
    app.wait()
print("ok search accessibility")
