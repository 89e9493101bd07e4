/*
 * Drives the command menus against a fake page: fetching its menu model, rebuilding the bar,
 * tracking checked items and sending chosen items to their handlers. Most tests set the fake
 * page's answers, act through the application or the menus object, then look at the scripts sent
 * and the count of installed bars. That count starts at 1 for the launch bar, so 2 means the
 * page's first model has been built. The editing items first ask the page whether a text field has
 * the focus, and the answer decides between a web view command and a page call.
 */
#include "MenusFixture.h"

using namespace quorvane;
using namespace quorvane::menustest;

namespace {

// These are parts of the scripts and not whole ones: the typing question, for one, is sent with
// "return " in front of it.
const char* const kModel = "quorvaneHost.menuModel()";
const char* const kState = "quorvaneHost.state()";
const char* const kTyping = "quorvaneHost.typing()";

class Commands : public MenusTest {
protected:
    Json curve(const std::string& label = "Circle") {
        return model({menu("Curve", {{item("Circle", label)}})}, {"Curve"});
    }
    // The page's model, changed by the test between fetches.
    Json pageModel = curve();
    // The answer reads `pageModel` at the time of the call, so a test changes what the next fetch
    // returns by assigning to it, without registering again.
    void servePage() {
        web().answer(kModel, [this](const Json&) { return ScriptResult{pageModel, std::nullopt}; });
    }
    std::vector<std::string> scriptsSent() {
        std::vector<std::string> out;
        for (const auto& c : web().calls) out.push_back(c.body);
        return out;
    }
};

// The first finished navigation asks for the version, then fetches the model and installs the
// second bar. The second navigation skips the version question, and installs a third bar because
// the label changed.
TEST_F(Commands, TheHandshakeReplacesTheLaunchBarWithThePagesMenus) {
    web().answerValue("quorvaneHost.version", 1);
    servePage();
    app->didFinishNavigation();
    EXPECT_TRUE(app->menusStarted);
    EXPECT_EQ(window().menuBarsInstalled, 2);
    EXPECT_TRUE(child(window().bar, "Curve"));
    ASSERT_TRUE(menus().model);
    EXPECT_EQ(menus().modelKey, HostMenuModel::modelKey(pageModel));
    // A later load of a started page only refreshes the model.
    pageModel = curve("Circle…");
    app->didFinishNavigation();
    EXPECT_EQ(window().menuBarsInstalled, 3);
    EXPECT_EQ(web().callsContaining("quorvaneHost.version"), 1u);
}

// The unchanged model leaves the count at 2, one launch bar and one build, yet the second caller
// still gets its callback.
TEST_F(Commands, TheSameModelTwiceBuildsNothing) {
    servePage();
    int doneCalls = 0;
    menus().refreshModel([&] { ++doneCalls; });
    // The same value with its keys written in another order.
    pageModel = Json::parse(curve().dump());
    menus().refreshModel([&] { ++doneCalls; });
    EXPECT_EQ(doneCalls, 2);
    EXPECT_EQ(window().menuBarsInstalled, 2);
}

// A refresh during tracking reports done at once but leaves the bar alone and sets
// `rebuildWaiting`. The key must stay that of the bar on show; were it moved to the new model, the
// rebuild at the end would look unnecessary.
TEST_F(Commands, AChangeWhileAMenuIsOpenWaitsForTheEndOfTracking) {
    servePage();
    menus().refreshModel();
    ASSERT_EQ(window().menuBarsInstalled, 2);
    std::string firstKey = menus().modelKey;

    app->menuTracking(true);
    pageModel = curve("Circle (centre, radius)");
    bool done = false;
    menus().refreshModel([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(window().menuBarsInstalled, 2);
    EXPECT_TRUE(menus().rebuildWaiting);
    EXPECT_EQ(menus().modelKey, firstKey);

    app->menuTracking(false);
    EXPECT_FALSE(menus().rebuildWaiting);
    EXPECT_EQ(window().menuBarsInstalled, 3);
    EXPECT_EQ(child(window().bar, "Curve")->submenu[0].title, "Circle (centre, radius)");
}

// The end of tracking fetches the model afresh instead of using the one seen meanwhile. That makes
// three fetches, two refreshes and one at the end, and the last returns the original, whose key
// matches the bar on show.
TEST_F(Commands, TrackingThatEndsAfterThePageChangedBackRebuildsNothing) {
    servePage();
    menus().refreshModel();
    Json original = pageModel;
    app->menuTracking(true);
    pageModel = curve("Other");
    menus().refreshModel();
    pageModel = original;
    app->menuTracking(false);
    EXPECT_EQ(window().menuBarsInstalled, 2);
    EXPECT_EQ(web().callsContaining(kModel), 3u);
}

// The callback still runs when there is no model, so a caller waiting for the refresh is not left
// hanging.
TEST_F(Commands, APageWithoutAModelLeavesTheLaunchBar) {
    web().answerValue(kModel, nullptr);
    bool done = false;
    menus().refreshModel([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(window().menuBarsInstalled, 1);
    EXPECT_FALSE(menus().model);
    // A model that does not decode changes nothing either.
    web().answers.clear();
    web().answerValue(kModel, Json{{"version", 1.5}, {"order", Json::array()}, {"menus", Json::array()},
                                   {"unplaced", Json::array()}});
    menus().refreshModel();
    EXPECT_EQ(window().menuBarsInstalled, 1);
    EXPECT_TRUE(menus().modelKey.empty());
}

// Opening a menu asks for the state only if the menu has the command menus as its delegate. The
// checked map from the answer is then replaced, or left alone, by the records passed to
// pageState().
TEST_F(Commands, AMenuOpeningFetchesTheStateAndTheRecordReplacesTheCheckedMapItCarries) {
    web().answerValue(kState, Json{{"enabled", {{"Circle", true}}}, {"checked", {{"Grid", true}, {"Snap", false}}}});
    // The launch bar's menus have no delegate; the page's menus have the command menus.
    app->menuWillOpen(*child(window().bar, "Edit"));
    EXPECT_EQ(web().callsContaining(kState), 0u);
    MenuItem pageMenu = menus().menu("Curve", {});
    app->menuWillOpen(pageMenu);
    EXPECT_EQ(web().callsContaining(kState), 1u);
    EXPECT_EQ(menus().checked, (std::map<std::string, bool>{{"Grid", true}, {"Snap", false}}));

    menus().pageState(Json{{"enabled", {{"Loft", false}}}});
    EXPECT_EQ(menus().checked.size(), 2u) << "a record without checked leaves them";
    // One value that is not a boolean makes the whole checked map unusable, so the earlier two
    // entries stay.
    menus().pageState(Json{{"checked", {{"Grid", "yes"}}}});
    EXPECT_EQ(menus().checked.size(), 2u);
    // An empty map is a valid one, unlike a missing one, and clears all the marks.
    menus().pageState(Json{{"checked", Json::object()}});
    EXPECT_TRUE(menus().checked.empty());
}

// A string answer is passed on as it is, any other value or none becomes "?", and a thrown error
// becomes the plain word "error" without its message.
TEST_F(Commands, RunAnswersWithTheTextOrWithWhatWentWrong) {
    struct Case {
        const char* name;
        ScriptResult page;
        std::string expected;
    } cases[] = {
        {"text", {Json("ran Circle"), std::nullopt}, "ran Circle"},
        {"number", {Json(3), std::nullopt}, "?"},
        {"undefined", {std::nullopt, std::nullopt}, "?"},
        {"throws", {std::nullopt, std::string("TypeError: nope")}, "error"},
    };
    for (const auto& c : cases) {
        // Removes the previous round's answer, so that this case's result is the one the script
        // gets.
        web().answers.clear();
        web().answer("quorvaneHost.run(name)", [&](const Json&) { return c.page; });
        // Left empty until the callback runs, which tells a callback that never came from one with
        // an empty text.
        std::optional<std::string> got;
        menus().run("Circle", [&](std::string answer) { got = answer; });
        EXPECT_EQ(got, c.expected) << c.name;
    }
    // The command name travels as an argument and is not written into the script, so it needs no
    // quoting.
    EXPECT_EQ(web().calls.back().args, (Json{{"name", "Circle"}}));
}

// Takes the item from the installed bar and goes through the application, so the item's target,
// action and payload are tested together with the script they lead to.
TEST_F(Commands, ChoosingACommandItemRunsItsCommand) {
    servePage();
    menus().refreshModel();
    web().answerValue("quorvaneHost.run(name)", "ok");
    app->menuItemChosen(child(window().bar, "Curve")->submenu[0]);
    ASSERT_EQ(web().calls.back().body, "return quorvaneHost.run(name)");
    EXPECT_EQ(web().calls.back().args, (Json{{"name", "Circle"}}));
}

// One menu action with the page's answer to the typing question. Just one of `nativeCommand` and
// `pageScript` is filled in, the other being "" to say that path must not be taken.
struct EditCase {
    const char* name;
    std::string action;
    std::string clip;              // payload of a clipboard item
    ScriptResult typing;
    std::string nativeCommand;     // the web view's editing command, or ""
    std::string pageScript;        // the page call instead, or ""
};

// A failing case is named, not dumped as bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class Editing : public Commands, public ::testing::WithParamInterface<EditCase> {};

// With a field focused, the web view gets the editing command and the typing question stays the
// last script sent. Otherwise no editing command is given and the last script is the page's own
// call.
TEST_P(Editing, GoesToTheFocusedFieldOrToThePage) {
    const auto& c = GetParam();
    web().answer(kTyping, [&](const Json&) { return c.typing; });
    MenuItem sender;
    sender.action = c.action;
    sender.target = "menus";
    // Undo, redo, select all and delete carry no payload; the clipboard items need theirs to know
    // which command is meant.
    if (!c.clip.empty()) sender.payload = c.clip;
    app->menuItemChosen(sender);
    if (c.nativeCommand.empty()) EXPECT_TRUE(web().editingCommands.empty()) << c.name;
    else EXPECT_EQ(web().editingCommands, std::vector<std::string>{c.nativeCommand}) << c.name;
    std::string last = web().calls.empty() ? "" : web().calls.back().body;
    if (c.pageScript.empty()) EXPECT_EQ(last, "return quorvaneHost.typing()") << c.name;
    else EXPECT_EQ(last, c.pageScript) << c.name;
}

// Only a boolean true counts as typing. An exception and the string "true" are both treated like
// false, so the command goes to the page.
const ScriptResult kTypingTrue{Json(true), std::nullopt}, kTypingFalse{Json(false), std::nullopt},
    kTypingThrows{std::nullopt, std::string("ReferenceError")}, kTypingOdd{Json("true"), std::nullopt};

// The case names become part of the test names, so they must differ from one another and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandMenus, Editing,
    ::testing::Values(EditCase{"undoTyping", "undoItem:", "", kTypingTrue, "Undo", ""},
                      EditCase{"undoPage", "undoItem:", "", kTypingFalse, "", "quorvaneHost.undo()"},
                      EditCase{"undoThrows", "undoItem:", "", kTypingThrows, "", "quorvaneHost.undo()"},
                      EditCase{"undoNotABoolean", "undoItem:", "", kTypingOdd, "", "quorvaneHost.undo()"},
                      EditCase{"redoTyping", "redoItem:", "", kTypingTrue, "Redo", ""},
                      EditCase{"redoPage", "redoItem:", "", kTypingFalse, "", "quorvaneHost.redo()"},
                      EditCase{"selectAllTyping", "selectAllItem:", "", kTypingTrue, "SelectAll", ""},
                      EditCase{"selectAllPage", "selectAllItem:", "", kTypingFalse, "", "quorvaneHost.selectAll()"},
                      EditCase{"deleteTyping", "deleteItem:", "", kTypingTrue, "Delete", ""},
                      EditCase{"deletePage", "deleteItem:", "", kTypingThrows, "", "quorvaneHost.deleteSelected()"},
                      EditCase{"cutTyping", "clipboardItem:", "Cut", kTypingTrue, "Cut", ""},
                      EditCase{"cutPage", "clipboardItem:", "Cut", kTypingFalse, "", "return quorvaneHost.run(name)"},
                      EditCase{"copyTyping", "clipboardItem:", "Copy", kTypingTrue, "Copy", ""},
                      EditCase{"pasteTyping", "clipboardItem:", "Paste", kTypingTrue, "Paste", ""},
                      EditCase{"pastePage", "clipboardItem:", "Paste", kTypingFalse, "", "return quorvaneHost.run(name)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Deselecting concerns the page's objects and not a text field, so the typing question is not even
// asked.
TEST_F(Commands, DeselectAllCallsThePageEvenWhileTyping) {
    web().answerValue(kTyping, true);
    menus().deselectItem();
    EXPECT_EQ(web().callsContaining(kTyping), 0u);
    EXPECT_EQ(web().calls.back().body, "quorvaneHost.deselect()");
}

// Without a payload there is no command to choose, and the item stops before asking the page
// anything.
TEST_F(Commands, AClipboardItemWithoutANameDoesNothing) {
    MenuItem sender;
    menus().clipboardItem(sender);
    EXPECT_TRUE(web().calls.empty());
}

TEST_F(Commands, TheClipboardCommandRunsByItsName) {
    web().answerValue(kTyping, false);
    MenuItem sender;
    sender.payload = "Paste";
    menus().clipboardItem(sender);
    EXPECT_EQ(web().calls.back().args, (Json{{"name", "Paste"}}));
}

// These items carry no target, unlike those built for the page, and are told apart by the action
// alone. Hiding has the same effect as minimizing here, so the two choices bring `minimized` to 2.
TEST_F(Commands, TheDesktopsOwnActionsReachTheWindowAndTheApplication) {
    auto choose = [&](const std::string& action) {
        MenuItem m;
        m.action = action;
        app->menuItemChosen(m);
    };
    choose("performMiniaturize:");
    choose("hide:");
    choose("performZoom:");
    choose("toggleFullScreen:");
    choose("hideOtherApplications:");
    EXPECT_EQ(window().minimized, 2);
    EXPECT_EQ(window().zoomed, 1);
    EXPECT_EQ(window().fullScreenToggles, 1);
    choose("copy:");
    EXPECT_EQ(web().editingCommands, std::vector<std::string>{"Copy"});
    choose("orderFrontStandardAboutPanel:");
    EXPECT_EQ(fake.app.aboutsShown.size(), 1u);
    // Closing the window must not end the application by itself, which is why this comes before
    // "terminate:" and is checked separately.
    choose("performClose:");
    EXPECT_TRUE(window().closed);
    EXPECT_FALSE(fake.app.terminated);
    choose("terminate:");
    EXPECT_TRUE(fake.app.terminated);
    EXPECT_FALSE(fake.app.forced);
}

TEST_F(Commands, OpenHelpAsksThePage) {
    MenuItem m;
    m.action = "openHelp:";
    m.target = "menus";
    app->menuItemChosen(m);
    EXPECT_EQ(web().calls.back().body, "return quorvaneHost.openHelp()");
}

}  // namespace

namespace {

// The bar is built directly and never installed; its items are then chosen through the
// application, which hands them to the document controller by their target.
TEST_F(Commands, TheDocumentItemsReachTheDocumentController) {
    MenuItem bar = menus().build(decoded(model({menu("File", {{item("New", "New"), item("Save", "Save")}})}, {"File"})));
    // The title is not enough to find an item: File holds a "Save" of the page as well, whose
    // target is "menus". A missing item fails the test but returns an empty one so that the rest
    // still runs.
    auto fileItem = [&](const std::string& title) {
        for (const auto& m : child(bar, "File")->submenu)
            if (m.title == title && m.target == "documents") return m;
        ADD_FAILURE() << title;
        return MenuItem{};
    };
    app->menuItemChosen(fileItem("Open…"));
    EXPECT_EQ(fake.dialogs.openPanels.size(), 1u);
    size_t before = web().calls.size();
    app->menuItemChosen(fileItem("Save"));
    // Saving begins by asking the page for its text, which shows that the controller was reached
    // and not the page's own Save command.
    EXPECT_GT(web().callsContaining("saveText"), 0u);
    EXPECT_GT(web().calls.size(), before);
    // Revert has no controller action yet: it shows nothing and asks nothing.
    before = web().calls.size();
    size_t sheets = fake.dialogs.sheets.size();
    app->menuItemChosen(fileItem("Revert to Saved"));
    EXPECT_EQ(web().calls.size(), before);
    EXPECT_EQ(fake.dialogs.sheets.size(), sheets);
}

}  // namespace
