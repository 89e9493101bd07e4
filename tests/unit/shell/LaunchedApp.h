#pragma once
// A launched application on the fakes: a web root with the page, the delegate, and the fake
// window and web view the launch made.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>

#include "fakes/FakePlatform.h"
#include "fakes/TempDir.h"
#include "shell/AppDelegate.h"

namespace quorvane::testing {

class LaunchedApp : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder + "/quorvane3d.html") << "<!doctype html>";
        fake.env["QUORVANE_WEB_DIR"] = folder;
    }
    void TearDown() override {
        app.reset();
        ASSERT_TRUE(temp.remove()) << folder;
    }

    // Launches with these arguments after the program name; a user run when there are none.
    AppDelegate& launch(std::vector<std::string> args = {}) {
        args.insert(args.begin(), "quorvane");
        fake.platform.arguments = args;
        app = std::make_unique<AppDelegate>(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::nullopt));
        app->applicationDidFinishLaunching();
        return *app;
    }
    AppDelegate& launchGate() { return launch({"--gate", "boot", "--log", folder + "/result.json"}); }

    fakes::FakeWindow& window() { return *fake.app.window; }
    fakes::FakeWebView& web() { return *fake.app.web; }
    std::vector<std::string> lines(const char* kind) { return app->report()[kind].get<std::vector<std::string>>(); }

    fakes::FakePlatform fake;
    std::unique_ptr<AppDelegate> app;
    fakes::TempDir temp{"launched"};
    std::string folder = temp.path();
};

}  // namespace quorvane::testing
