#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace quorvane {

// Modifier flags of an accelerator, as the menus name them; the renderer maps them to the
// desktop's keys (Command = Ctrl, Option = Alt).
enum MenuModifier : unsigned {
    ModCommand = 1u << 0,
    ModShift = 1u << 1,
    ModOption = 1u << 2,
    ModControl = 1u << 3,
};

// One item of the menu bar, as data. A separator has `separator` set and nothing else.
struct MenuItem {
    std::string title;
    std::string action;             // "saveItem:", "runCommand:"; empty for a submenu holder
    std::string accelerator;        // "s", "\x7f", "" for none
    unsigned modifiers = ModCommand;
    std::string target;             // which object answers: "documents", "menus", "app", ...
    Json payload;                   // null when none
    bool alternate = false;
    bool separator = false;
    std::string toolTip;
    std::string identifier;         // names the application's windows and help menus
    std::string menuDelegate;       // who hears that this item's submenu opens: "menus", "documents"
    std::vector<MenuItem> submenu;
    bool hasSubmenu = false;

    static MenuItem makeSeparator() {
        MenuItem m;
        m.separator = true;
        m.modifiers = 0;
        return m;
    }
};

// Items whose action means nothing on this desktop ("Hide Others", "Show All") stay in the tree
// and are not rendered.
inline bool shownOnThisDesktop(const MenuItem& item) {
    return item.action != "hideOtherApplications:" && item.action != "unhideAllApplications:";
}

}  // namespace quorvane
