#pragma once
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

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

// One chosen-able item of the rendered bar: its widget, its title as shown, its " ▸ "-joined
// path and its command name (empty for the application's own items).
struct RenderedItem {
    GtkWidget* widget;
    std::string title, path, command;
};
// Every visible, enabled item of the rendered bar in `slot`, in menu order (the palette itself left out).
std::vector<RenderedItem> renderedMenuItems(GtkWidget* slot);

// The label of the accelerator the renderer gives `item` ("Shift+Ctrl+S", "F11"), empty for none.
std::string acceleratorLabel(const MenuItem& item);

// Retitles the bar's full-screen items for the window's state ("Exit Full Screen" while full screen).
void showFullScreenState(GtkWidget* slot, bool full);

// Development gates: the rendered bar as the user sees it (visible items, titles, accelerator
// labels, tool tips), and choosing one of its items as a click would.
Json describeRenderedMenuBar(GtkWidget* slot);
// The title of the bar's top-level menu that is open now, if one is.
std::optional<std::string> openRenderedMenu(GtkWidget* slot);
bool activateRenderedMenuItem(GtkWidget* slot, const std::string& path);

}  // namespace quorvane
