/*
 * These tests drive the launched application through closing, quitting, reopening without the
 * session and dropping documents, with fakes in place of the window, page, dialogs and dispatcher.
 * A test sets what the page says about unsaved edits and which sheet buttons get pressed, makes
 * the request, runs the due work, then reads the outcome from the fakes. Close and quit share the
 * closeAnswered flag on the delegate, so several tests check it between the two requests.
 */
#include "documents/DocumentsFixture.h"
#include "gates/GateHooks.h"
#include "platform/Files.h"
#include "shell/ShellWebView.h"

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

class LifecycleTest : public DocumentsFixture {
protected:
    void start(bool gate = false) {
        // Set before the launch, so that whatever the launch keeps under the data folder lands in
        // the test's own folder.
        fake.env["XDG_DATA_HOME"] = folder + "/data";
        launch(gate);
        boot(4, "L1");
        // The answer reads pageEdited when the page is asked, so a test can change it after
        // start(). The saveText answer carries serial 4 and load L1, the same pair given to
        // boot().
        web->answer("i.edited", [this](const Json&) { return ScriptResult{Json(pageEdited), std::nullopt}; });
        web->answerValue("saveText", Json{{"text", "{}"}, {"serial", 4}, {"load", "L1"}});
        web->answerValue("openFile", "opened");
    }
    // What the window's close button does: ask, and close when told to.
    void closeButton() {
        app->windowShouldClose([this](bool close) {
            ++closeAnswers;
            if (close) window->close();
        });
        // Runs what the request left on the fake dispatcher, so a test can check the result on the
        // next line.
        fake.dispatch.runDue();
    }
    // Empty means that no answer had come once the due work ran. An expectation of false therefore
    // fails on a missing answer as well as on true.
    std::optional<bool> quit() {
        std::optional<bool> answer;
        app->applicationShouldTerminate([&answer](bool go) { answer = go; });
        fake.dispatch.runDue();
        return answer;
    }

    bool pageEdited = false;
    // Counts each call of the close callback, whether it was told true or false.
    int closeAnswers = 0;
};

}  // namespace

TEST_F(LifecycleTest, ClosingAnUneditedDocumentClosesAndQuitsAfterRememberingTheSession) {
    start();
    std::string file = path("Plan.quorvane");
    writeFile(file, "{}");
    // The file is made current with the serial and load the page booted with, so the session has a
    // saved document to record.
    docs->setCurrent(file, 4, std::string("L1"));
    closeButton();
    EXPECT_TRUE(window->closed);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_TRUE(app->closeAnswered);
    app->windowDidClose();
    EXPECT_TRUE(fake.app.terminated) << "the last window closed";
    // The close already settled the question, so this quit goes ahead without asking the page
    // again; the single i.edited call below shows it.
    EXPECT_EQ(quit(), true);
    auto record = fake.defaults.get("lastCleanDocument");
    ASSERT_TRUE(record);
    EXPECT_EQ(pathFromStored((*record)["path"].get<std::string>()), file);
    EXPECT_EQ(web->callsContaining("i.edited"), 1u) << "the close's answer holds for the quit";
}

TEST_F(LifecycleTest, CancelKeepsTheWindowAndALaterCloseAsksAgain) {
    start();
    pageEdited = true;
    // One button per sheet, in order: 1 cancels the first close, 2 is Don't Save for the second.
    // After the cancel the close callback is not called at all, rather than called with false, so
    // closeAnswers stays 0.
    fake.dialogs.buttons = {1, 2};
    closeButton();
    EXPECT_EQ(closeAnswers, 0);
    EXPECT_FALSE(window->closed);
    EXPECT_FALSE(app->closeAnswered);
    closeButton();
    EXPECT_EQ(fake.dialogs.sheets.size(), 2u);
    EXPECT_TRUE(window->closed) << "Don’t Save closes";
}

TEST_F(LifecycleTest, QuitWhileTheCloseSheetShowsIsCancelledAndTheSheetStays) {
    start();
    pageEdited = true;
    // A held sheet is shown but its button waits in heldSheets until the test calls it. That
    // leaves the close undecided while the quit arrives.
    fake.dialogs.holdSheets = true;
    fake.dialogs.buttons = {2};
    closeButton();
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    // The quit gets a plain false and adds no second sheet, and closeAnswered stays unset because
    // the first sheet is still open.
    EXPECT_EQ(quit(), false);
    EXPECT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_FALSE(app->closeAnswered);
    fake.dialogs.heldSheets.front()();
    EXPECT_TRUE(window->closed) << "the sheet still answers its close";
}

TEST_F(LifecycleTest, QuitAsksThenRemembersOrIsCancelled) {
    start();
    pageEdited = true;
    fake.dialogs.buttons = {1};
    EXPECT_EQ(quit(), false);
    EXPECT_FALSE(app->closeAnswered);
    fake.dialogs.buttons = {2};
    // An old record is planted so that its absence afterwards proves the quit removed it; without
    // it the last check would pass even if nothing had been done.
    fake.defaults.values["lastCleanDocument"] = {{"path", "/old"}, {"date", 1}};
    EXPECT_EQ(quit(), true);
    EXPECT_TRUE(app->closeAnswered);
    EXPECT_FALSE(fake.defaults.get("lastCleanDocument")) << "remembered: untitled, so no record";
}

