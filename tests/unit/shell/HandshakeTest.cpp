/*
 * Checks the handshake in which the app polls the page for its host API version before it starts
 * the menus. pageVersion() sets the page's answers as a function of the fake clock, a finished
 * navigation starts the polling, and polls() counts the calls made. Version 1 starts the menus,
 * another whole positive version is reported as a mismatch, and anything else is polled again
 * until the attempts run out. The last tests cover the gate, which starts after the first load,
 * and the logging of failed navigations.
 */
#include <gtest/gtest.h>

#include "shell/LaunchedApp.h"

using namespace quorvane;
using quorvane::testing::LaunchedApp;

namespace {

// The fake page finds its answer by this text, and polls() counts calls by it, so it has to match
// the script the app sends.
const char* const kPoll = "return window.quorvaneHost ? quorvaneHost.version : 0";

class HandshakeTest : public LaunchedApp {
protected:
    // The page answers the poll with what `version` gives at the fake clock's time.
    void pageVersion(std::function<ScriptResult(double elapsed)> version) {
        // Elapsed time counts from this call and not from the finished load, so tests call
        // didFinishNavigation() right after it without moving the clock.
        double loaded = fake.dispatch.now();
        web().answer(kPoll, [this, loaded, version](const Json&) { return version(fake.dispatch.now() - loaded); });
    }
    size_t polls() { return web().callsContaining(kPoll); }
};

// The second member carries a script error; leaving it empty makes this a successful answer.
ScriptResult value(Json v) { return {std::move(v), std::nullopt}; }

}  // namespace

TEST_F(HandshakeTest, APagePublishingVersionOneAfterFiveSecondsIsPickedUpByTheNextPoll) {
    launch();
    pageVersion([](double elapsed) { return value(elapsed >= 5.0 ? 1 : 0); });
    app->didFinishNavigation();
    fake.dispatch.advance(4.95);
    EXPECT_FALSE(app->menusStarted);
    fake.dispatch.advance(0.15);
    EXPECT_TRUE(app->menusStarted);
    size_t seen = polls();
    // Polls run every 0.1 seconds from the load on: 50 by 4.95 seconds, and the 51st at about 5.0.
    // Adding up tenths can land just below 5.0, and then the 52nd is the one that sees version 1.
    EXPECT_GE(seen, 51u);
    EXPECT_LE(seen, 52u);
    fake.dispatch.advance(60);
    EXPECT_EQ(polls(), seen) << "no polls after the start";
    EXPECT_TRUE(lines("errors").empty());

    // A later finished load with the menus started polls nothing.
    app->didFinishNavigation();
    EXPECT_EQ(polls(), seen);
}

TEST_F(HandshakeTest, VersionThreeLogsTheMismatchAndShowsTheSheetOnce) {
    launch();
    pageVersion([](double) { return value(3); });
    app->didFinishNavigation();
    fake.dispatch.advance(60);
    EXPECT_FALSE(app->menusStarted);
    // A clear mismatch ends the polling at once, since the page's version will not change by
    // waiting. That also keeps the log line and the sheet from repeating.
    EXPECT_EQ(polls(), 1u);
    EXPECT_EQ(lines("errors"), std::vector<std::string>{"host API version 3, this app speaks 1"});
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "This copy of Quorvane's page does not match the app");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText,
              "Page host API 3, app 1. Menus and documents are off; update Quorvane.");
    EXPECT_TRUE(fake.dialogs.sheets[0].buttons.empty());
}

