#pragma once
#include <gtk/gtk.h>

#include <functional>

namespace quorvane {

// While the page has the keyboard focus, every key press goes to the page first, as in a
// browser: the engine answers asynchronously and hands back, through the toplevel, each key its
// page did not handle; only such a key runs a menu accelerator or a mnemonic (F10, Alt+letter).
// Anywhere else in the window (the command palette, dialogs) GTK's own order holds.
// `editing` tells whether the page has an editable field focused.
void routeKeysToPageFirst(GtkWindow* window, std::function<GtkWidget*()> page, std::function<bool()> editing);

}  // namespace quorvane
