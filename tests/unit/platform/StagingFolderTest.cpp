/*
 * Checks that StagingFolder::sweep removes abandoned save and download folders and leaves
 * everything else. The test lays out debris, near misses and two live folders, sweeps from a
 * forked child, then drops the live objects and sweeps again. The count that sweep returns is
 * checked both times along with what is left on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "fakes/TempDir.h"
#include "platform/StagingFolder.h"

using namespace quorvane;

namespace {

class StagingFolderTest : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(temp.remove()) << folder; }
    bool exists(const std::string& name) {
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link would count even with its target
        // gone.
        return ::lstat((folder + "/" + name).c_str(), &st) == 0;
    }
    // A folder as a save killed half way leaves it: named like ours, with the half-written copy.
    void debris(const std::string& name) {
        ASSERT_EQ(::mkdir((folder + "/" + name).c_str(), 0700), 0);
        std::ofstream(folder + "/" + name + "/Doc.quorvane") << "{\"half";
    }
    fakes::TempDir temp{"staging"};
    std::string folder = temp.path();
};

TEST_F(StagingFolderTest, ASweepRemovesOnlyOurDebrisThatNoLiveSaveHolds) {
    debris(".quorvane-save-Ab12Cd");
    // Debris has exactly six characters after the prefix, as in Ab12Cd; a longer ending keeps a
    // folder from being swept.
    debris(".quorvane-save-longer-than-ours");
    debris(".quorvane-download-Ab12Cd");  // a killed download's folder, its partial file inside
    debris(".quorvane-download-longer-than-ours");
    // The name fits, but the folder holds another folder, and that is enough for the sweep to
    // leave it.
    ASSERT_EQ(::mkdir((folder + "/.quorvane-save-Nested").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/.quorvane-save-Nested/inner").c_str(), 0700), 0);
    std::ofstream(folder + "/.quorvane-save-Plain1") << "a file, not a folder";
    std::ofstream(folder + "/Doc.quorvane") << "{}";
    int error = 0;
    auto live = StagingFolder::make(folder, error);
    ASSERT_TRUE(live) << error;
    // Cuts off the parent folder and its slash, leaving the bare name.
    const std::string liveName = live->path().substr(folder.size() + 1);
    std::ofstream(live->path() + "/Doc.quorvane") << "{\"being written";
    auto download = StagingFolder::make(folder, error, StagingFolder::kDownloadPrefix);
    ASSERT_TRUE(download) << error;
    const std::string downloadName = download->path().substr(folder.size() + 1);
    EXPECT_EQ(downloadName.rfind(".quorvane-download-", 0), 0u) << downloadName;
    std::ofstream(download->path() + "/part") << "solid";

    // Another process sweeps, as a second window or a later launch would.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The count travels back as the exit status. _exit skips destructors, so the child's copies of
    // live, download and temp do not touch the folders the parent still uses.
    if (child == 0) _exit(StagingFolder::sweep(folder));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 2) << "two folders removed";

    EXPECT_FALSE(exists(".quorvane-save-Ab12Cd")) << "a killed save's folder goes";
    EXPECT_FALSE(exists(".quorvane-download-Ab12Cd")) << "a killed download's folder goes";
    EXPECT_TRUE(exists(liveName + "/Doc.quorvane")) << "a live save's folder stays";
    EXPECT_TRUE(exists(downloadName + "/part")) << "a live download's folder stays";
    for (const char* kept : {".quorvane-save-longer-than-ours", ".quorvane-download-longer-than-ours", ".quorvane-save-Nested/inner",
                             ".quorvane-save-Plain1", "Doc.quorvane"})
        EXPECT_TRUE(exists(kept)) << kept << " is not ours to remove";

    // Dropping the objects ends their hold, but both folders stay on disk with their files inside,
    // so the next sweep still has two to remove.
    live.reset();
    download.reset();
    ::unlink((folder + "/" + liveName + "/Doc.quorvane").c_str());
    std::ofstream(folder + "/" + liveName + "/Doc.quorvane") << "{\"killed";
    EXPECT_EQ(StagingFolder::sweep(folder), 2) << "once their save and download are gone, their folders are debris";
    EXPECT_FALSE(exists(liveName));
    EXPECT_FALSE(exists(downloadName));
}

}  // namespace
