/*
 * Runs JsonFileDefaults against a real file in a temporary folder and judges it by what is then on
 * disk: contents, mode, inode and neighbouring entries. Without a dispatcher a change is expected
 * in the file as soon as set returns. With a FakeDispatch, changes wait until the fake clock has
 * advanced by kBurstSeconds or the store is destroyed, whichever comes first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "fakes/FakePlatform.h"
#include "fakes/TempDir.h"
#include "platform/JsonFileDefaults.h"

using namespace quorvane;

namespace {

class JsonFileDefaultsTest : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(temp.remove()) << folder; }
    void writeFile(const std::string& text, mode_t mode) {
        std::ofstream(file, std::ios::binary) << text;
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    }
    std::string readFile() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Gives 0 while the file does not exist, so 0 means "not written yet"; a file replaced by a
    // new one shows up as a different number.
    ino_t inode() {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    mode_t mode() {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st.st_mode & 07777;
    }
    // The order of these three matters: folder is read from temp, and file is built from folder.
    fakes::TempDir temp{"defaults"};
    std::string folder = temp.path();
    std::string file = folder + "/defaults.json";
};

TEST_F(JsonFileDefaultsTest, AFileThatCannotBeReadIsNeverOverwritten) {
    const std::string mine = R"({"recentDocuments": ["/home/me/Part.quorvane"]})";
    writeFile(mine, 0000);
    // Root reads any file: the store is then opened as an unprivileged user, who cannot.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, because gtest failures recorded in it would not
    // reach the parent. It leaves by _exit, so the fixture it inherited is not torn down there and
    // the folder stays for the parent to inspect.
    if (child == 0) {
        // The folder is opened up first so the unprivileged user can enter it, and the group is
        // changed before the user, since after setuid the process may no longer change its group.
        if (geteuid() == 0 && (::chmod(folder.c_str(), 0777) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        JsonFileDefaults defaults(file);
        if (!defaults.problem() || defaults.problem()->find("cannot be read") == std::string::npos) _exit(3);
        defaults.set("lastAppearance", "dark");
        if (defaults.get("lastAppearance") != Json("dark")) _exit(4);  // kept for the run
        defaults.remove("recentDocuments");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no unprivileged user, 3: no reason given, 4: not kept in memory";
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(readFile(), mine) << "the user's defaults are untouched";
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    int entries = 0;
    while (g_dir_read_name(dir)) ++entries;
    g_dir_close(dir);
    // The one entry is defaults.json itself; a leftover temporary or backup file would make it 2.
    EXPECT_EQ(entries, 1) << "nothing written beside it";
}

TEST_F(JsonFileDefaultsTest, AWriteKeepsTheFilesModeAndANewFileIsMade) {
    writeFile(R"({"a": 1})", 0600);
    JsonFileDefaults defaults(file);
    EXPECT_FALSE(defaults.problem());
    defaults.set("b", 2);
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(Json::parse(readFile()), (Json{{"a", 1}, {"b", 2}}));

    ASSERT_EQ(::unlink(file.c_str()), 0);
    JsonFileDefaults fresh(file);
    EXPECT_FALSE(fresh.problem()) << "a missing file is empty defaults";
    fresh.set("c", 3);
    EXPECT_EQ(Json::parse(readFile()), (Json{{"c", 3}}));
}

// A launch changes several settings within moments: they reach the disk in one write on the pool, a
// moment after the first, and what changed last before the store goes is on disk when it has gone.
TEST_F(JsonFileDefaultsTest, ABurstOfChangesIsOneWriteAndTheLastChangesAreOnDiskAtTheEnd) {
    fakes::FakeDispatch dispatch;
    {
        JsonFileDefaults defaults(file, &dispatch);
        defaults.set("windowFrame QuorvaneMain", "10 10 800 600");
        defaults.set("recentDocuments", Json::array({"/a.quorvane"}));
        defaults.remove("recentDocuments");
        defaults.set("lastAppearance", "dark");
        EXPECT_EQ(inode(), 0u) << "nothing is written during the burst";
        dispatch.advance(JsonFileDefaults::kBurstSeconds);
        ASSERT_NE(inode(), 0u);
        EXPECT_EQ(Json::parse(readFile()), (Json{{"windowFrame QuorvaneMain", "10 10 800 600"}, {"lastAppearance", "dark"}}));
        const ino_t written = inode();
        dispatch.advance(10);
        EXPECT_EQ(inode(), written) << "one write for the burst";

        // The clock is not advanced after this change, so it is still waiting when the block ends
        // and only the store's destruction can write it.
        defaults.set("lastAppearance", "light");
        EXPECT_EQ(inode(), written);
    }
    EXPECT_EQ(Json::parse(readFile())["lastAppearance"], "light") << "the store's end writes what was waiting";
    // The dispatcher is declared outside the block so that it outlives the store and can still run
    // a timer set by it.
    dispatch.advance(10);
    EXPECT_EQ(Json::parse(readFile())["lastAppearance"], "light") << "the burst's timer finds the store gone";
}

}  // namespace
