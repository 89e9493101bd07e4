#pragma once
// The menu bar as the desktop rendered it, read back for the menu gate: a list of entries, each
// "---" for a separator or {"title", "key" (the accelerator's label), "command", "items" (a
// submenu)} for a visible item (Window::gateMenuBar).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gates/MenuGate.h"
#include "platform/Json.h"
#include "platform/MenuItem.h"

namespace quorvane::renderedbar {

// How often and where the rendered bar carries each command name.
MenuGate::CommandTable commandTable(const Json& rendered);

// The titles of the rendered top-level menus, in order.
Json menuTitles(const Json& rendered);

// The path of the first rendered item carrying `command`, each submenu searched before its item.
std::optional<std::string> pathOf(const Json& rendered, const std::string& command);

// Where the rendered bar differs from the bar it was rendered from: an item of the tree that no
// rendered item of the same title shows, a submenu rendered without its menu, an accelerator the
// rendered item lacks or has otherwise. `keyLabel` is the label the desktop gives an item's key.
std::vector<std::string> mismatches(const MenuItem& bar, const Json& rendered,
                                    const std::function<std::string(const MenuItem&)>& keyLabel);

}  // namespace quorvane::renderedbar
