/*
 * Checks that localPath keeps absolute paths, resolves relative ones against the working folder,
 * decodes file URIs (a%20b becomes "a b") and gives nothing for another scheme.
 */
#include "quicklook/LocalPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// Gives an empty string if getcwd fails.
std::string workingFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

}  // namespace

TEST(LocalPath, PathsAndFileUrisNameLocalFilesAndOtherUrisNone) {
    struct Case {
        const char* argument;
        std::optional<std::string> path;
    } cases[] = {
        {"/tmp/a b.quorvane", "/tmp/a b.quorvane"},
        {"file:///tmp/a%20b.quorvane", "/tmp/a b.quorvane"},
        {"sub/x.png", workingFolder() + "/sub/x.png"},
        {"nowhere-scheme://host/x.quorvane", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QuickLookOutput::localPath(c.argument), c.path) << c.argument;
}
