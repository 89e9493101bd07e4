/*
 * Checks the app from launch to exit on fake services, in user runs and in gate runs. A user run
 * loads the page, restores and remembers the window's frame and uses the general pasteboard. A
 * gate run keeps its data and pasteboard apart, runs a script once the page has loaded, and writes
 * its report as JSON when it finishes, by script, timeout or failure. Tests launch with chosen
 * arguments, call the navigation handlers by hand and move the fake clock to fire the timers.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <glib.h>

#include "fakes/FakePlatform.h"
#include "shell/LaunchedApp.h"
#include "platform/PrivatePasteboard.h"
#include "shell/AppDelegate.h"

using namespace quorvane;
using namespace quorvane::fakes;

namespace {

class LaunchTest : public quorvane::testing::LaunchedApp {
protected:
    // Hides the base class's launch() to add the build kind. Development builds go to the base;
    // released ones are assembled here. The reference is good until app is replaced, so a test
    // that launches twice must not use the first one afterwards.
    AppDelegate& launch(std::vector<std::string> args, bool dev = true) {
        if (dev) return LaunchedApp::launch(std::move(args));
        // The program's name comes first in a real argument list, and reading the options starts
        // after it.
        args.insert(args.begin(), "quorvane");
        fake.platform.arguments = args;
        // The info marks a released build, and the nullopt leaves the bundle without a resources
        // folder.
        app = std::make_unique<AppDelegate>(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", false}}, std::nullopt));
        app->applicationDidFinishLaunching();
        return *app;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        // A file that cannot be opened gives an empty string, not an error.
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

}  // namespace

TEST_F(LaunchTest, AMissingPageShowsTheAlertAndQuitsWithoutAWindow) {
    fake.env["QUORVANE_WEB_DIR"] = folder + "/nowhere";
    auto& app = launch({});
    ASSERT_EQ(fake.dialogs.modals.size(), 1u);
    EXPECT_EQ(fake.dialogs.modals[0].message, "Quorvane's page is missing from the app");
    EXPECT_EQ(fake.dialogs.modals[0].informativeText, "Reinstall Quorvane.");
    EXPECT_TRUE(fake.app.terminated);
    // The launch has to stop before a window is made; the alert is all the user sees.
    EXPECT_EQ(fake.app.window, nullptr);
    EXPECT_FALSE(app.files);
}

TEST_F(LaunchTest, AUserRunLoadsThePageAndKeepsPersistentData) {
    auto& app = launch({});
    ASSERT_TRUE(fake.app.web);
    EXPECT_EQ(fake.app.web->loads, std::vector<std::string>{"quorvane-app://app/quorvane3d.html"});
    EXPECT_FALSE(fake.app.config->ephemeral);
    EXPECT_TRUE(fake.app.config->developerExtras);
    EXPECT_EQ(fake.app.config->messageHandlerName, "native");
    EXPECT_EQ(fake.app.window->titleText, "Quorvane");
    EXPECT_TRUE(fake.app.window->key);
    EXPECT_TRUE(fake.app.window->centered);
    EXPECT_TRUE(fake.app.activated);
    EXPECT_FALSE(app.report().contains("gate"));
    // A user run arms no timers at launch: the sampler and the time limit belong to gate runs.
    EXPECT_EQ(fake.dispatch.pending(), 0u);
}

TEST_F(LaunchTest, ShiftAtLaunchAsksForTheSafePageOnlyInAUserRun) {
    fake.app.shift = true;
    launch({});
    EXPECT_EQ(fake.app.web->loads.back(), "quorvane-app://app/quorvane3d.html?safe=1");
    // Shift is still held in the fake, yet the gate run asks for the blank page and not the safe
    // one.
    launch({"--gate", "boot"});
    EXPECT_EQ(fake.app.web->loads.back(), "quorvane-app://app/quorvane3d.html?blank=1");
}

TEST_F(LaunchTest, AReleasedBuildIgnoresTheWebRootOverride) {
    auto& app = launch({"--gate", "boot"}, false);
    // In a released build --gate has no effect, so this is an ordinary user run.
    EXPECT_FALSE(app.isGateRun());
    // No resources folder and the override ignored: the page is missing.
    EXPECT_EQ(fake.dialogs.modals.size(), 1u);
}

TEST_F(LaunchTest, ARememberedFrameIsRestoredAndAnOriginAtZeroIsCentred) {
    // The stored order is x, y, width, height.
    fake.defaults.values["windowFrame QuorvaneMain"] = Json::array({40, 60, 1200, 800});
    launch({});
    EXPECT_FALSE(fake.app.window->centered);
    EXPECT_EQ(fake.app.window->frameRect.x, 40);
    EXPECT_EQ(fake.app.window->frameRect.width, 1200);

    // An origin of 0, 0 is taken as no remembered place, so the window is centred even though a
    // frame is stored.
    fake.defaults.values["windowFrame QuorvaneMain"] = Json::array({0, 0, 1200, 800});
    launch({});
    EXPECT_TRUE(fake.app.window->centered);
}

TEST_F(LaunchTest, AMovedWindowIsRememberedOnceTheDragSettlesButNotByGateRuns) {
    auto& app = launch({});
    fake.app.window->frameRect = {10, 20, 900, 700};
    // Two changes with no time between them stand for a drag; the value stored later has to be the
    // second.
    app.windowFrameChanged(fake.app.window->frameRect);
    fake.app.window->frameRect = {15, 25, 900, 700};
    app.windowFrameChanged(fake.app.window->frameRect);
    fake.dispatch.advance(0.4);
    EXPECT_FALSE(fake.defaults.get("windowFrame QuorvaneMain")) << "still dragging";
    fake.dispatch.advance(0.2);
    // The save came between 0.4 and 0.6 seconds after the last change.
    EXPECT_EQ(fake.defaults.get("windowFrame QuorvaneMain"), Json::array({15, 25, 900, 700}));

    // Cleared first, so that a value found at the end could come only from the gate run.
    fake.defaults.values.erase("windowFrame QuorvaneMain");
    auto& gate = launch({"--gate", "boot"});
    gate.windowFrameChanged(fake.app.window->frameRect);
    fake.dispatch.advance(1.0);
    EXPECT_FALSE(fake.defaults.get("windowFrame QuorvaneMain"));
}

TEST_F(LaunchTest, GateRunsUseTheirOwnPasteboardNamedByTheProcess) {
    // The cast gives null for any other kind of pasteboard, which the next line turns into a
    // failure.
    auto* board = dynamic_cast<PrivatePasteboard*>(&launch({"--gate", "boot"}).pasteboard());
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->name(), "korrin.quorvane.gate." + std::to_string(getpid()));
    // Still null, so the gate run never asked for the general pasteboard and cannot change what
    // the user has copied.
    EXPECT_EQ(fake.general, nullptr);

    launch({}).pasteboard();
    EXPECT_NE(fake.general, nullptr);
}

TEST_F(LaunchTest, AGateRunRecordsItsKindAndArmsItsTimers) {
    std::string log = folder + "/result.json";
    auto& app = launch({"--gate", "boot", "--auto", "0", "--log", log});
    EXPECT_TRUE(fake.app.config->ephemeral);
    EXPECT_EQ(app.report()["gate"], "boot");
    // The workspace lists no renderer here; the key is still written, with null as its value.
    EXPECT_TRUE(app.report()["tavrelInstalled"].is_null());

    // Has to be set before the queue runs, because the run ends there and the footprint goes into
    // the result. The test's own process gives a real figure of at least 1 MB.
    fake.app.web->pid = getpid();
    // With --auto 0 the time limit is due at once, so the clock does not have to move. The page
    // never finished loading, which is why there is no "result" key.
    fake.dispatch.runDue();
    EXPECT_TRUE(app.gateFinished());
    EXPECT_TRUE(fake.app.terminated);
    Json result = Json::parse(readFile(log));
    EXPECT_EQ(result["timedOut"], true);
    EXPECT_FALSE(result.contains("result"));
    EXPECT_EQ(result["appVersion"], "dev");
    EXPECT_EQ(result["gate"], "boot");
    EXPECT_GE(result["peakWebContentFootprintMB"].get<int>(), 1);
    EXPECT_TRUE(result["errors"].is_array());
}

TEST_F(LaunchTest, TheGateStartsAfterTheFirstLoadOnly) {
    auto& app = launch({"--gate", "boot"});
    fake.app.web->answerValue("__quorvaneDebug", Json{{"booted", true}});
    fake.dispatch.advance(0.25);
    app.didFinishNavigation();
    // The second load must not send the gate's script again.
    app.didFinishNavigation();
    EXPECT_EQ(fake.app.web->callsContaining("__quorvaneDebug"), 1u);
    EXPECT_NEAR(app.report()["loadedAfter"].get<double>(), 0.25, 1e-9);
    EXPECT_EQ(app.report()["result"], Json({{"booted", true}}));
}

TEST_F(LaunchTest, AScriptGateGetsItsDataAndItsResult) {
    std::ofstream(folder + "/gate.js") << "return houseText.length;";
    std::ofstream(folder + "/house.txt") << "two rooms";
    std::string log = folder + "/out.json";
    auto& app = launch({"--gate", folder + "/gate.js", "--data", folder + "/house.txt", "--log", log});
    // The fake does not run the script. It finds the call by part of its text and computes the
    // answer from the arguments, which proves that the data file arrived as houseText: "two rooms"
    // has 9 characters.
    fake.app.web->answer("houseText.length", [](const Json& args) {
        return ScriptResult{Json(args.at("houseText").get<std::string>().size()), std::nullopt};
    });
    app.didFinishNavigation();
    EXPECT_EQ(app.report()["result"], 9);
    // A script gate is reported by its file name, without the folder.
    EXPECT_EQ(app.report()["gate"], "gate.js");
    // The result is in the report at once, but the run stays open for a moment before it finishes
    // and writes the log.
    EXPECT_FALSE(app.gateFinished());
    fake.dispatch.advance(1.0);
    EXPECT_TRUE(app.gateFinished());
    Json result = Json::parse(readFile(log));
    EXPECT_EQ(result["result"], 9);
    EXPECT_TRUE(result.contains("scriptSeconds"));
}

// The engine fails the script call first, then reports the web process gone.
TEST_F(LaunchTest, AWebProcessDeathUnderTheGateScriptLogsOnlyTheTermination) {
    std::ofstream(folder + "/long.js") << "await new Promise(() => {});";
    auto& app = launch({"--gate", folder + "/long.js"});
    fake.app.web->answerError("await new Promise", "Unsupported result type");
    app.didFinishNavigation();
    // Comes before the settle time is over, so the pending script error is dropped in favour of
    // the termination.
    app.webContentProcessDidTerminate();
    fake.dispatch.advance(GateRun::kScriptErrorSettle + 1);
    ASSERT_EQ(app.report()["errors"].size(), 1u);
    // Finding the text at position 0 makes this a test of the beginning; the seconds after it are
    // left open.
    EXPECT_EQ(app.report()["errors"][0].get<std::string>().rfind("WebContent process terminated at ", 0), 0u);
    EXPECT_TRUE(app.gateFinished());
}

TEST_F(LaunchTest, GateScriptFailuresAreLoggedNotResults) {
    std::ofstream(folder + "/throws.js") << "throw new Error('no');";
    auto& failing = launch({"--gate", folder + "/throws.js"});
    fake.app.web->answerError("throw new Error", "Error: no");
    failing.didFinishNavigation();
    // The line waits a moment for a web process termination that would explain the failure.
    EXPECT_EQ(failing.report()["errors"], Json::array());
    fake.dispatch.advance(GateRun::kScriptErrorSettle);
    EXPECT_EQ(failing.report()["errors"], Json::array({"gate script: Error: no"}));
    EXPECT_FALSE(failing.report().contains("result"));

    auto& missing = launch({"--gate", folder + "/absent.js"});
    missing.didFinishNavigation();
    // A script that cannot be read is reported without the settle time, and the run ends at once,
    // as there is nothing to wait for.
    EXPECT_EQ(missing.report()["errors"], Json::array({"no gate script"}));
    EXPECT_TRUE(missing.gateFinished());
}

TEST_F(LaunchTest, FinishingTwiceWritesOnce) {
    std::string log = folder + "/once.json";
    auto& app = launch({"--gate", "boot", "--log", log});
    app.finishGate();
    std::string first = readFile(log);
    // Changes the report between the two calls, so that a second write would leave a different
    // file.
    app.report()["late"] = true;
    app.finishGate();
    EXPECT_EQ(readFile(log), first);
    EXPECT_EQ(Json::parse(first).contains("late"), false);
}

TEST_F(LaunchTest, TheShotIsTakenTwoSecondsAfterTheScript) {
    std::string shot = folder + "/shot.png";
    auto& app = launch({"--gate", "boot", "--shot", shot});
    // The length is passed with the bytes, and the file is compared byte for byte, so the image
    // must reach the disk unchanged.
    fake.app.web->snapshot = std::string("\x89PNG\r\n", 6);
    fake.app.web->answerValue("__quorvaneDebug", Json{{"booted", true}});
    app.didFinishNavigation();
    fake.dispatch.advance(1.9);
    // With a shot asked for, the run stays open until the picture is taken: not yet at 1.9
    // seconds, done by 2.1.
    EXPECT_FALSE(app.gateFinished());
    fake.dispatch.advance(0.2);
    EXPECT_TRUE(app.gateFinished());
    EXPECT_EQ(readFile(shot), std::string("\x89PNG\r\n", 6));
}

TEST_F(LaunchTest, AGateRecordsWhereTheRendererIsInstalled) {
    // Has to be listed before the launch, because the report takes the path while the app starts.
    fake.workspace.applications["korrin.tavrel.desktop"] = {"/usr/share/applications/korrin.tavrel.desktop"};
    auto& found = launch({"--gate", "boot"});
    EXPECT_EQ(found.report()["tavrelInstalled"], "/usr/share/applications/korrin.tavrel.desktop");
}
