/*
 * Assembles the fixed bar from menubuild's pieces: the shared application and Window menus around
 * an Edit menu and a Help menu that starts empty, all held by one untitled root item whose submenu
 * is the bar.
 */
#include "menus/MainMenu.h"

#include "menus/MenuBuild.h"

namespace quorvane {

MenuItem MainMenu::build() {
    using namespace menubuild;
    std::vector<MenuItem> top;
    top.push_back(appMenu(""));
    top.push_back(holder("Edit", {
                                     item("Cut", "x", ModCommand, "cut:"),
                                     item("Copy", "c", ModCommand, "copy:"),
                                     item("Paste", "v", ModCommand, "paste:"),
                                     item("Select All", "a", ModCommand, "selectAll:"),
                                 }));
    top.push_back(windowMenu());
    top.push_back(holder("Help", {}, "help"));
    return holder("", std::move(top));
}

}  // namespace quorvane
