#pragma once
// Small constructors and the fixed menus shared by the two bar builders.
#include <string>
#include <utility>
#include <vector>

#include "platform/MenuItem.h"

namespace quorvane::menubuild {

inline MenuItem item(std::string title, std::string key, unsigned modifiers, std::string action,
                     std::string target = "") {
    MenuItem m;
    m.title = std::move(title);
    m.accelerator = std::move(key);
    m.modifiers = modifiers;
    m.action = std::move(action);
    m.target = std::move(target);
    return m;
}

// A top-level or nested menu: an item titled as the menu, no action, no key, holding it.
inline MenuItem holder(std::string title, std::vector<MenuItem> items, std::string identifier = "",
                       std::string menuDelegate = "") {
    MenuItem m;
    m.title = std::move(title);
    m.submenu = std::move(items);
    m.hasSubmenu = true;
    m.identifier = std::move(identifier);
    m.menuDelegate = std::move(menuDelegate);
    return m;
}

inline MenuItem separator() { return MenuItem::makeSeparator(); }

// The application menu: About, Check for Updates (sent to `updatesTarget`), `settings` when
// there are any, then hiding and quitting.
MenuItem appMenu(const std::string& updatesTarget, std::vector<MenuItem> settings = {});
// The Window menu.
MenuItem windowMenu();

}  // namespace quorvane::menubuild
