/*
 * These tests cover the update check from version comparison and feed parsing up to what the user
 * is shown. The first two call those functions directly; the rest launch the application with a
 * scripted HTTP fetch and move time forward on the fake dispatcher. A check goes from the menu or
 * the schedule to the fetch, and its answer ends as a sheet, an opened page or silence. The script
 * is installed in SetUp, ahead of any launch, and each fetch is noted in fetched.
 */
#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"
#include "shell/LaunchedApp.h"
#include "menus/CommandMenus.h"
#include "shell/Updates.h"

using namespace quorvane;

// Parts compare as numbers, so 1.10 beats 1.9 because 10 is more than 9, and a missing part counts
// as zero, so 1.2 is not newer than 1.2.0. A malformed candidate such as 1.2beta or 1..2 is not
// newer than 1.0, while a proper candidate beats a current version that is not a number, such as
// dev.
TEST(Updates, ComparesDottedVersionsAsNumbers) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},   {"1.9", "1.10", false}, {"2.0", "1.99.99", true}, {"1.2", "1.2.0", false},
        {"1.2.1", "1.2", true},  {"1.2", "1.2", false},  {"1.2", "dev", true},     {"1.2beta", "1.0", false},
        {"", "1.0", false},      {"1..2", "1.0", false}, {"-1", "1.0", false},     {"1.0", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isNewerVersion(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST(Updates, TakesOnlyAFeedWithASecureDownloadPage) {
    EXPECT_TRUE(UpdateOffer::parse(R"({"version": "1.4.0", "page": "https://quorvane.example/get"})"));
    // Each entry breaks one thing: the page's scheme, its missing host, the version's type or
    // form, a missing key, or the JSON itself. The script address needs the longer raw string
    // delimiter, because its text contains a parenthesis followed by a quote, which would end a
    // plain raw string early.
    const char* refused[] = {
        R"({"version": "1.4.0", "page": "http://quorvane.example/get"})",
        R"x({"version": "1.4.0", "page": "javascript:alert(1)"})x",
        R"({"version": "1.4.0", "page": "https://"})",
        R"({"version": 14, "page": "https://quorvane.example/get"})",
        R"({"version": "latest", "page": "https://quorvane.example/get"})",
        R"({"page": "https://quorvane.example/get"})",
        R"(["1.4.0"])",
        "not json",
    };
    for (const char* text : refused) EXPECT_FALSE(UpdateOffer::parse(text)) << text;
}

namespace {

// The launched application with a scripted feed server.
class UpdatesTest : public quorvane::testing::LaunchedApp {
protected:
    void SetUp() override {
        // The base setup makes the page and environment that the launches here build on.
        LaunchedApp::SetUp();
        // The callback reads hang and feed at fetch time, so a test can change the server's
        // behaviour between checks. Unless hanging, it answers before httpGet returns, so a test
        // sees the outcome right after asking.
        fake.platform.httpGet = [this](const std::string& url, size_t, auto done) {
            fetched.push_back(url);
            // Hanging wins over a set feed: the callback is kept instead of called, and the test
            // decides when, if ever, it is answered.
            if (hang) unanswered.push_back(done);
            else if (feed) done(*feed, "");
            else done(std::nullopt, "no route to host");
        };
    }
    // A released build with a feed: the settings a package carries (or a development build's).
    AppDelegate& launchReleased(const char* feedEntry = "https://updates.quorvane.example/feed.json",
                                bool devBuild = false) {
        fake.platform.arguments = {"quorvane"};
        Json info = {{"QuorvaneDevBuild", devBuild}, {"CFBundleShortVersionString", "1.2.0"}};
        // A null entry leaves the key out of the settings altogether, which differs from a key
        // with nothing in it.
        if (feedEntry) info["QuorvaneUpdateFeed"] = feedEntry;
        app = std::make_unique<AppDelegate>(fake.platform, Bundle::fromInfo(info, std::string(folder + "/share")));
        // The bundle was given the share folder, so the page goes into its web folder before the
        // launch starts. The folder has to be made first, because g_file_set_contents does not
        // create missing directories.
        std::string web = folder + "/share/web";
        g_mkdir_with_parents(web.c_str(), 0755);
        g_file_set_contents((web + "/quorvane3d.html").c_str(), "x", 1, nullptr);
        app->applicationDidFinishLaunching();
        return *app;
    }
    std::vector<std::string> fetched;
    std::optional<std::string> feed;
    bool hang = false;
    // Callbacks of hanging fetches in the order they were made, so index 0 belongs to the first
    // check.
    std::vector<std::function<void(std::optional<std::string>, std::string)>> unanswered;
};

}  // namespace

TEST_F(UpdatesTest, ADevelopmentBuildSaysItDoesNotUpdateItself) {
    auto& app = launch();
    // Without a controller nothing can fetch; asking still gets an explanation, shown as a modal
    // and not as a sheet on the window.
    EXPECT_FALSE(app.updates.controller);
    app.checkForUpdates();
    ASSERT_EQ(fake.dialogs.modals.size(), 1u);
    EXPECT_EQ(fake.dialogs.modals[0].message, "This build doesn't update itself");
    EXPECT_EQ(fake.dialogs.modals[0].informativeText, "Only a released Quorvane checks for updates.");
    EXPECT_TRUE(fetched.empty());
}

TEST_F(UpdatesTest, AReleasedBuildWithoutARealFeedSaysItDoesNotUpdateItself) {
    // The cast gives both list entries the same type; a bare nullptr beside a string would leave
    // the loop's list type undeducible.
    for (const char* entry : {static_cast<const char*>(nullptr), ""}) {
        auto& app = launchReleased(entry);
        EXPECT_FALSE(app.updates.controller);
        // Goes past the time by which a build with a feed makes its first check, so the empty
        // fetch list also covers the schedule.
        fake.dispatch.advance(10.0);
        app.checkForUpdates();
        ASSERT_FALSE(fake.dialogs.modals.empty());
        EXPECT_EQ(fake.dialogs.modals.back().message, "This build doesn't update itself");
        EXPECT_NE(fake.dialogs.modals.back().informativeText.find("where it was installed"), std::string::npos);
        EXPECT_TRUE(fetched.empty());
    }
}

// Every request adds its own "asked" line, with no merging of repeats, and nothing is shown that
// could stall an unattended run.
TEST_F(UpdatesTest, AGateRunOnlyRecordsChecks) {
    auto& app = launchGate();
    app.checkForUpdates();
    app.checkForUpdates();
    EXPECT_EQ(lines("updateChecks"), (std::vector<std::string>{"asked", "asked"}));
    EXPECT_TRUE(fake.dialogs.modals.empty());
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_FALSE(app.updates.controller);
}

TEST_F(UpdatesTest, AReleasedBuildOffersANewerVersionsPage) {
    feed = R"({"version": "1.3.0", "page": "https://quorvane.example/download"})";
    auto& app = launchReleased();
    ASSERT_TRUE(app.updates.controller);
    EXPECT_TRUE(fetched.empty());  // nothing during the launch itself
    // Ten seconds is enough for the first scheduled check to come due; until then the launch has
    // fetched nothing.
    fake.dispatch.advance(10.0);
    ASSERT_EQ(fetched, std::vector<std::string>{"https://updates.quorvane.example/feed.json"});
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Quorvane 1.3.0 is available");
    EXPECT_EQ(fake.dialogs.sheets[0].buttons, (std::vector<std::string>{"Open Download Page", "Later"}));
    // No button was scripted for this sheet, and the fake's answer counts as Open Download Page,
    // so the page from the feed is opened.
    EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"https://quorvane.example/download"});
    // The desktop hears of it too, where the window may not be in view.
    ASSERT_EQ(fake.app.notifications.size(), 1u);
    EXPECT_EQ(fake.app.notifications[0].id, "update");
    EXPECT_EQ(fake.app.notifications[0].title, "Quorvane 1.3.0 is available");

    // The schedule checks at most once a day; asking always checks and always answers.
    app.updates.controller->backgroundCheck();
    // A second scheduled check straight after the first is dropped, so the count stays at one. The
    // user's request below is not held back by that limit and makes it two.
    EXPECT_EQ(fetched.size(), 1u);
    // The feed now offers 1.2.0, the version this build carries, so it is not newer.
    feed = R"({"version": "1.2.0", "page": "https://quorvane.example/download"})";
    fake.dialogs.buttons.push_back(1);
    app.checkForUpdates();
    EXPECT_EQ(fetched.size(), 2u);
    EXPECT_EQ(fake.dialogs.sheets.back().message, "Quorvane is up to date");
}

TEST_F(UpdatesTest, FailuresAreToldOnlyWhenTheUserAsked) {
    auto& app = launchReleased();
    // The feed is unset, so the scheduled check fails with "no route to host" and shows nothing.
    // The same failure after a request produces a sheet carrying that text.
    fake.dispatch.advance(10.0);
    EXPECT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    app.checkForUpdates();
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Quorvane couldn't check for updates");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "no route to host");
    // The version is newer, but the page is plain http, so the whole offer is refused as malformed
    // and nothing is opened.
    feed = R"({"version": "9.0", "page": "http://plain.example/"})";
    app.checkForUpdates();
    EXPECT_EQ(fake.dialogs.sheets.back().informativeText, "The update feed is not in a form Quorvane understands.");
    EXPECT_TRUE(fake.workspace.opened.empty());
}

// A feed that trickles never answers: the check fails at its deadline and the next one runs.
TEST_F(UpdatesTest, ACheckThatNeverEndsFailsAtItsDeadlineAndALaterCheckRuns) {
    hang = true;
    auto& app = launchReleased();
    app.checkForUpdates();
    // A request made while a check is still running joins no queue and starts no second fetch.
    app.checkForUpdates();
    EXPECT_EQ(fetched.size(), 1u);
    // At 59 seconds the check is still open, and one more second ends it. The launch's scheduled
    // check also comes due in this time without fetching, as the total of two further down shows.
    fake.dispatch.advance(UpdateController::kCheckDeadline - 1);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    fake.dispatch.advance(1);
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Quorvane couldn't check for updates");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "The update feed did not answer within 60 seconds.");
    app.checkForUpdates();
    EXPECT_EQ(fetched.size(), 2u);
    // The first check's answer, arriving at last, belongs to a check that is over.
    unanswered[0](R"({"version": "9.0", "page": "https://quorvane.example/download"})", "");
    // The late answer offers 9.0, yet no sheet is added: the deadline already ended that check and
    // a newer one is waiting. Only the second callback's answer leads to the offer.
    EXPECT_EQ(fake.dialogs.sheets.size(), 1u);
    unanswered[1](R"({"version": "9.0", "page": "https://quorvane.example/download"})", "");
    EXPECT_EQ(fake.dialogs.sheets.back().message, "Quorvane 9.0 is available");
}

// A test of a feed that trickles need not wait the whole minute: a development build takes a
// shorter deadline from its environment, a released one never does.
TEST_F(UpdatesTest, OnlyADevelopmentBuildTakesAShorterDeadlineFromItsEnvironment) {
    hang = true;
    fake.env["QUORVANE_UPDATE_DEADLINE"] = "5";
    // The development flag alone does not turn checking off: with a feed in its settings this
    // build has a working check, which is what lets the shorter deadline be tested.
    auto& dev = launchReleased("https://updates.quorvane.example/feed.json", true);
    dev.checkForUpdates();
    // Stops just short of the 5 seconds, so the sheet after the last 0.1 shows the deadline itself
    // and not some earlier failure. The message names the deadline in use.
    fake.dispatch.advance(4.9);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    fake.dispatch.advance(0.1);
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "The update feed did not answer within 5 seconds.");
}

TEST_F(UpdatesTest, AReleasedBuildKeepsItsDeadlineWhateverItsEnvironmentSays) {
    hang = true;
    fake.env["QUORVANE_UPDATE_DEADLINE"] = "5";
    auto& app = launchReleased();
    app.checkForUpdates();
    // The same setting of 5 is in the environment, but nothing is shown at 59 seconds, so the
    // released build has ignored it.
    fake.dispatch.advance(UpdateController::kCheckDeadline - 1);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    fake.dispatch.advance(1);
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "The update feed did not answer within 60 seconds.");
}

TEST_F(UpdatesTest, TheMenuItemAndThePagesCallAreTheSameCheck) {
    auto& app = launch();
    // The item is built by hand; its action and target lead the menus to the delegate's check.
    // This is a development build, so the sign of arrival is the same modal a direct call gives.
    MenuItem item;
    item.title = "Check for Updates…";
    item.action = "checkForUpdates:";
    item.target = "app";
    app.menus().choose(item);
    EXPECT_EQ(fake.dialogs.modals.size(), 1u);
    EXPECT_EQ(fake.dialogs.modals.back().message, "This build doesn't update itself");
}
