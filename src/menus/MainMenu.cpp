#include "menus/MainMenu.h"

#include "menus/MenuBuild.h"

namespace quorvane {

MenuItem MainMenu::build() {
    using namespace menubuild;
    std::vector<MenuItem> top;
    top.push_back(holder("Quorvane", {
                                         item("About Quorvane", "", ModCommand, "orderFrontStandardAboutPanel:"),
                                         item("Check for Updates…", "", ModCommand, "checkForUpdates:"),
                                         separator(),
                                         item("Hide Quorvane", "h", ModCommand, "hide:"),
                                         item("Hide Others", "h", ModOption | ModCommand, "hideOtherApplications:"),
                                         item("Show All", "", ModCommand, "unhideAllApplications:"),
                                         separator(),
                                         item("Quit Quorvane", "q", ModCommand, "terminate:"),
                                     }));
    top.push_back(holder("Edit", {
                                     item("Cut", "x", ModCommand, "cut:"),
                                     item("Copy", "c", ModCommand, "copy:"),
                                     item("Paste", "v", ModCommand, "paste:"),
                                     item("Select All", "a", ModCommand, "selectAll:"),
                                 }));
    top.push_back(holder("Window",
                         {
                             item("Minimize", "m", ModCommand, "performMiniaturize:"),
                             item("Zoom", "", ModCommand, "performZoom:"),
                             item("Enter Full Screen", "f", ModControl | ModCommand, "toggleFullScreen:"),
                         },
                         "windows"));
    top.push_back(holder("Help", {}, "help"));
    return holder("", std::move(top));
}

}  // namespace quorvane
