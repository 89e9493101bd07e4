#pragma once
#include <gtk/gtk.h>

#include <string>

#include "platform/Json.h"
#include "platform/MenuItem.h"

namespace quorvane {

class GtkWindowImpl;

// Turns the menu bar tree into a GtkMenuBar for the window's menu slot: Command = Ctrl,
// Option = Alt, Control+Command F = F11; alternates swap in while Alt is held; the Help menu
// gains "Search Commands…" (F1) served by the window's item search handler.
GtkWidget* renderGtkMenuBar(const MenuItem& bar, GtkWindowImpl& window);

// The GtkMenuItem of the rendered bar in `slot` at a " ▸ "-joined path of titles, or null.
GtkWidget* findRenderedMenuItem(GtkWidget* slot, const std::string& path);

// Development gates: the rendered bar as the user sees it (visible items, titles, accelerator
// labels, tool tips), and choosing one of its items as a click would.
Json describeRenderedMenuBar(GtkWidget* slot);
bool activateRenderedMenuItem(GtkWidget* slot, const std::string& path);

}  // namespace quorvane
