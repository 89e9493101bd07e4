// The delegate's menu duties: its two companions, and the bar's reports handed to them.
#include "documents/Documents.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "shell/AppDelegate.h"

namespace quorvane {

// Created on first use and kept in `menus_`, so later calls get the same object; helpSearch()
// works alike.
CommandMenus& AppDelegate::menus() {
    if (!menus_) menus_ = std::make_unique<CommandMenus>(this);
    return *menus_;
}

HelpSearch& AppDelegate::helpSearch() {
    if (!helpSearch_) helpSearch_ = std::make_unique<HelpSearch>(this);
    return *helpSearch_;
}

void AppDelegate::menuItemChosen(const MenuItem& item) { menus().choose(item); }

void AppDelegate::menuTracking(bool open) { menus().trackingChanged(open); }

// Routes by the menu's `menuDelegate` tag. "menus" is only notified and still yields nullopt;
// "documents" answers with a list of items; other tags yield nullopt.
std::optional<std::vector<MenuItem>> AppDelegate::menuWillOpen(const MenuItem& menu) {
    if (menu.menuDelegate == "menus") menus().menuWillOpen(menu);
    if (menu.menuDelegate == "documents") return documents().menuNeedsUpdate();
    return std::nullopt;
}

}  // namespace quorvane
