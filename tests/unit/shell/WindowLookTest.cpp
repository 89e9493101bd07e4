/*
 * Checks how the shell picks, applies, remembers and reports a light or dark look for its window
 * and web view, using fakes for stored defaults, the workspace and the main queue. A look is a
 * theme plus a preference. At launch it is read from defaults; later, page reports passed to
 * pageState update the window, the web view and the stored value together. A preference of
 * "system" gives the web view an explicit look taken from the workspace, while a fixed one leaves
 * it unset so that it inherits. Gate runs and user runs store under separate keys.
 */
#include <gtest/gtest.h>

#include "shell/LaunchedApp.h"
#include "shell/WindowLook.h"

using namespace quorvane;
using quorvane::testing::LaunchedApp;

namespace {

class WindowLookTest : public LaunchedApp {};

// Builds the stored form, whose keys are theme and pref. Page reports carry the same pair as
// appearance and appearancePref, so the two shapes are not interchangeable.
Json look(const char* theme, const char* pref) { return {{"theme", theme}, {"pref", pref}}; }

}  // namespace

TEST_F(WindowLookTest, RememberedLooksFallBackToDarkAndFollowTheSystem) {
    struct Case {
        std::optional<Json> stored;
        bool systemDark;
        PageLook expected;
    };
    // Theme and preference are checked separately, and each bad one becomes dark: "blue" with
    // "light" gives dark/light, "light" with "green" gives light/dark. Matching is case-sensitive,
    // so "Light" is rejected. With a "system" preference the stored theme is ignored and the
    // workspace decides, so light/system on a dark system gives dark/system.
    const std::vector<Case> cases = {
        {std::nullopt, false, {"dark", "dark"}},
        {look("light", "light"), false, {"light", "light"}},
        {look("light", "dark"), false, {"light", "dark"}},
        {look("light", "system"), true, {"dark", "system"}},
        {look("dark", "system"), false, {"light", "system"}},
        {look("blue", "light"), false, {"dark", "light"}},
        {look("light", "green"), false, {"light", "dark"}},
        {Json{{"theme", "Light"}}, false, {"dark", "dark"}},
        {Json{{"theme", 1}, {"pref", true}}, false, {"dark", "dark"}},
        {Json("light"), false, {"dark", "dark"}},
    };
    for (const auto& c : cases) {
        // Fresh fakes for each case keep one case's stored value from reaching the next.
        fakes::FakeDefaults defaults;
        fakes::FakeWorkspace workspace;
        workspace.dark = c.systemDark;
        if (c.stored) defaults.values["lastAppearance"] = *c.stored;
        EXPECT_EQ(WindowLook::remembered(false, defaults, workspace), c.expected) << (c.stored ? c.stored->dump() : "none");
        // A gate run reads its own key only.
        EXPECT_EQ(WindowLook::remembered(true, defaults, workspace), (PageLook{"dark", "dark"}));
    }
}

TEST_F(WindowLookTest, WithNoStoredLookTheWindowOpensDarkAndTheWebViewInherits) {
    launchGate();
    EXPECT_EQ(window().look, "dark");
    EXPECT_EQ(window().background->hex(), "#0a0d10");
    EXPECT_EQ(web().under->hex(), "#0a0d10");
    // No look of its own means the web view inherits from the window, which is why the report
    // below still gives webAppearance as dark.
    EXPECT_FALSE(web().look.has_value());
    EXPECT_EQ(app->report()["launchLook"], (Json{{"appearance", "dark"},
                                               {"background", "#0a0d10"},
                                               {"underPage", "#0a0d10"},
                                               {"webAppearance", "dark"},
                                               {"systemDark", false}}));
}

TEST_F(WindowLookTest, AStoredSystemLookOnADarkSystemLaunchesDark) {
    fake.defaults.values["lastAppearance"] = look("light", "system");
    fake.workspace.dark = true;
    launch();
    EXPECT_EQ(app->pageLook, (PageLook{"dark", "system"}));
    EXPECT_EQ(window().look, "dark");
    EXPECT_EQ(web().look, "dark") << "the web view carries the system's look";
    EXPECT_FALSE(app->report().contains("launchLook")) << "user runs have no gate result";
}

TEST_F(WindowLookTest, PageReportsDriveTheWindowAndAreRemembered) {
    launch();
    app->pageState({{"appearance", "light"}, {"appearancePref", "system"}});
    EXPECT_EQ(window().look, "light");
    EXPECT_EQ(window().background->hex(), "#d6d9dd");
    EXPECT_EQ(web().under->hex(), "#d6d9dd");
    EXPECT_EQ(web().look, "light") << "the system's look of the moment";
    EXPECT_EQ(fake.defaults.values["lastAppearance"], look("light", "system"));

    // With no preference in the report, the theme serves as the preference too, so dark/dark is
    // stored and the earlier "system" is dropped.
    app->pageState({{"appearance", "dark"}});
    EXPECT_EQ(fake.defaults.values["lastAppearance"], look("dark", "dark"));
    EXPECT_FALSE(web().look.has_value()) << "a fixed choice leaves the web view to inherit";
    EXPECT_EQ(window().background->hex(), "#0a0d10");

    // An unknown preference in a report also falls back to the reported theme, giving light/light.
    // This differs from reading a stored look, where a bad preference becomes dark.
    app->pageState({{"appearance", "light"}, {"appearancePref", "sepia"}});
    EXPECT_EQ(fake.defaults.values["lastAppearance"], look("light", "light"));
    EXPECT_FALSE(fake.defaults.values.contains("gateLastAppearance"));
}

