/*
 * Turns a decoded HostMenuModel into the whole menu bar: the page's sections become items, the
 * application's document and editing items are merged in, and fixed menus close the bar. build()
 * indexes the model's menus by title, assembles File and Edit specially, and sends the other
 * titles in model.order through menu(). Page items carry their command name as a string payload,
 * which later steps use to find a command and to place items beside it. The finished bar is walked
 * once, and the resulting table from command to menu path is stored before the bar is returned.
 */
#include "menus/CommandMenus.h"

#include <algorithm>

#include "menus/MenuBuild.h"

namespace quorvane {

namespace {

// HelpSearch cuts a path at its last arrow to get the item's own title, so both files must use the
// same arrow character.
const char* const kJoiner = " \u25B8 ";

using Sections = std::vector<std::vector<HostMenuModel::Item>>;

bool anyNonEmpty(const Sections& sections) {
    return std::any_of(sections.begin(), sections.end(), [](const auto& s) { return !s.empty(); });
}

// Position of the first item whose payload is `name`, or -1.
int find(const std::vector<MenuItem>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].payload.is_string() && items[i].payload.get<std::string>() == name)
            return int(i);
    return -1;
}

void insertAt(std::vector<MenuItem>& items, int at, MenuItem item) {
    // The clamp sends a position outside the list to its nearest end instead of past the
    // iterators.
    items.insert(items.begin() + std::clamp(at, 0, int(items.size())), std::move(item));
}

void walkInto(const std::vector<MenuItem>& items, const std::string& prefix, CommandMenus::PathTable& table) {
    for (const auto& item : items) {
        if (item.hasSubmenu) {
            // The first level has no prefix, so an item New inside File gets the path "File ▸
            // New", not one that starts with an arrow.
            walkInto(item.submenu, prefix.empty() ? item.title : prefix + kJoiner + item.title, table);
        } else if (item.payload.is_string() && !item.alternate) {
            // Alternates get no path, and when two items carry the same command the later one in
            // the bar overwrites the earlier.
            table[item.payload.get<std::string>()] = prefix + kJoiner + item.title;
        }
    }
}

}  // namespace

MenuItem CommandMenus::menu(const std::string& title, const Sections& sections, std::vector<MenuItem> top,
                            std::vector<MenuItem> bottom) {
    std::vector<MenuItem> items = std::move(top);
    auto separate = [&items] {
        // Adds a separator only between groups: none at the top of the menu, and none directly
        // after one that `top` already ended with.
        if (!items.empty() && !items.back().separator) items.push_back(menubuild::separator());
    };
    for (const auto& section : sections) {
        if (section.empty()) continue;
        separate();
        for (const auto& entry : section) {
            // Page items start without a key; build() gives some File items theirs afterwards.
            MenuItem m = menubuild::item(entry.label, "", ModCommand, "runItem:", "menus");
            m.payload = entry.cmd;
            if (entry.tip) m.toolTip = *entry.tip;
            items.push_back(std::move(m));
        }
    }
    if (!bottom.empty()) {
        separate();
        for (auto& b : bottom) items.push_back(std::move(b));
    }
    return menubuild::holder(title, std::move(items), "", "menus");
}

