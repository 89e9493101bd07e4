/*
 * Runs the menu gate against a scripted page and compares the record it leaves with what that page
 * offered. The fixture holds the page's state, and the answers given to the fake web view read and
 * change it, so a command chosen from the menu bar shows in the gate's next question. Some tests
 * drive the whole gate on a fake clock, from launch to the written file; others call its checking
 * functions on a bar built from a model. A test sets the fixture's fields before it runs the gate,
 * and one that launches repeatedly drops the application in between.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "gates/MenuGate.h"
#include "gates/RenderedBar.h"
#include "menus/CommandMenus.h"
#include "shell/LaunchedApp.h"

using namespace quorvane;
using V = std::vector<std::string>;

namespace {

Json item(const std::string& cmd, const std::string& label) { return {{"cmd", cmd}, {"label", label}}; }
// `sections` is a list of lists, one inner list per section, so doubled braces around a single
// item mean one section with one item.
Json menu(const std::string& title, Json sections) { return {{"title", title}, {"sections", std::move(sections)}}; }

// A page shaped like the real one: the commands the gate samples, Help aliases, a drawing.
Json pageModel() {
    // Select is left out of `order` on purpose: its Edge Loop ends up in a submenu of Edit. View
    // has to stay at index 5 of `menus`, where a test replaces it by position.
    return {{"version", 1},
            {"order", {"File", "Edit", "Curve", "Tools", "View"}},
            {"menus",
             {menu("File", {{item("New", "New"), item("Open", "Open…"), item("Save", "Save Snapshot")},
                            {item("TavrelApp", "Render in Tavrel")}}),
              menu("Edit", {{item("Cut", "Cut"), item("Copy", "Copy"), item("Paste", "Paste")}}),
              menu("Select", {{item("SelEdgeLoop", "Edge Loop")}}),
              menu("Curve", {{item("Point", "Point"), item("Circle", "Circle"), item("Angle", "Angle")},
                             {item("Revolve", "Revolve"), item("Extrude", "Extrude")}}),
              menu("Tools", {{item("Primitive", "Box Primitive"), item("Wall", "Wall"), item("Underlay", "Underlay")}}),
              menu("View", {{item("ZoomExtents", "Zoom Extents"), item("Wireframe", "Wireframe")},
                            {item("Reset App", "Reset App")}})}},
            {"unplaced", {"Charybdis"}},
            {"settings", "Preferences"}};
}

class MenuGateTest : public quorvane::testing::LaunchedApp {
protected:
    // What the scripted page holds; its answers read and change it.
    Json model = pageModel();
    // Open is not listed, yet a faithful run reports no unknown command, because the bar's Open
    // does not count as a page command.
    V commandNames = {"New", "Save", "TavrelApp", "Cut", "Copy", "Paste", "SelEdgeLoop", "Point", "Circle", "Angle",
                      "Revolve", "Extrude", "Primitive", "Wall", "Underlay", "ZoomExtents", "Wireframe",
                      "Reset App", "Charybdis", "Preferences"};
    Json active = nullptr;
    // Circle adds one object and opening a text that is not empty sets the count to 3. Opening the
    // empty text leaves the count alone, so a circle drawn before it is still there.
    int objects = 0;
    int selected = 0;
    bool zoomKeepsTool = true;
    bool zoomThrows = false;
    std::set<std::string> unrendered;  // top-level menus the desktop renders empty
    std::string status = "Ready";
    // What a help search finds for each word. The three aliases lead to one command each, while
    // "Revolve" finds two.
    std::map<std::string, V> helpIndex = {{"Lathe", {"Revolve"}},
                                          {"Maelstrom", {"Charybdis"}},
                                          {"ExtrudeCrv", {"Extrude"}},
                                          {"Revolve", {"Revolve", "Extrude"}}};
    std::vector<std::string> opened;  // texts the page was asked to open
    std::vector<std::string> failing;  // keys of page calls that throw
    bool pageBoots = true;

    // The errors go in ahead of the ordinary answers for the same keys; a test that fills
    // `failing` relies on the error being what the gate gets. With pageBoots false the ordinary
    // answers are left out, so the page has no host to report.
    void scriptPage() {
        for (const auto& key : failing) web().answerError(key, "TypeError: not a function");
        if (!pageBoots) return;
        web().answerValue("quorvaneHost.version", 1);
        // Reads the model when asked, not when registered, as the other answers with a function do
        // for their state. The values given through answerValue are fixed from the start.
        web().answer("quorvaneHost.menuModel()", [this](const Json&) { return ScriptResult{model, std::nullopt}; });
        web().answerValue("quorvaneHost.state()", Json::object());
        web().answerValue("quorvaneHost.typing()", false);
        web().answer("__quorvaneCommandNames", [this](const Json&) { return ScriptResult{Json(commandNames), std::nullopt}; });
        web().answer("activeCommandName", [this](const Json&) {
            return ScriptResult{Json{{"active", active}, {"display", "shaded"}, {"status", status}}, std::nullopt};
        });
        web().answer("quorvaneHost.run(name)", [this](const Json& args) {
            std::string name = args.value("name", "");
            // Returns before the status or the active tool changes, so a zoom that throws leaves
            // Circle active and the status at "Circle done".
            if (name == "ZoomExtents" && zoomThrows) return ScriptResult{std::nullopt, std::string("TypeError: zoom")};
            // The comma puts both changes under the condition: the tool becomes active and one
            // object is drawn.
            if (name == "Circle") active = name, ++objects;
            if (name == "ZoomExtents" && !zoomKeepsTool) active = nullptr;
            status = name + " done";
            return ScriptResult{Json(status), std::nullopt};
        });
        web().answer("quorvaneHost.findWords", [this](const Json& args) {
            // Starts as an array so that a word without matches answers with an empty list and not
            // null.
            Json records = Json::array();
            for (const auto& name : helpIndex[args.value("q", "")]) records.push_back({{"name", name}, {"line", name + " help"}});
            return ScriptResult{records, std::nullopt};
        });
        web().answerValue("quorvaneHost.ring", "shown");
        web().answerValue("toolBtn[data-command", Json{{"shown", true}, {"status", "Here is Revolve"}});
        web().answer("__quorvaneOpenQuorvaneText", [this](const Json& args) {
            std::string t = args.value("t", "");
            // Empty texts are recorded too, so tests can tell "opened a blank document" from
            // "opened nothing".
            opened.push_back(t);
            if (!t.empty()) objects = 3;
            return ScriptResult{Json(objects), std::nullopt};
        });
        web().answerValue("promptInput", true);
        web().answer("quorvaneHost.selectAll()", [this](const Json&) {
            // Selecting copies the current object count, so the gate's selectAll figure shows
            // whether the page really held the objects it reported.
            selected = objects;
            return ScriptResult{};
        });
        web().answer("quorvaneHost.deselect()", [this](const Json&) {
            selected = 0;
            return ScriptResult{};
        });
        web().answer("selectedIds.length", [this](const Json&) { return ScriptResult{Json(selected), std::nullopt}; });
    }

    // A menu gate run from launch to its end (or to `seconds` of page time).
    Json run(std::vector<std::string> extra = {}, double seconds = 30) {
        std::vector<std::string> args = {"--gate", "menus", "--log", folder + "/result.json"};
        args.insert(args.end(), extra.begin(), extra.end());
        // This hook adds no answers when the web view is made; scriptPage supplies them once
        // launch has returned.
        fake.app.onWebView = [](fakes::FakeWebView&) {};
        launch(args);
        // The menus to leave empty and the page's answers must both be in place before navigation
        // finishes and the clock moves, since the bar is built and read from then on.
        window().emptyMenus = unrendered;
        scriptPage();
        app->didFinishNavigation();
        fake.dispatch.advance(seconds);
        // This is the record held in memory. Tests compare it with written() to see that the file
        // says the same.
        return app->report().values();
    }
    Json written() {
        std::ifstream in(folder + "/result.json");
        std::stringstream text;
        text << in.rdbuf();
        // Parsing throws on a missing or broken file, which gtest reports as a failure of the
        // test.
        return Json::parse(text.str());
    }
    // The record's menu half for a model, over the bar the application builds from it.
    Json checks(const Json& value, bool renderer = false, std::optional<V> names = V{}) {
        launch();
        // Fixes the answer per case, so the result does not depend on which applications the fake
        // desktop lists.
        app->menus().rendererInstalled = [renderer] { return renderer; };
        auto decoded = HostMenuModel::decode(value);
        // A fatal assertion cannot be used in a function that returns a value, so callers must
        // pass a model that decodes.
        EXPECT_TRUE(decoded) << value.dump();
        MenuItem bar = app->menus().build(*decoded);
        // An empty list is filled with the bar's own commands, as if the page knew exactly those,
        // and unknownItems then comes out empty. No list at all is passed on unchanged and means
        // that the page call failed.
        if (names && names->empty()) {
            names = V{};
            for (const auto& [name, count] : MenuGate::commandTable(bar).counts) names->push_back(name);
        }
        auto label = [this](const MenuItem& item) { return window().gateKeyLabel(item); };
        return MenuGate::checkRecord(*decoded, bar, window().render(bar), label, renderer, names);
    }
};

TEST_F(MenuGateTest, AFaithfulPageGivesACleanRecordAndTheRunEnds) {
    Json report = run();
    ASSERT_TRUE(report.contains("result")) << report.dump(2);
    const Json& r = report["result"];
    // The six menus hold 19 items and the settings command makes 20. Open and TavrelApp are among
    // them although the bar does not count them, and neither is reported missing.
    EXPECT_EQ(r["offered"], 20);  // the unplaced Charybdis is not placed
    EXPECT_EQ(r["missing"], Json::array());
    EXPECT_EQ(r["duplicated"], Json::array());
    EXPECT_EQ(r["unplaced"], Json({"Charybdis"}));
    // Select is absent because it is nested under Edit; the application adds its own menu in front
    // and Window and Help at the end.
    EXPECT_EQ(r["menus"], Json({"Quorvane", "File", "Edit", "Curve", "Tools", "View", "Window", "Help"}));
    // These add up to 19. File has New and Save, Edit gains Edge Loop from Select, and Tools gains
    // the unplaced Charybdis.
    EXPECT_EQ(r["perMenu"], (Json{{"Quorvane", 1}, {"File", 2}, {"Edit", 4}, {"Curve", 5}, {"Tools", 4}, {"View", 3}}));
    EXPECT_EQ(r["helpMenuIsAppHelp"], true);
    EXPECT_EQ(r["sample"]["Circle"], "Curve ▸ Circle");
    EXPECT_EQ(r["sample"]["Preferences"], "Quorvane ▸ Settings…");
    EXPECT_EQ(r["sample"]["Primitive"], "Tools ▸ Box Primitive");
    EXPECT_EQ(r["sample"]["Save"], "File ▸ Save Snapshot");
    EXPECT_EQ(r["sample"].size(), 11u);
    EXPECT_EQ(r["unknownItems"], Json::array());
    EXPECT_EQ(r["renderedMismatch"], Json::array());

    // Fatal because indexing a const Json array past its end is undefined.
    ASSERT_EQ(r["exercise"].size(), 2u);
    EXPECT_EQ(r["exercise"][0], (Json{{"cmd", "Circle"}, {"ok", true},
                                      {"before", {{"active", nullptr}, {"display", "shaded"}, {"status", "Ready"}}},
                                      {"after", {{"active", "Circle"}, {"display", "shaded"}, {"status", "Circle done"}}}}));
    // Nothing may touch the page between the two steps, so the second starts from the state in
    // which the first ended.
    EXPECT_EQ(r["exercise"][1]["before"], r["exercise"][0]["after"]);
    EXPECT_EQ(r["exercise"][1]["ok"], true);
    // Chosen through the bar's items, which ran the page's commands.
    EXPECT_EQ(web().callsContaining("quorvaneHost.run(name)"), 2u);

    // Lathe, Maelstrom and ExtrudeCrv each find their command in helpIndex, so no alias is listed
    // as a miss.
    EXPECT_EQ(r["helpAliasMiss"], Json::array());
    // The menu item titled "Revolve" already shows it, so Help does not list it again.
    EXPECT_EQ(r["helpRepeatsTitle"], false);
    EXPECT_EQ(r["helpTitles"], Json({"Revolve — Curve ▸ Revolve: Revolve help", "SelEdgeLoop — Edit ▸ Select ▸ Edge Loop",
                                     "Preferences — Quorvane ▸ Settings…"}));
    EXPECT_EQ(r["showMeButton"], (Json{{"result", "shown"}, {"shown", true}, {"status", "Here is Revolve"}}));
    // Without a document the blank one holds the circle the exercise drew.
    EXPECT_EQ(r["edit"], (Json{{"objects", 1}, {"selectAll", 1}, {"deselect", 0}}));
    // Without --data the gate still opens a document once, with empty text.
    EXPECT_EQ(opened, V{""});

    EXPECT_TRUE(app->gateFinished());
    EXPECT_TRUE(fake.app.terminated);
    EXPECT_FALSE(report.contains("timedOut"));
    EXPECT_EQ(written()["result"], r);
    EXPECT_EQ(lines("errors"), V{});
}

TEST_F(MenuGateTest, TheDataFileIsTheDocumentTheEditChecksOpen) {
    std::ofstream(folder + "/house.quorvane") << R"({"document":{"objects":[1,2,3]}})";
    Json r = run({"--data", folder + "/house.quorvane"})["result"];
    EXPECT_EQ(opened, V{R"({"document":{"objects":[1,2,3]}})"});
    // The opened document replaces the circle's count of 1 with 3, so a 1 here would mean that the
    // file never reached the page.
    EXPECT_EQ(r["edit"], (Json{{"objects", 3}, {"selectAll", 3}, {"deselect", 0}}));
}

TEST_F(MenuGateTest, DataThatIsNotUtf8OrNotThereOpensNothing) {
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    std::ofstream(folder + "/bad.quorvane") << std::string("{\"x\":\"\xff\xfe\"}");
    for (const std::string& path : {folder + "/bad.quorvane", folder + "/absent.quorvane"}) {
        opened.clear();
        Json r = run({"--data", path})["result"];
        EXPECT_EQ(opened, V{""}) << path;
        EXPECT_EQ(r["edit"]["objects"], 1) << path;
        app.reset();
        // The page's state outlives the application. Without this the second run would draw
        // another circle and report 2 objects, and Circle would be active before it was chosen.
        objects = 0;
        active = nullptr;
    }
}

TEST_F(MenuGateTest, MenusThatNeverBuildEndTheRunWithoutAResult) {
    struct Case {
        const char* name;
        bool boots;
        Json model;
    } cases[] = {
        {"page without a host", false, pageModel()},
        {"model without a Curve menu", true, {{"version", 1}, {"order", {"Tools"}},
                                              {"menus", {menu("Tools", {{item("Wall", "Wall")}})}}, {"unplaced", Json::array()}}},
    };
    for (const auto& c : cases) {
        pageBoots = c.boots;
        model = c.model;
        // Stops just short of the gate's wait for the menus; the further second below takes the
        // clock to 20.9 and past it.
        Json report = run({}, 19.9);
        EXPECT_FALSE(app->gateFinished()) << c.name << ": still waiting after about 20 seconds";
        fake.dispatch.advance(1.0);
        // Read again, because the report returned by run() dates from before the gate gave up.
        report = app->report().values();
        EXPECT_EQ(lines("errors"), V{"menus never built"}) << c.name;
        EXPECT_FALSE(report.contains("result")) << c.name;
        EXPECT_TRUE(app->gateFinished()) << c.name;
        EXPECT_FALSE(written().contains("result")) << c.name;
        EXPECT_EQ(written()["errors"], Json({"menus never built"})) << c.name;
        app.reset();
    }
}

TEST_F(MenuGateTest, TheBarsCommandsAreCheckedAgainstTheModelAndThePage) {
    // Each case names one key of the record and the value expected there. In the first, Mesh holds
    // Weld but is not in `order`, so Weld is offered and reaches no menu. An empty expected list
    // is written Json::array(), as empty braces would make null.
    struct Case {
        const char* name;
        Json model;
        bool renderer;
        std::optional<V> pageNames;  // empty: every command of the bar; none: the page call failed
        const char* key;
        Json expected;
    } cases[] = {
        {"menu missing from order", {{"version", 1}, {"order", {"Curve"}},
                                     {"menus", {menu("Curve", {{item("Circle", "Circle")}}), menu("Mesh", {{item("Weld", "Weld")}})}},
                                     {"unplaced", Json::array()}},
         false, V{}, "missing", {"Weld"}},
        {"one command in two menus", {{"version", 1}, {"order", {"Curve", "Tools"}},
                                      {"menus", {menu("Curve", {{item("Circle", "Circle")}}), menu("Tools", {{item("Circle", "Circle")}})}},
                                      {"unplaced", Json::array()}},
         false, V{}, "duplicated", {"Circle"}},
        {"settings also in a page menu", {{"version", 1}, {"order", {"Tools"}},
                                          {"menus", {menu("Tools", {{item("Preferences", "Preferences")}})}},
                                          {"unplaced", Json::array()}, {"settings", "Preferences"}},
         false, V{}, "duplicated", {"Preferences"}},
        {"renderer absent: TavrelApp not missing", {{"version", 1}, {"order", {"Curve"}},
                                                    {"menus", {menu("File", {{item("Open", "Open…"), item("TavrelApp", "Render")}}),
                                                               menu("Curve", {{item("Circle", "Circle")}})}},
                                                    {"unplaced", Json::array()}},
         false, V{}, "missing", Json::array()},
        {"renderer present: TavrelApp carried", pageModel(), true, V{}, "perMenu",
         {{"Quorvane", 1}, {"File", 3}, {"Edit", 4}, {"Curve", 5}, {"Tools", 4}, {"View", 3}}},
        {"the page does not know a command", pageModel(), false,
         V{"New", "Save", "Cut", "Copy", "Paste", "SelEdgeLoop", "Point", "Circle", "Angle", "Revolve", "Extrude",
           "Primitive", "Wall", "Underlay", "ZoomExtents", "Wireframe", "Reset App", "Preferences"},
         "unknownItems", {"Charybdis"}},
        {"the page cannot list its commands", {{"version", 1}, {"order", {"Curve"}},
                                               {"menus", {menu("Curve", {{item("Circle", "Circle")}}), menu("Edit", {{item("Copy", "Copy")}})}},
                                               {"unplaced", Json::array()}},
         false, std::nullopt, "unknownItems", {"Circle", "Copy"}},
        {"a page Help menu is not the application's", {{"version", 1}, {"order", {"Curve", "Help"}},
                                                       {"menus", {menu("Curve", {{item("Circle", "Circle")}}), menu("Help", {{item("Tips", "Tips")}})}},
                                                       {"unplaced", Json::array()}},
         false, V{}, "helpMenuIsAppHelp", false},
        {"sample commands without an item", {{"version", 1}, {"order", {"Curve"}},
                                             {"menus", {menu("Curve", {{item("Circle", "Circle")}})}}, {"unplaced", Json::array()}},
         false, V{}, "sample",
         {{"Circle", "Curve ▸ Circle"}, {"Angle", "—"}, {"Point", "—"}, {"Primitive", "—"}, {"Wall", "—"}, {"Underlay", "—"},
          {"Wireframe", "—"}, {"Preferences", "—"}, {"ZoomExtents", "—"}, {"Reset App", "—"}, {"Save", "—"}}},
    };
    for (const auto& c : cases) {
        Json record = checks(c.model, c.renderer, c.pageNames);
        // The record is not const, so a key it lacks reads as null and shows as a mismatch with
        // the whole record printed.
        EXPECT_EQ(record[c.key], c.expected) << c.name << ": " << record.dump();
        app.reset();
    }
}

TEST_F(MenuGateTest, TheOfferedCountIsOfDistinctPlacedNames) {
    Json value = {{"version", 1}, {"order", {"Curve", "Tools"}},
                  {"menus", {menu("Curve", {{item("Circle", "Circle"), item("Arc", "Arc")}, {item("Circle", "Circle again")}}),
                             menu("Tools", {{item("Arc", "Arc")}})}},
                  {"unplaced", {"Smooth"}}, {"settings", "Circle"}};
    // Circle occurs twice in Curve and again as the settings command, Arc in two menus, and Smooth
    // is only unplaced. That leaves two distinct names.
    EXPECT_EQ(checks(value)["offered"], 2);
}

TEST_F(MenuGateTest, AlternatesAreNeitherCountedNorChosen) {
    launch();
    MenuItem bar;
    MenuItem holder;
    holder.title = "Curve";
    holder.hasSubmenu = true;
    MenuItem alt;
    alt.title = "Circle (alt)";
    alt.alternate = true;
    alt.payload = "Circle";
    MenuItem nested;
    nested.title = "More";
    nested.hasSubmenu = true;
    MenuItem deep;
    deep.title = "Circle deep";
    deep.payload = "Circle";
    // The tree is filled from the inside out, since a braced list copies its items: a change to
    // `deep` after this line would not reach the bar.
    nested.submenu = {deep};
    MenuItem plain;
    plain.title = "Circle";
    plain.payload = "Circle";
    // The alternate comes first, so a search that failed to skip it would return it in place of
    // the plain item.
    holder.submenu = {alt, plain, nested};
    bar.submenu = {holder};

    auto table = MenuGate::commandTable(bar);
    // The plain item and the nested one make 2; counting the alternate would give 3.
    EXPECT_EQ(table.counts["Circle"], 2);
    // The walk goes in menu order and a later item replaces the path of an earlier one, whereas
    // findItem below returns the first match.
    EXPECT_EQ(table.paths["Circle"], "Curve ▸ More ▸ Circle deep");
    const MenuItem* found = MenuGate::findItem(bar, "Circle");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Circle");
    EXPECT_EQ(MenuGate::findItem(bar, "Arc"), nullptr);
}

TEST_F(MenuGateTest, ZoomExtentsPassesOnlyWhileTheCircleToolStaysActive) {
    zoomKeepsTool = false;
    Json steps = run()["result"]["exercise"];
    EXPECT_EQ(steps[0]["ok"], true);
    // The zoom itself succeeds here; its step fails because the page no longer has an active tool
    // afterwards.
    EXPECT_EQ(steps[1]["ok"], false);
    EXPECT_EQ(steps[1]["after"]["active"], nullptr);
}

TEST_F(MenuGateTest, AZoomExtentsThatThrowsFailsItsStepThoughCircleStaysActive) {
    zoomThrows = true;
    Json steps = run()["result"]["exercise"];
    EXPECT_EQ(steps[0]["ok"], true);
    EXPECT_EQ(steps[1]["ok"], false);
    // The active tool alone would let this step pass, so the error the command threw has to count
    // as well.
    EXPECT_EQ(steps[1]["after"]["active"], "Circle");
    EXPECT_EQ(steps[1]["why"], "no effect");
}

// The desktop lost a menu: the model built it and the tree holds it, but the user finds nothing
// under its title. The gate counts what is rendered, so it fails.
TEST_F(MenuGateTest, AMenuTheDesktopDidNotRenderFailsTheGate) {
    unrendered = {"Curve"};
    Json r = run()["result"];
    ASSERT_TRUE(r.is_object());
    // The five commands of Curve in alphabetical order, while renderedMismatch below lists them in
    // menu order.
    EXPECT_EQ(r["missing"], Json({"Angle", "Circle", "Extrude", "Point", "Revolve"}));
    EXPECT_EQ(r["sample"]["Circle"], "—");
    EXPECT_EQ(r["renderedMismatch"], Json({"Curve ▸ Point: not shown", "Curve ▸ Circle: not shown", "Curve ▸ Angle: not shown",
                                          "Curve ▸ Revolve: not shown", "Curve ▸ Extrude: not shown"}));
    // The comparison is exact: a step without an item has no before or after, since the page is
    // not asked about it.
    EXPECT_EQ(r["exercise"][0], (Json{{"cmd", "Circle"}, {"ok", false}, {"why", "no item"}}));
    EXPECT_EQ(web().callsContaining("quorvaneHost.run(name)"), 1u);  // Zoom Extents only
}

TEST_F(MenuGateTest, RenderedTitlesAndKeysAreComparedWithTheTree) {
    launch();
    auto decoded = HostMenuModel::decode(pageModel());
    ASSERT_TRUE(decoded);
    MenuItem bar = app->menus().build(*decoded);
    Json rendered = window().render(bar);
    auto label = [this](const MenuItem& item) { return window().gateKeyLabel(item); };
    // The untouched rendering must match first, so that the differences found below come from the
    // edits made here.
    EXPECT_TRUE(renderedbar::mismatches(bar, rendered, label).empty());
    // File ▸ Save As… shown without its key, Edit ▸ Undo retitled, Window not rendered as a menu.
    for (auto& menu : rendered) {
        for (auto& entry : menu["items"]) {
            // Entries that are not objects have no title or key to change.
            if (!entry.is_object()) continue;
            if (entry["title"] == "Save As…") entry.erase("key");
            if (entry["title"] == "Undo") entry["title"] = "Undo Typing";
        }
        // Comes after the loop because menu["items"] on a Json that is not const would put the
        // erased key back as null.
        if (menu["title"] == "Window") menu.erase("items");
    }
    // A lost key is told apart from a lost item: Save As… is still found by its title, while the
    // retitled Undo is no longer found at all.
    EXPECT_EQ(renderedbar::mismatches(bar, rendered, label),
              V({"File ▸ Save As…: key none, not Shift+Ctrl+S", "Edit ▸ Undo: not shown", "Window: no menu"}));
    EXPECT_EQ(renderedbar::pathOf(rendered, "Circle"), "Curve ▸ Circle");
    EXPECT_EQ(renderedbar::pathOf(rendered, "Weld"), std::nullopt);
}

TEST_F(MenuGateTest, ACommandWithoutAnItemIsRecordedWithoutRunningIt) {
    // Index 5 is View; the new one keeps Wireframe and drops ZoomExtents.
    model["menus"][5] = menu("View", {{item("Wireframe", "Wireframe")}});
    Json steps = run()["result"]["exercise"];
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1], (Json{{"cmd", "ZoomExtents"}, {"ok", false}, {"why", "no item"}}));
    EXPECT_EQ(web().callsContaining("quorvaneHost.run(name)"), 1u);
}

TEST_F(MenuGateTest, HelpAliasMissesNameQueryAndCommand) {
    // Maelstrom now finds the wrong command and ExtrudeCrv finds none. Both count as misses, while
    // Lathe still leads to Revolve and stays off the list.
    helpIndex["Maelstrom"] = {"Smooth"};
    helpIndex["ExtrudeCrv"] = {};
    Json r = run()["result"];
    EXPECT_EQ(r["helpAliasMiss"], Json({"Maelstrom→Charybdis", "ExtrudeCrv→Extrude"}));
}

TEST_F(MenuGateTest, FailingPageCallsGiveTheirFallbacksAndTheGateGoesOn) {
    failing = {"activeCommandName", "__quorvaneCommandNames", "quorvaneHost.ring", "toolBtn[data-command",
               "__quorvaneOpenQuorvaneText", "selectedIds.length"};
    Json r = run()["result"];
    ASSERT_TRUE(r.is_object());
    // A state that cannot be read is recorded as an empty object, which gives the Circle step
    // nothing to pass on.
    EXPECT_EQ(r["exercise"][0]["before"], Json::object());
    EXPECT_EQ(r["exercise"][0]["after"], Json::object());
    EXPECT_EQ(r["exercise"][0]["ok"], false);
    // Nothing the page could confirm: every command of the bar is unknown to it.
    EXPECT_EQ(r["unknownItems"].size(), 19u);
    EXPECT_EQ(r["showMeButton"], (Json{{"result", "error"}}));
    // A selection count that could not be read is -1, so it cannot be mistaken for an empty
    // selection; a failed open counts as 0 objects.
    EXPECT_EQ(r["edit"], (Json{{"objects", 0}, {"selectAll", -1}, {"deselect", -1}}));
    EXPECT_TRUE(app->gateFinished());
}

TEST_F(MenuGateTest, ATimeLimitBeforeTheEndLeavesNoResult) {
    // The clock runs to 10 seconds but the limit falls at 2, before the gate is through its
    // checks.
    Json report = run({"--auto", "2"}, 10);
    EXPECT_EQ(report["timedOut"], true);
    // A run cut short leaves no partial result, neither in memory nor in the file.
    EXPECT_FALSE(report.contains("result"));
    EXPECT_FALSE(written().contains("result"));
}

}  // namespace
