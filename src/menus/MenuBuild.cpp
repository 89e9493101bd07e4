/*
 * Builds the two menus that both bars share, out of the item, holder and separator helpers. Order
 * in the vectors is order on screen, and each item names its action as a selector string.
 */
#include "menus/MenuBuild.h"

namespace quorvane::menubuild {

MenuItem appMenu(const std::string& updatesTarget, std::vector<MenuItem> settings) {
    std::vector<MenuItem> items{
        item("About Quorvane", "", ModCommand, "orderFrontStandardAboutPanel:"),
        item("Check for Updates…", "", ModCommand, "checkForUpdates:", updatesTarget),
        separator(),
    };
    // The extra separator comes only with settings; without them, the one after the updates item
    // already divides the groups, and two would stand together.
    if (!settings.empty()) {
        for (auto& s : settings) items.push_back(std::move(s));
        items.push_back(separator());
    }
    items.push_back(item("Hide Quorvane", "h", ModCommand, "hide:"));
    // Shares "h" with Hide; the added Option modifier is what tells the two shortcuts apart.
    items.push_back(item("Hide Others", "h", ModOption | ModCommand, "hideOtherApplications:"));
    items.push_back(item("Show All", "", ModCommand, "unhideAllApplications:"));
    items.push_back(separator());
    items.push_back(item("Quit Quorvane", "q", ModCommand, "terminate:"));
    return holder("Quorvane", std::move(items));
}

MenuItem windowMenu() {
    return holder("Window",
                  {
                      item("Minimize", "m", ModCommand, "performMiniaturize:"),
                      item("Zoom", "", ModCommand, "performZoom:"),
                      item("Enter Full Screen", "f", ModControl | ModCommand, "toggleFullScreen:"),
                  },
                  "windows");
}

}  // namespace quorvane::menubuild
