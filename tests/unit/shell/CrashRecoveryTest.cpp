/*
 * Checks what the app does when the web page's process dies, and how a gate run measures that
 * process's memory. A test launches the app on fake services, calls the termination handler
 * through die(), and moves the fake clock to space the deaths. A user run shows an alert and
 * reloads, offering to quit once deaths pile up within a minute, while a gate run logs the death
 * and ends. The memory tests point the fake page at a real or an impossible process id.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/LaunchedApp.h"

using namespace quorvane;
using quorvane::testing::LaunchedApp;

namespace {

const char* const kReloadText = "It will reload and restore the last autosave.";

class CrashRecoveryTest : public LaunchedApp {
protected:
    void die() { app->webContentProcessDidTerminate(); }
    // Needs at least one modal shown, since back() on an empty list is undefined.
    const Alert& lastAlert() { return fake.dialogs.modals.back(); }
};

}  // namespace

TEST_F(CrashRecoveryTest, AFirstDeathLogsTellsAndReloads) {
    launch();
    // Set by hand, as no handshake ran in this test; the death has to clear it again.
    app->menusStarted = true;
    fake.dispatch.advance(12.9);
    die();
    // The log gives whole seconds with the fraction cut off: 12.9 becomes 12.
    EXPECT_EQ(lines("errors"), std::vector<std::string>{"WebContent process terminated at 12 s"});
    EXPECT_FALSE(app->menusStarted) << "the next load runs the handshake again";
    ASSERT_EQ(fake.dialogs.modals.size(), 1u);
    EXPECT_EQ(lastAlert().message, "Quorvane's page stopped");
    EXPECT_EQ(lastAlert().informativeText, kReloadText);
    EXPECT_TRUE(lastAlert().buttons.empty());
    EXPECT_EQ(web().reloads, 1);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(CrashRecoveryTest, ThreeDeathsInAMinuteOfferToQuit) {
    launch();
    die();
    fake.dispatch.advance(20);
    die();
    fake.dispatch.advance(20);
    // The fake answers an alert with a button's index, here the first.
    fake.dialogs.buttons = {0};  // "Quit"
    die();
    ASSERT_EQ(fake.dialogs.modals.size(), 3u);
    EXPECT_EQ(fake.dialogs.modals[1].informativeText, kReloadText);
    EXPECT_EQ(lastAlert().informativeText, "It stopped 3 times in a minute. Quit, then open Quorvane again.");
    EXPECT_EQ(lastAlert().buttons, (std::vector<std::string>{"Quit", "Reload Anyway"}));
    // The deaths come at 0, 20 and 40 seconds. The first two reload; the third is answered with
    // "Quit" and adds no reload.
    EXPECT_EQ(web().reloads, 2);
    EXPECT_TRUE(fake.app.terminated);
    EXPECT_FALSE(fake.app.forced) << "quitting goes through the normal quit path";

    fake.app.terminated = false;
    fake.dispatch.advance(1);
    fake.dialogs.buttons = {1};  // "Reload Anyway"
    // The fourth death comes at 41 seconds, with all earlier ones still inside the minute, so the
    // count in the text rises to 4.
    die();
    EXPECT_EQ(lastAlert().informativeText, "It stopped 4 times in a minute. Quit, then open Quorvane again.");
    EXPECT_EQ(web().reloads, 3);
    EXPECT_FALSE(fake.app.terminated);
}

TEST_F(CrashRecoveryTest, ADeathSixtyOneSecondsAfterTwoOthersIsTheOnlyRecentOne) {
    launch();
    die();
    fake.dispatch.advance(1);
    die();
    fake.dispatch.advance(61);
    // The deaths come at 0, 1 and 62 seconds. At the third, the others are 62 and 61 seconds old,
    // so both are dropped and the plain reload text returns.
    die();
    EXPECT_EQ(lastAlert().informativeText, kReloadText);
    EXPECT_EQ(app->recentDeaths.size(), 1u);
    EXPECT_EQ(web().reloads, 3);
    // Exactly sixty seconds is no longer recent either.
    fake.dispatch.advance(60);
    die();
    EXPECT_EQ(app->recentDeaths.size(), 1u);
}

TEST_F(CrashRecoveryTest, AGateRunEndsAtTheDeathWithoutAnAlert) {
    launchGate();
    fake.dispatch.advance(3.2);
    die();
    // The gate finishes during the handler itself: the clock is not moved after the death, and the
    // result file is already there to read.
    EXPECT_TRUE(app->gateFinished());
    EXPECT_TRUE(fake.app.terminated);
    EXPECT_TRUE(fake.dialogs.modals.empty());
    EXPECT_EQ(web().reloads, 0);
    std::ifstream in(folder + "/result.json");
    Json result = Json::parse(in);
    EXPECT_EQ(result["errors"], Json::array({"WebContent process terminated at 3 s"}));
}

TEST_F(CrashRecoveryTest, TheMemorySamplerKeepsThePeakAndSkipsMissingProcesses) {
    launchGate();
    app->gate->sampleMemory();
    EXPECT_EQ(app->gate->peakFootprint, 0u) << "no web process";
    web().pid = 0;
    app->gate->sampleMemory();
    EXPECT_EQ(app->gate->peakFootprint, 0u);
    // The test's own process is sure to exist and to use memory, so the sample has to be above
    // zero.
    web().pid = getpid();
    app->gate->sampleMemory();
    EXPECT_GT(app->gate->peakFootprint, 0u);
    uint64_t peak = app->gate->peakFootprint;
    // Above the largest process id Linux hands out, so no such process can exist.
    web().pid = 999'999'999;  // gone: its smaps cannot be read
    app->gate->sampleMemory();
    EXPECT_EQ(app->gate->peakFootprint, peak);
}

TEST_F(CrashRecoveryTest, TheGateSamplesMemoryEverySecondOnThePool) {
    launchGate();
    web().pid = getpid();
    EXPECT_EQ(app->gate->peakFootprint, 0u);
    fake.dispatch.advance(1.0);
    EXPECT_GT(app->gate->peakFootprint, 0u) << "the sample's answer came back to the main queue";
    EXPECT_FALSE(app->gate->sampling);
    // A sample still out when the next second comes is not doubled.
    app->gate->sampling = true;
    app->gate->peakFootprint = 0;
    fake.dispatch.advance(1.0);
    EXPECT_EQ(app->gate->peakFootprint, 0u);
}
