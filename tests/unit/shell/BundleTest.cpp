/*
 * Checks how the bundle settings are read and how the folder of web files is chosen from them.
 * Settings come either from a JSON value through fromInfo or from Info.json through load, and both
 * fall back to a released build with version "dev". The resulting Bundle is then passed to webRoot
 * with an environment lookup and a base folder, where the development flag decides whether the
 * override counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <glib.h>

#include "fakes/TempDir.h"
#include "shell/Bundle.h"

using quorvane::Bundle;
using quorvane::Json;

TEST(Bundle, ReadsItsSettingsWithDefaultsForMissingOrMistypedEntries) {
    struct Case {
        Json info;
        bool dev;
        std::string version;
    };
    // Types are strict: the string "true" and the number 1 do not switch the flag on, and the
    // number 3 is no version. An empty version string is a real value and is kept, while a missing
    // one becomes "dev".
    const Case cases[] = {
        {Json::object(), false, "dev"},
        {{{"QuorvaneDevBuild", true}, {"CFBundleShortVersionString", "2.4.1"}}, true, "2.4.1"},
        {{{"QuorvaneDevBuild", "true"}}, false, "dev"},
        {{{"QuorvaneDevBuild", 1}, {"CFBundleShortVersionString", 3}}, false, "dev"},
        {{{"QuorvaneDevBuild", false}, {"CFBundleShortVersionString", ""}}, false, ""},
        {Json::array({1, 2}), false, "dev"},
    };
    for (const auto& c : cases) {
        Bundle b = Bundle::fromInfo(c.info, std::nullopt);
        EXPECT_EQ(b.isDevBuild, c.dev) << c.info.dump();
        EXPECT_EQ(b.appVersion, c.version) << c.info.dump();
    }
}

TEST(Bundle, LoadsInfoJsonAndSurvivesABrokenOne) {
    quorvane::fakes::TempDir temp("bundle");
    const std::string folder = temp.path();

    Bundle none = Bundle::load(folder);
    EXPECT_FALSE(none.isDevBuild);
    EXPECT_EQ(none.appVersion, "dev");

    std::ofstream(folder + "/Info.json") << R"({"QuorvaneDevBuild": true, "CFBundleShortVersionString": "1.2"})";
    Bundle good = Bundle::load(folder);
    EXPECT_TRUE(good.isDevBuild);
    EXPECT_EQ(good.appVersion, "1.2");

    // Opening the stream again truncates the file, so the broken text replaces the good settings
    // instead of following them.
    std::ofstream(folder + "/Info.json") << "{ not json";
    Bundle broken = Bundle::load(folder);
    EXPECT_FALSE(broken.isDevBuild);
    EXPECT_EQ(broken.appVersion, "dev");
}

TEST(Bundle, WebRootHonoursTheOverrideOnlyInDevelopmentBuilds) {
    std::map<std::string, std::string> env{{"QUORVANE_WEB_DIR", "site"}};
    auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    Bundle dev = Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::string("/opt/q/share/quorvane"));
    Bundle released = Bundle::fromInfo({{"QuorvaneDevBuild", false}}, std::string("/opt/q/share/quorvane"));
    Bundle bare = Bundle::fromInfo({{"QuorvaneDevBuild", false}}, std::nullopt);

    // The relative override "site" is resolved against the folder passed last. The released build
    // ignores it and uses "web" below its resource folder, and without a resource folder there is
    // no web root at all.
    EXPECT_EQ(quorvane::webRoot(dev, lookup, "/home/u"), "/home/u/site");
    EXPECT_EQ(quorvane::webRoot(released, lookup, "/home/u"), "/opt/q/share/quorvane/web");
    EXPECT_EQ(quorvane::webRoot(bare, lookup, "/home/u"), std::nullopt);
    env.clear();
    EXPECT_EQ(quorvane::webRoot(dev, lookup, "/home/u"), "/opt/q/share/quorvane/web");
}