TEST_F(HandshakeTest, AGateRunLogsTheMismatchWithoutASheet) {
    launchGate();
    pageVersion([](double) { return value(3); });
    // Called directly here rather than through a finished load.
    app->startMenusWhenBooted(0);
    EXPECT_EQ(lines("errors"), std::vector<std::string>{"host API version 3, this app speaks 1"});
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(HandshakeTest, PagesThatNeverPassArePolledThreeHundredAndOneTimesThenLeftAlone) {
    struct Case {
        const char* name;
        std::function<ScriptResult(double)> answer;
    };
    // None of these is a whole positive number, so none may start the menus or count as a
    // mismatch. The text "1" is not taken as 1, 1.5 is not rounded, and -4 is not reported as
    // another version.
    const std::vector<Case> cases = {
        {"no host object", [](double) { return value(0); }},
        {"the call fails", [](double) { return ScriptResult{std::nullopt, "ReferenceError: boom"}; }},
        {"undefined", [](double) { return ScriptResult{}; }},
        {"a string version", [](double) { return value("1"); }},
        {"a fraction", [](double) { return value(1.5); }},
        {"a negative version", [](double) { return value(-4); }},
        {"a map", [](double) { return value({{"version", 1}}); }},
    };
    for (const auto& c : cases) {
        // Each row launches anew, and the exact counts below rely on a fresh count of calls for
        // each launch.
        launch();
        pageVersion(c.answer);
        app->didFinishNavigation();
        fake.dispatch.advance(29.5);
        // Polls at 0, 0.1 and so on up to 29.5 seconds make 296. The last comes at 30 seconds,
        // which gives 301.
        EXPECT_EQ(polls(), 296u) << c.name;
        fake.dispatch.advance(60);
        EXPECT_EQ(polls(), 301u) << c.name;
        // Nothing is left on the queue, so the chain has really ended and is not just waiting
        // longer between polls.
        EXPECT_EQ(fake.dispatch.pending(), 0u) << c.name;
        EXPECT_FALSE(app->menusStarted) << c.name;
        EXPECT_TRUE(lines("errors").empty()) << c.name;
        EXPECT_TRUE(fake.dialogs.sheets.empty()) << c.name;
    }
}

TEST_F(HandshakeTest, ANewPageStopsThePollsOfTheOldOne) {
    launch();
    pageVersion([](double) { return value(0); });
    app->didFinishNavigation();
    fake.dispatch.advance(0.95);
    // Polls at 0 to 0.9 seconds make ten, and the next is already scheduled when the new page
    // starts.
    EXPECT_EQ(polls(), 10u);
    app->didStartProvisionalNavigation();
    app->didFinishNavigation();
    fake.dispatch.advance(60);
    // The old chain had 291 polls left; had it gone on beside the new one, they would be added to
    // this total.
    EXPECT_EQ(polls(), 10u + 301u) << "one chain of polls per page";
}

TEST_F(HandshakeTest, AVersionOnePageAnsweredAfterItWasReplacedStartsNothing) {
    launch();
    pageVersion([](double) { return value(1); });
    web().deferAnswers = true;
    app->didFinishNavigation();
    app->didStartProvisionalNavigation();  // the page goes before its answer arrives
    // Delivers the old page's answer late. It says version 1, but it belongs to a page that is
    // gone, so it has to be dropped.
    web().flushDeferred();
    EXPECT_FALSE(app->menusStarted);
}

TEST_F(HandshakeTest, TheGateStartsAfterTheFirstLoadOnly) {
    launchGate();
    fake.dispatch.advance(2.5);
    app->didStartProvisionalNavigation();
    app->didFinishNavigation();
    EXPECT_TRUE(app->gate->ran);
    EXPECT_DOUBLE_EQ(app->report()["loadedAfter"].get<double>(), 2.5);
    size_t gateCalls = web().callsContaining("__quorvaneDebug");
    EXPECT_EQ(gateCalls, 1u);
    app->didStartProvisionalNavigation();
    app->didFinishNavigation();
    // A second load, such as a reload, must neither run the gate again nor overwrite the time of
    // the first load.
    EXPECT_EQ(web().callsContaining("__quorvaneDebug"), gateCalls);
    EXPECT_DOUBLE_EQ(app->report()["loadedAfter"].get<double>(), 2.5);
}

TEST_F(HandshakeTest, NavigationFailuresAreLogged) {
    launch();
    app->didFailProvisionalNavigation("Could not connect (quorvane-app://app/x)");
    app->didFailNavigation("Load cancelled");
    // Both handlers, for a load that never began and for one that broke off, log with the same
    // "nav: " prefix.
    EXPECT_EQ(lines("errors"),
              (std::vector<std::string>{"nav: Could not connect (quorvane-app://app/x)", "nav: Load cancelled"}));
}