MenuItem CommandMenus::build(const HostMenuModel& model) {
    using namespace menubuild;

    // The first of several menus sharing a title wins.
    std::map<std::string, const Sections*> byTitle;
    // The map points into `model`, which outlives it. sectionsOf() hands out copies, so File and
    // Tools can be changed without touching the model.
    for (const auto& m : model.menus) byTitle.emplace(m.title, &m.sections);
    auto sectionsOf = [&byTitle](const std::string& title) -> Sections {
        auto it = byTitle.find(title);
        return it == byTitle.end() ? Sections{} : *it->second;
    };
    // Document items are added only when there is an application, since choose() drops their
    // actions without one.
    const bool withDocuments = app != nullptr;
    const bool renderer = rendererInstalled && rendererInstalled();

    std::vector<MenuItem> top;

    std::vector<MenuItem> settings;
    if (model.settings) {
        MenuItem item = menubuild::item("Settings…", ",", ModCommand, "runItem:", "menus");
        item.payload = *model.settings;
        settings.push_back(std::move(item));
    }
    top.push_back(appMenu("app", std::move(settings)));

    // File: the page's items with the application's document items woven in.
    Sections fileSections = sectionsOf("File");
    for (auto& section : fileSections) {
        // The page's own Open is removed even when no document items are added; TavrelApp stays
        // only while a renderer is installed.
        std::erase_if(section, [renderer](const HostMenuModel::Item& i) {
            return i.cmd == "Open" || (!renderer && i.cmd == "TavrelApp");
        });
    }
    MenuItem file = menu("File", fileSections);
    if (withDocuments) {
        auto& items = file.submenu;
        for (auto& m : items) {
            if (!m.payload.is_string()) continue;
            const std::string cmd = m.payload.get<std::string>();
            // New keeps the ModCommand that menu() gave it. The page's Save moves to
            // Shift+Command+E, which leaves S for the document Save inserted below.
            if (cmd == "New") m.accelerator = "n";
            else if (cmd == "Save") m.accelerator = "e", m.modifiers = ModShift | ModCommand;
            else if (cmd == "TavrelApp") m.accelerator = "r", m.modifiers = ModShift | ModCommand;
        }
        // With New at index 0 the three items land at 1, 2 and 3. Without New, find() gives -1 and
        // they land at 0, 1 and 2, the front of the menu.
        int p = find(items, "New");
        insertAt(items, p + 1, item("Open…", "o", ModCommand, "openItem:", "documents"));
        insertAt(items, p + 2, holder("Open Recent", {}, "", "documents"));
        insertAt(items, p + 3, item("Import…", "i", ModShift | ModCommand, "importItem:", "documents"));
        // Searched only now because the inserts above shift positions. With the page's Save at 4,
        // the document items take 4, 5 and 6 and the page's Save ends up at 7.
        if (int s = find(items, "Save"); s >= 0) {
            insertAt(items, s, item("Save", "s", ModCommand, "saveItem:", "documents"));
            insertAt(items, s + 1, item("Save As…", "s", ModShift | ModCommand, "saveAsItem:", "documents"));
            insertAt(items, s + 2, item("Revert to Saved", "", ModCommand, "revertItem:", "documents"));
        }
        if (int r = find(items, "Recover"); r >= 0) {
            MenuItem safe = item("Reopen Without Restoring the Session…", "", ModOption, "reopenSafe:", "app");
            safe.alternate = true;
            // The alternate goes directly behind Recover, the item it is paired with.
            insertAt(items, r + 1, std::move(safe));
        }
        items.push_back(separator());
        items.push_back(item("Close Window", "w", ModCommand, "performClose:"));
    }
    top.push_back(std::move(file));

    // Edit: fixed editing items; the page's Edit menu only decides which clipboard items show.
    std::vector<MenuItem> edit{
        item("Undo", "z", ModCommand, "undoItem:", "menus"),
        item("Redo", "z", ModShift | ModCommand, "redoItem:", "menus"),
        separator(),
    };
    Sections pageEdit = sectionsOf("Edit");
    // Each clipboard item appears if any section of the page's Edit menu holds that command. The
    // page's label is ignored: the command name serves as title and payload, so Copy gets the path
    // "Edit ▸ Copy".
    for (auto [clipName, key] : {std::pair{"Cut", "x"}, {"Copy", "c"}, {"Paste", "v"}}) {
        const char* name = clipName;
        bool held = std::any_of(pageEdit.begin(), pageEdit.end(), [name](const auto& section) {
            return std::any_of(section.begin(), section.end(), [name](const auto& i) { return i.cmd == name; });
        });
        if (!held) continue;
        MenuItem clip = item(name, key, ModCommand, "clipboardItem:", "menus");
        clip.payload = name;
        edit.push_back(std::move(clip));
    }
    edit.push_back(item("Delete", "\b", 0, "deleteItem:", "menus"));
    edit.push_back(item("Select All", "a", ModCommand, "selectAllItem:", "menus"));
    edit.push_back(item("Deselect All", "a", ModShift | ModCommand, "deselectItem:", "menus"));
    if (byTitle.count("Select")) {
        edit.push_back(separator());
        edit.push_back(menu("Select", sectionsOf("Select")));
    }
    top.push_back(holder("Edit", std::move(edit), "", "menus"));

    for (const auto& title : model.order) {
        if (title == "File" || title == "Edit") continue;
        Sections sections = sectionsOf(title);
        // When the order lists Tools, unplaced commands become its last section, labelled with
        // their own names. This comes before the emptiness check, so a Tools menu without items of
        // its own still shows.
        if (title == "Tools" && !model.unplaced.empty()) {
            std::vector<HostMenuModel::Item> extra;
            for (const auto& name : model.unplaced) extra.push_back({name, name, std::nullopt});
            sections.push_back(std::move(extra));
        }
        if (anyNonEmpty(sections)) top.push_back(menu(title, sections));
    }

    top.push_back(windowMenu());
    top.push_back(holder("Help", {item("Quorvane Help", "?", ModCommand, "openHelp:", "menus")}, "help"));

    MenuItem bar = holder("", std::move(top));
    // Paths must come from the bar being returned, or help results would name places the user
    // cannot find.
    storePaths(walk(bar));
    return bar;
}

CommandMenus::PathTable CommandMenus::walk(const MenuItem& bar) {
    PathTable table;
    // Starts below the root holder, whose empty title must not become part of a path.
    walkInto(bar.submenu, "", table);
    return table;
}

}  // namespace quorvane