TEST_F(LifecycleTest, QuitInAGateRunOrWhileThePageBootsQuitsAtOnce) {
    start(true);
    // The page would report edits, so the missing sheet comes from the gate run and not from a
    // clean document.
    pageEdited = true;
    EXPECT_EQ(quit(), true);
    EXPECT_TRUE(app->gateFinished()) << "the gate's result is written first";
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    app.reset();

    // The second half launches without boot(), so the menus have not started. The page is set to
    // answer that it is edited, yet the quit makes no call to it and leaves the planted record in
    // place.
    fake.defaults.values["lastCleanDocument"] = {{"path", "/old"}, {"date", 1}};
    launch();
    web->answerValue("i.edited", true);
    ASSERT_FALSE(app->menusStarted);
    EXPECT_EQ(quit(), true);
    EXPECT_TRUE(web->calls.empty());
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_TRUE(fake.defaults.get("lastCleanDocument")) << "nothing remembered";
}

TEST_F(LifecycleTest, ClosingInAGateRunNeverAsks) {
    start(true);
    pageEdited = true;
    closeButton();
    EXPECT_TRUE(window->closed);
    // The page is not even asked about edits, which is stronger than seeing no sheet.
    EXPECT_EQ(web->callsContaining("i.edited"), 0u);
}

TEST_F(LifecycleTest, ReopenWithoutTheSessionAsksOnlyForAnEditedDocument) {
    const std::string safe = "quorvane-app://app/quorvane3d.html?safe=1";
    start();
    size_t loads = web->loads.size();
    // With no edits the safe page is loaded within this call; the dispatcher is not run before the
    // check.
    app->reopenSafe();
    ASSERT_EQ(web->loads.size(), loads + 1);
    EXPECT_EQ(web->loads.back(), safe);
    EXPECT_TRUE(fake.dialogs.sheets.empty());

    pageEdited = true;
    fake.dialogs.buttons = {1};
    // The edited case goes through the menu's action and target instead of a direct call, so it
    // also covers that route to reopenSafe.
    MenuItem item;
    item.action = "reopenSafe:";
    item.target = "app";
    app->menuItemChosen(item);
    fake.dispatch.runDue();
    EXPECT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(web->loads.size(), loads + 1) << "Cancel: nothing happens";
    app.reset();

    // A gate run reloads despite the edits, with no button scripted.
    start(true);
    pageEdited = true;
    app->reopenSafe();
    EXPECT_EQ(web->loads.back(), safe);
}

TEST_F(LifecycleTest, OnlyOneDocumentFileOfADragIsTheShells) {
    struct Case {
        std::vector<std::string> uris;
        std::optional<std::string> file;
    };
    // The extension matches in either case and percent escapes are decoded. A web address beside
    // one document is ignored, but two documents give no file, and so does a document on another
    // host even beside a local one. A bare path is not a file URI, and a file named just quorvane
    // has no extension to match.
    const std::vector<Case> cases = {
        {{"file:///home/u/Plan.QUORVANE"}, "/home/u/Plan.QUORVANE"},
        {{"file:///home/u/My%20Plan.quorvane"}, "/home/u/My Plan.quorvane"},
        {{"https://example.com/a.quorvane", "file:///home/u/Plan.quorvane"}, "/home/u/Plan.quorvane"},
        {{"file:///home/u/A.quorvane", "file:///home/u/B.quorvane"}, std::nullopt},
        {{"file:///home/u/picture.png"}, std::nullopt},
        {{"file:///home/u/quorvane"}, std::nullopt},
        {{"https://example.com/a.quorvane"}, std::nullopt},
        {{"/home/u/Plan.quorvane"}, std::nullopt},
        {{"file://localhost/home/u/Plan.quorvane"}, "/home/u/Plan.quorvane"},
        {{"file://otherhost/home/u/Plan.quorvane"}, std::nullopt},
        {{"file://otherhost/home/u/Plan.quorvane", "file:///home/u/B.quorvane"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellWebView::quorvaneFile(c.uris), c.file) << ::testing::PrintToString(c.uris);
}

TEST_F(LifecycleTest, ADroppedDocumentOpensLikeTheDesktopsOpen) {
    start();
    std::string file = path("Dropped.QUORVANE");
    writeFile(file, "{}");
    app->filesDropped({file});
    ASSERT_TRUE(docs->pendingTag);
    EXPECT_EQ(docs->pendingTag->url, file);
    EXPECT_EQ(web->calls.back().args["f"], false);
    // Neither a picture nor the same document listed twice opens anything, so the openFile count
    // stays at the one from the first drop.
    app->filesDropped({path("a.png")});
    app->filesDropped({file, file});
    EXPECT_EQ(web->callsContaining("quorvaneHost.openFile"), 1u);
}

TEST_F(LifecycleTest, TheGateDropHookTakesOnlyWhatTheDesktopsHandlerWould) {
    start(true);
    std::string file = path("Gate.quorvane");
    writeFile(file, "{}");
    // GLib allocates this string, so the test frees it with g_free, after both hook calls have
    // used it.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    Json taken = gateDocuments(*app, *docs, {{"drop", {uri}}});
    Json left = gateDocuments(*app, *docs, {{"drop", {uri, uri}}});
    g_free(uri);
    EXPECT_EQ(taken["dropTaken"], file);
    // The same URI twice counts as two documents, so nothing is taken, and the recents below still
    // list the file once.
    EXPECT_EQ(left["dropTaken"], nullptr);
    EXPECT_EQ(web->callsContaining("quorvaneHost.openFile"), 1u);
    EXPECT_EQ(left["recents"], Json::array({file}));
    EXPECT_EQ(left["recentMenu"], Json::array({{{"title", "Gate.quorvane"}, {"action", "openRecent:"}, {"file", file}},
                                               "---",
                                               {{"title", "Clear Menu"}, {"action", "clearRecents:"}, {"file", nullptr}}}));
}
