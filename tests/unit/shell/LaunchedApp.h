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
#include "shell/AppDelegate.h"

namespace quorvane::testing {

class LaunchedApp : public ::testing::Test {
protected:
    void SetUp() override {
        gchar* dir = g_dir_make_tmp("launched-XXXXXX", nullptr);
        folder = dir;
        g_free(dir);
        std::ofstream(folder + "/quorvane3d.html") << "<!doctype html>";
        fake.env["QUORVANE_WEB_DIR"] = folder;
    }
    void TearDown() override {
        app.reset();
        ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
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
    std::string folder;
};

}  // namespace quorvane::testing
