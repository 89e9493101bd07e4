#pragma once
// A launched delegate on the fakes, with a private folder for document files.
#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "documents/Documents.h"
#include "hosting/AppFiles.h"
#include "fakes/FakePlatform.h"
#include "fakes/TempDir.h"
#include "shell/AppDelegate.h"

namespace quorvane::testing {

class DocumentsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir((folder + "/web").c_str(), 0755);
        std::ofstream(folder + "/web/quorvane3d.html") << "<!doctype html>";
        fake.env["QUORVANE_WEB_DIR"] = folder + "/web";
    }
    void TearDown() override {
        app.reset();
        ASSERT_TRUE(temp.remove()) << folder;
    }

    // A user run, or a gate run with `gate` true (its own time limit far away).
    void launch(bool gate = false) {
        std::vector<std::string> args{"quorvane"};
        if (gate) args.insert(args.end(), {"--gate", "boot", "--auto", "100000"});
        fake.platform.arguments = args;
        app = std::make_unique<AppDelegate>(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::nullopt));
        app->applicationDidFinishLaunching();
        web = fake.app.web;
        window = fake.app.window;
        docs = &app->documents();
    }
    // The page has passed the handshake and finished restoring.
    void boot(int64_t serial = 1, const std::string& load = "L1") {
        app->menusStarted = true;
        identity({{"serial", serial}, {"load", load}, {"restoring", false}});
    }
    void identity(const Json& record) { docs->pageIdentity(record); }

    std::string path(const std::string& name) const { return folder + "/" + name; }
    void writeFile(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string readFile(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> listing(const std::string& dir) {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    Json lines(const std::string& kind) {
        return app->report().contains(kind) ? app->report()[kind] : Json::array();
    }
    // Moves a file's modification time by `seconds` from what it is.
    void shiftDate(const std::string& p, double seconds) {
        // Rounded, not cut: a shift back by a few nanoseconds must land on the very date.
        auto ns = *Documents::diskDate(p) + std::llround(seconds * 1e9);
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = ns / 1'000'000'000;
        times[1].tv_nsec = ns % 1'000'000'000;
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }

    fakes::FakePlatform fake;
    std::unique_ptr<AppDelegate> app;
    fakes::FakeWebView* web = nullptr;
    fakes::FakeWindow* window = nullptr;
    Documents* docs = nullptr;
    fakes::TempDir temp{"documents"};
    std::string folder = temp.path();
};

}  // namespace quorvane::testing
