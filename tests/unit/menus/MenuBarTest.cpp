/*
 * Pins down the menu bars built at launch, from the page's model and for this desktop's layout,
 * and the table of command paths that comes with them. A JSON model is decoded and built into a
 * tree of items, and describe() turns each menu into lines of text for comparison. Such a line has
 * the title, the shortcut, the action with "@" and its target, and "=" with the command name, as
 * far as the item has them; "▾" marks a submenu. The paths are read after a build, since they
 * belong to the bar built last.
 */
#include "MenusFixture.h"

#include "menus/MainMenu.h"
#include "platform/DesktopMenus.h"

using namespace quorvane;
using namespace quorvane::menustest;
using V = std::vector<std::string>;

namespace {

class MenuBar : public MenusTest {
protected:
    MenuItem bar(const Json& m) { return menus().build(decoded(m)); }
    // A missing menu is reported and gives an empty list, so the comparison fails without
    // following a null pointer. EXPECT is needed because gtest's ASSERT macros cannot return from
    // a function that has a value.
    V items(const MenuItem& b, const std::string& title) {
        const MenuItem* m = child(b, title);
        EXPECT_TRUE(m) << title;
        return m ? describe(m->submenu) : V{};
    }
};

// The launch actions have no "@" part because no page or controller stands behind them yet. Help
// is empty here, and the identifiers mark the Window and Help menus.
TEST_F(MenuBar, TheLaunchBarIsFixed) {
    MenuItem b = MainMenu::build();
    EXPECT_EQ(titles(b), (V{"Quorvane", "Edit", "Window", "Help"}));
    EXPECT_EQ(items(b, "Quorvane"), (V{"About Quorvane orderFrontStandardAboutPanel:", "Check for Updates… checkForUpdates:",
                                       "---", "Hide Quorvane ⌘h hide:", "Hide Others ⌥⌘h hideOtherApplications:",
                                       "Show All unhideAllApplications:", "---", "Quit Quorvane ⌘q terminate:"}));
    EXPECT_EQ(items(b, "Edit"), (V{"Cut ⌘x cut:", "Copy ⌘c copy:", "Paste ⌘v paste:", "Select All ⌘a selectAll:"}));
    EXPECT_EQ(items(b, "Window"), (V{"Minimize ⌘m performMiniaturize:", "Zoom performZoom:",
                                     "Enter Full Screen ^⌘f toggleFullScreen:"}));
    EXPECT_EQ(child(b, "Window")->identifier, "windows");
    EXPECT_EQ(child(b, "Help")->identifier, "help");
    EXPECT_TRUE(child(b, "Help")->submenu.empty());
}

// As this desktop shows it: no Hide items, About under Help, Maximize, and Quit is "Quit" whether
// it stays in the application menu (no File menu yet) or ends File.
TEST_F(MenuBar, TheDesktopShowsTheLaunchBarInItsOwnLayout) {
    // Help, empty in the launch bar, receives the About item. Removing the Hide items must also
    // take away their separator, so that a single one is left before Quit.
    MenuItem b = arrangedForThisDesktop(MainMenu::build());
    EXPECT_EQ(items(b, "Quorvane"), (V{"Check for Updates… checkForUpdates:", "---", "Quit ⌘q terminate:"}));
    EXPECT_EQ(items(b, "Help"), (V{"About Quorvane orderFrontStandardAboutPanel:"}));
    EXPECT_EQ(items(b, "Window"), (V{"Minimize ⌘m performMiniaturize:", "Maximize performZoom:",
                                     "Enter Full Screen ^⌘f toggleFullScreen:"}));

    MenuItem withFile = MainMenu::build();
    MenuItem file;
    file.title = "File";
    file.hasSubmenu = true;
    // Position 1 is just after the application menu. With a File menu there, even an empty one,
    // Quit moves into it and leaves no separator behind in either menu.
    withFile.submenu.insert(withFile.submenu.begin() + 1, file);
    b = arrangedForThisDesktop(withFile);
    EXPECT_EQ(items(b, "Quorvane"), (V{"Check for Updates… checkForUpdates:"}));
    EXPECT_EQ(items(b, "File"), (V{"Quit ⌘q terminate:"}));
}

TEST_F(MenuBar, TheLaunchIsWhatTheWindowShowsFirst) {
    EXPECT_EQ(window().menuBarsInstalled, 1);
    EXPECT_EQ(titles(window().bar), (V{"Quorvane", "Edit", "Window", "Help"}));
    // The handler is compared by address: it must be the application's own help search object.
    EXPECT_EQ(fake.app.searchHandler, &app->helpSearch());
}

// The page's items act as anchors. The opening items follow New and stand in for the page's own
// Open, the saving items come before the page's Save, and the reopening alternate follows Recover.
// The page's Save gets ⇧⌘e because ⌘s belongs to the document's.
TEST_F(MenuBar, FileWeavesTheDocumentItemsAroundNewSaveAndRecover) {
    MenuItem b = bar(model({menu("File", {{item("New", "New"), item("Open", "Open"), item("Save", "Save"),
                                           item("Recover", "Recover")}})},
                           {"File"}));
    EXPECT_EQ(items(b, "File"),
              (V{"New ⌘n runItem:@menus =New", "Open… ⌘o openItem:@documents", "Open Recent ▾",
                 "Import… ⇧⌘i importItem:@documents", "Save ⌘s saveItem:@documents",
                 "Save As… ⇧⌘s saveAsItem:@documents", "Revert to Saved revertItem:@documents",
                 "Save ⇧⌘e runItem:@menus =Save", "Recover runItem:@menus =Recover",
                 "Reopen Without Restoring the Session… ⌥ reopenSafe:@app (alt)", "---",
                 "Close Window ⌘w performClose:"}));
    // The submenu is empty when built and names "documents" as its delegate, while File itself has
    // "menus".
    const MenuItem* recent = &child(b, "File")->submenu[2];
    EXPECT_EQ(recent->title, "Open Recent");
    EXPECT_EQ(recent->menuDelegate, "documents");
    EXPECT_TRUE(recent->submenu.empty());
    EXPECT_EQ(child(b, "File")->menuDelegate, "menus");
}

// The order list is empty, yet File is built. With no Save or Recover from the page, the saving
// and reopening items that hang on them are absent too.
TEST_F(MenuBar, WithoutNewTheOpenItemsComeFirst) {
    MenuItem b = bar(model({menu("File", {{item("Export", "Export…")}})}, Json::array()));
    EXPECT_EQ(items(b, "File"), (V{"Open… ⌘o openItem:@documents", "Open Recent ▾", "Import… ⇧⌘i importItem:@documents",
                                   "Export… runItem:@menus =Export", "---", "Close Window ⌘w performClose:"}));
}

TEST_F(MenuBar, WithoutAPageFileMenuOnlyTheApplicationsItemsShow) {
    MenuItem b = bar(model(Json::array(), Json::array()));
    EXPECT_EQ(items(b, "File"), (V{"Open… ⌘o openItem:@documents", "Open Recent ▾", "Import… ⇧⌘i importItem:@documents",
                                   "---", "Close Window ⌘w performClose:"}));
    EXPECT_EQ(titles(b), (V{"Quorvane", "File", "Edit", "Window", "Help"}));
}

// Without the controller the page's New and Save also lose their shortcuts, and neither Close
// Window nor a separator is added.
TEST_F(MenuBar, WithoutADocumentControllerFileHoldsOnlyThePagesItems) {
    CommandMenus alone(nullptr);
    MenuItem b = alone.build(decoded(model({menu("File", {{item("New", "New"), item("Save", "Save")}})}, Json::array())));
    EXPECT_EQ(describe(child(b, "File")->submenu), (V{"New runItem:@menus =New", "Save runItem:@menus =Save"}));
}

// New, Open…, Open Recent and Import… take places 0 to 3, so place 4 is either the renderer item
// or the separator before Close Window. The same model gives both results, which shows that the
// installed applications are looked up at each build.
TEST_F(MenuBar, TheRendererItemShowsOnlyWhenTheRendererIsInstalled) {
    Json m = model({menu("File", {{item("New", "New"), item("TavrelApp", "Render in Tavrel")}})}, Json::array());
    EXPECT_EQ(items(bar(m), "File")[4], "---");
    fake.workspace.applications["korrin.tavrel.desktop"] = {"/usr/share/applications/korrin.tavrel.desktop"};
    EXPECT_EQ(items(bar(m), "File")[4], "Render in Tavrel ⇧⌘r runItem:@menus =TavrelApp");
}

// The Tools menu has one empty section, so its two items come from the unplaced list. In the
// second model Tools is missing from the order: it is not shown, and Loft gets no path since it
// stands nowhere in the bar.
TEST_F(MenuBar, UnplacedCommandsFillToolsOnlyWhenToolsIsInOrder) {
    Json m = model({menu("Tools", Json::array({Json::array()}))}, {"Tools"}, {"Loft", "Sweep"});
    EXPECT_EQ(items(bar(m), "Tools"), (V{"Loft runItem:@menus =Loft", "Sweep runItem:@menus =Sweep"}));
    Json without = model({menu("Tools", {{item("Move", "Move")}})}, {"Curve"}, {"Loft"});
    MenuItem b = bar(without);
    EXPECT_FALSE(child(b, "Tools"));
    EXPECT_FALSE(menus().paths().count("Loft"));
}

// "Nowhere" is in the order without any menu of that title, and is passed over in the same way.
TEST_F(MenuBar, ATitleWithOnlyEmptySectionsGivesNoMenu) {
    MenuItem b = bar(model({menu("Curve", Json::array({Json::array(), Json::array()}))}, {"Curve", "Nowhere"}));
    EXPECT_EQ(titles(b), (V{"Quorvane", "File", "Edit", "Window", "Help"}));
}

// Cut and Paste are left out because the page lacks them, while Undo, Redo, Delete and the
// selection items do not depend on the page's Edit menu.
TEST_F(MenuBar, EditOffersOnlyTheClipboardItemsThePageHolds) {
    MenuItem b = bar(model({menu("Edit", {{item("Copy", "Copy")}})}, {"Edit"}));
    EXPECT_EQ(items(b, "Edit"), (V{"Undo ⌘z undoItem:@menus", "Redo ⇧⌘z redoItem:@menus", "---",
                                   "Copy ⌘c clipboardItem:@menus =Copy", "Delete ⌫ deleteItem:@menus",
                                   "Select All ⌘a selectAllItem:@menus", "Deselect All ⇧⌘a deselectItem:@menus"}));
    // Item 4 is Delete, after Undo, Redo, the separator and Copy. Its key works bare, so it must
    // have no modifier at all.
    EXPECT_EQ(child(b, "Edit")->submenu[4].modifiers, 0u);
    EXPECT_EQ(child(b, "Edit")->menuDelegate, "menus");
}

// The page lists Cut, Paste, Copy, but the menu shows them in the fixed order Cut, Copy, Paste.
// They start at place 3, after Undo, Redo and a separator.
TEST_F(MenuBar, SelectBecomesASubmenuAtTheEndOfEdit) {
    MenuItem b = bar(model({menu("Edit", {{item("Cut", "Cut"), item("Paste", "Paste"), item("Copy", "Copy")}}),
                            menu("Select", {{item("SelAll", "All")}, {item("SelEdgeLoop", "Edge Loop", "Loops")}})},
                           {"Select"}));
    V edit = items(b, "Edit");
    EXPECT_EQ(V(edit.begin() + 3, edit.begin() + 6),
              (V{"Cut ⌘x clipboardItem:@menus =Cut", "Copy ⌘c clipboardItem:@menus =Copy",
                 "Paste ⌘v clipboardItem:@menus =Paste"}));
    EXPECT_EQ(V(edit.end() - 2, edit.end()), (V{"---", "Select ▾"}));
    const MenuItem& select = child(b, "Edit")->submenu.back();
    EXPECT_EQ(describe(select.submenu),
              (V{"All runItem:@menus =SelAll", "---", "Edge Loop runItem:@menus =SelEdgeLoop tip:Loops"}));
    // Named in order too, it is also a top-level menu.
    EXPECT_TRUE(child(b, "Select"));
    // The command stands in two places, under Edit and in the top-level Select menu. The latter
    // comes later in the bar, so its shorter path is the one kept.
    EXPECT_EQ(menus().paths().at("SelEdgeLoop"), "Select \u25B8 Edge Loop");
}

// The four sections A, empty, B, empty give one separator: the empty one between adds no second,
// and the last leaves none at the end.
TEST_F(MenuBar, OneSeparatorStandsBetweenSectionsWhateverIsEmpty) {
    MenuItem b = bar(model({menu("Curve", {{item("A", "A")}, Json::array(), {item("B", "B")}, Json::array()})}, {"Curve"}));
    EXPECT_EQ(items(b, "Curve"), (V{"A runItem:@menus =A", "---", "B runItem:@menus =B"}));
}

// Menus with the same title are not merged: B is dropped entirely.
TEST_F(MenuBar, TheFirstOfTwoMenusWithOneTitleIsUsed) {
    MenuItem b = bar(model({menu("Tools", {{item("A", "A")}}), menu("Tools", {{item("B", "B")}})}, {"Tools"}));
    EXPECT_EQ(items(b, "Tools"), (V{"A runItem:@menus =A"}));
}

// Settings brings one separator of its own, so the slice from 2 to 5 reads separator, Settings,
// separator, Hide. The item runs the command named by the model, here "Preferences", whatever its
// title says.
TEST_F(MenuBar, TheApplicationMenuHasSettingsOnlyWhenTheModelNamesIt) {
    Json m = model(Json::array(), Json::array());
    EXPECT_EQ(items(bar(m), "Quorvane"),
              (V{"About Quorvane orderFrontStandardAboutPanel:", "Check for Updates… checkForUpdates:@app", "---",
                 "Hide Quorvane ⌘h hide:", "Hide Others ⌥⌘h hideOtherApplications:", "Show All unhideAllApplications:",
                 "---", "Quit Quorvane ⌘q terminate:"}));
    m["settings"] = "Preferences";
    V withSettings = items(bar(m), "Quorvane");
    EXPECT_EQ(V(withSettings.begin() + 2, withSettings.begin() + 6),
              (V{"---", "Settings… ⌘, runItem:@menus =Preferences", "---", "Hide Quorvane ⌘h hide:"}));
    EXPECT_EQ(menus().paths().at("Preferences"), "Quorvane \u25B8 Settings…");
}

// File and Edit keep their fixed places after the application menu although the order puts Curve
// between them. Curve and View follow the order list and not the sequence of the menus in the
// model, which has View first.
TEST_F(MenuBar, TopLevelMenusFollowOrderAndEndWithWindowAndHelp) {
    MenuItem b = bar(model({menu("View", {{item("Wireframe", "Wireframe")}}), menu("Curve", {{item("Circle", "Circle")}}),
                            menu("File", {{item("New", "New")}})},
                           {"File", "Curve", "Edit", "View"}));
    EXPECT_EQ(titles(b), (V{"Quorvane", "File", "Edit", "Curve", "View", "Window", "Help"}));
    EXPECT_EQ(items(b, "Window"), (V{"Minimize ⌘m performMiniaturize:", "Zoom performZoom:",
                                     "Enter Full Screen ^⌘f toggleFullScreen:"}));
    EXPECT_EQ(items(b, "Help"), (V{"Quorvane Help ⌘? openHelp:@menus"}));
    EXPECT_EQ(child(b, "Help")->identifier, "help");
    EXPECT_EQ(child(b, "Window")->identifier, "windows");
}

// Move is in both Tools and Curve; Curve comes later in the bar and overwrites the path from
// Tools. With Copy and Recover that makes the three entries.
TEST_F(MenuBar, ThePathTableJoinsTitlesAndTheLaterPlaceWins) {
    bar(model({menu("Tools", {{item("Move", "Move Objects")}}), menu("Curve", {{item("Move", "Move Points")}}),
               menu("File", {{item("Recover", "Recover")}}), menu("Edit", {{item("Copy", "Copy")}})},
              {"Tools", "Curve"}));
    auto paths = menus().paths();
    EXPECT_EQ(paths.at("Move"), "Curve \u25B8 Move Points");
    EXPECT_EQ(paths.at("Copy"), "Edit \u25B8 Copy");
    EXPECT_EQ(paths.at("Recover"), "File \u25B8 Recover");
    // Application items without a command name, and alternates, never enter it.
    EXPECT_EQ(paths.size(), 3u);
}

// The walk keys its table by payload and joins the titles on the way down. The root adds no part
// to the path, and the alternate "A" is left out although it sits beside the leaf and has a
// payload.
TEST_F(MenuBar, WalkEntersNestedSubmenusAndSkipsAlternates) {
    MenuItem leaf;
    leaf.title = "Deep";
    leaf.payload = "D";
    MenuItem alt = leaf;
    alt.title = "Alt";
    alt.payload = "A";
    alt.alternate = true;
    MenuItem inner;
    inner.title = "Inner";
    inner.hasSubmenu = true;
    inner.submenu = {leaf, alt};
    MenuItem outer;
    outer.title = "Outer";
    outer.hasSubmenu = true;
    outer.submenu = {inner};
    MenuItem root;
    root.hasSubmenu = true;
    root.submenu = {outer};
    EXPECT_EQ(CommandMenus::walk(root), (CommandMenus::PathTable{{"D", "Outer \u25B8 Inner \u25B8 Deep"}}));
}

}  // namespace