TEST_F(WindowLookTest, MalformedReportsChangeNothingAndStoreNothing) {
    launch();
    // Counts are taken after launch, so only writes caused by the reports below can change them.
    int writes = fake.defaults.writes, backgrounds = window().backgroundWrites, looks = window().appearanceWrites;
    // A report needs a valid appearance to count: a preference alone is ignored, as are an empty
    // object, an array and a bare string.
    for (const Json& state : {Json{{"appearance", "blue"}}, Json{{"appearance", "Light"}}, Json{{"appearance", 1}},
                              Json{{"appearancePref", "light"}}, Json::object(), Json::array({"light"}), Json("light")}) {
        app->pageState(state);
        EXPECT_EQ(fake.defaults.writes, writes) << state.dump();
    }
    EXPECT_EQ(window().backgroundWrites, backgrounds);
    EXPECT_EQ(window().appearanceWrites, looks);
    EXPECT_EQ(app->pageLook, (PageLook{"dark", "dark"}));
}

TEST_F(WindowLookTest, TheSameReportTwiceWritesOnce) {
    launchGate();
    int writes = fake.defaults.writes, backgrounds = window().backgroundWrites, looks = window().appearanceWrites;
    app->pageState({{"appearance", "light"}, {"appearancePref", "light"}});
    // This report equals the look already held, so it adds no write to the defaults, the
    // background or the window's appearance.
    app->pageState({{"appearance", "light"}, {"appearancePref", "light"}});
    EXPECT_EQ(fake.defaults.writes, writes + 1);
    EXPECT_EQ(window().backgroundWrites, backgrounds + 1);
    EXPECT_EQ(window().appearanceWrites, looks + 1);
    EXPECT_EQ(fake.defaults.values["gateLastAppearance"], look("light", "light"));
    EXPECT_FALSE(fake.defaults.values.contains("lastAppearance")) << "a gate never writes the user's look";
}

TEST_F(WindowLookTest, TheSystemObserverReappliesOnlyASystemLook) {
    launch();
    app->pageState({{"appearance", "light"}, {"appearancePref", "system"}});
    ASSERT_TRUE(fake.workspace.appearanceChanged);
    fake.workspace.dark = true;
    fake.workspace.appearanceChanged();
    EXPECT_EQ(web().look, "light") << "the change waits for the main queue";
    // The observer only queues its work; running the queue applies it. Just the web view then
    // turns dark, while the window and pageLook stay light until the page reports again.
    fake.dispatch.runDue();
    EXPECT_EQ(web().look, "dark");
    EXPECT_EQ(app->pageLook.theme, "light") << "the page reports its new theme itself";
    EXPECT_EQ(window().look, "light");

    // The fixed preference clears the web view's own look, and a later system change must not set
    // it again.
    app->pageState({{"appearance", "light"}, {"appearancePref", "light"}});
    fake.workspace.dark = false;
    fake.workspace.appearanceChanged();
    fake.dispatch.runDue();
    EXPECT_FALSE(web().look.has_value());
}

TEST_F(WindowLookTest, DescribeWritesColoursAsHexAndUnknownsAsQuestionMarks) {
    fakes::FakeWindow window;
    fakes::FakeWorkspace workspace;
    fakes::FakeWebView web;
    // A null web view is allowed and gives "?" for both of its fields, as does a window with no
    // background set.
    Json bare = WindowLook::describe(window, nullptr, workspace);
    EXPECT_EQ(bare, (Json{{"appearance", "light"},
                          {"background", "?"},
                          {"underPage", "?"},
                          {"webAppearance", "?"},
                          {"systemDark", false}}));

    WindowLook::apply("dark", "dark", window, &web, workspace);
    Json dark = WindowLook::describe(window, &web, workspace);
    EXPECT_EQ(dark["background"], "#0a0d10");
    EXPECT_EQ(dark["underPage"], "#0a0d10");
    EXPECT_EQ(dark["appearance"], "dark");

    // Each channel is scaled to 255 and rounded: 0.5 gives 127.5, then 128 or 80 in hex; 0.25
    // gives 63.75, then 64 or 40; 1.0 gives ff. Alpha is left out of the text.
    window.setBackgroundColor({0.5, 0.25, 1.0, 1.0});
    web.setUnderPageColor(std::nullopt);
    window.look = "high contrast";
    web.look = "sepia";
    workspace.dark = true;
    EXPECT_EQ(WindowLook::describe(window, &web, workspace),
              (Json{{"appearance", "?"},
                    {"background", "#8040ff"},
                    {"underPage", "?"},
                    {"webAppearance", "?"},
                    {"systemDark", true}}));
}
