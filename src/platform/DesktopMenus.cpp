/*
 * Rearranges a copy of the menu tree for this desktop and leaves the caller's tree untouched. The
 * first menu supplies the items: some are dropped, then Quit and About are taken out and appended
 * to File and Help, and the separators left behind are tidied last. Menus are found by title and
 * items by action, so a missing one skips only its own step.
 */
#include "platform/DesktopMenus.h"

#include <algorithm>
#include <optional>

namespace quorvane {

namespace {

MenuItem* topMenu(MenuItem& bar, const std::string& title) {
    for (auto& item : bar.submenu)
        if (item.hasSubmenu && item.title == title) return &item;
    return nullptr;
}

// No separator first, last or next to another.
void tidySeparators(std::vector<MenuItem>& items) {
    // Separators, A, two separators, B and a separator come out as A, separator, B.
    std::vector<MenuItem> kept;
    for (auto& item : items) {
        if (item.separator && (kept.empty() || kept.back().separator)) continue;
        kept.push_back(std::move(item));
    }
    while (!kept.empty() && kept.back().separator) kept.pop_back();
    items = std::move(kept);
}

// Searches only the direct items, not their submenus; without a match the list stays as it was.
std::optional<MenuItem> takeAction(std::vector<MenuItem>& items, const std::string& action) {
    auto it = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) { return m.action == action; });
    if (it == items.end()) return std::nullopt;
    MenuItem taken = std::move(*it);
    items.erase(it);
    return taken;
}

}  // namespace

MenuItem arrangedForThisDesktop(const MenuItem& tree) {
    MenuItem bar = tree;
    // Without a leading submenu there is nothing to redistribute, so even the Window and Help
    // changes are skipped.
    if (bar.submenu.empty() || !bar.submenu.front().hasSubmenu) return bar;
    auto& appItems = bar.submenu.front().submenu;
    // Hiding an application is not this desktop's; minimising is in the Window menu.
    appItems.erase(std::remove_if(appItems.begin(), appItems.end(),
                                  [](const MenuItem& m) {
                                      return m.action == "hide:" || m.action == "hideOtherApplications:" ||
                                             m.action == "unhideAllApplications:";
                                  }),
                   appItems.end());
    // These pointers stay valid because later steps resize only the inner submenus, not the bar's
    // own list.
    MenuItem* file = topMenu(bar, "File");
    MenuItem* help = topMenu(bar, "Help");
    for (auto& item : appItems)
        if (item.action == "terminate:") item.title = "Quit";
    // Quit is taken only once File is known to exist; otherwise it stays in the first menu,
    // already renamed.
    if (file)
        if (auto quit = takeAction(appItems, "terminate:")) {
            if (!file->submenu.empty()) file->submenu.push_back(MenuItem::makeSeparator());
            file->submenu.push_back(std::move(*quit));
        }
    if (help)
        if (auto about = takeAction(appItems, "orderFrontStandardAboutPanel:")) {
            if (!help->submenu.empty()) help->submenu.push_back(MenuItem::makeSeparator());
            help->submenu.push_back(std::move(*about));
        }
    tidySeparators(appItems);
    if (MenuItem* window = topMenu(bar, "Window"))
        for (auto& item : window->submenu)
            if (item.action == "performZoom:") item.title = "Maximize";
    if (help)
        for (auto& item : help->submenu)
            if (item.action == "openHelp:") {
                item.accelerator = "F1";
                item.modifiers = 0;
            }
    return bar;
}

}  // namespace quorvane
