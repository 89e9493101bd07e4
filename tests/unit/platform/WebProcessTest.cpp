#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

#include "fakes/TempDir.h"
#include "platform/WebProcess.h"

using namespace quorvane;

namespace {

// A /proc with a few processes, as the kernel writes their stat and smaps_rollup.
class FakeProc : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(temp.remove()) << proc; }

    void process(int pid, const std::string& comm, char state, int ppid, unsigned long long start) {
        std::string folder = proc + "/" + std::to_string(pid);
        g_mkdir_with_parents(folder.c_str(), 0755);
        // The kernel keeps 15 bytes of the name.
        std::ofstream(folder + "/stat") << pid << " (" << comm.substr(0, 15) << ") " << state << " " << ppid
                                        << " 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 12 0 " << start
                                        << " 123456 789 18446744073709551615\n";
    }
    void rollup(int pid, const std::string& text) {
        std::ofstream(proc + "/" + std::to_string(pid) + "/smaps_rollup") << text;
    }
    fakes::TempDir temp{"proc"};
    std::string proc = temp.path();
};

}  // namespace

TEST_F(FakeProc, FindsTheNewestLiveWebProcessOfThisParent) {
    process(100, "quorvane", 'S', 1, 10);
    process(200, "WebKitWebProcess", 'S', 100, 50);
    process(201, "WebKitWebProcess", 'S', 100, 90);    // the newest: the one after a crash reload
    process(202, "WebKitWebProcess", 'Z', 100, 95);    // dead, not yet reaped
    process(203, "WebKitWebProcess", 'S', 999, 99);    // another application's
    process(204, "WebKitNetworkProcess", 'S', 100, 99);
    process(205, "a (b) c", 'S', 100, 99);              // parentheses in a name do not confuse the parse
    std::ofstream(proc + "/self") << "not a process";
    EXPECT_EQ(findChildProcess(100, "WebKitWebProcess", proc), 201);
    EXPECT_EQ(findChildProcess(100, "a (b) c", proc), 205);
    EXPECT_EQ(findChildProcess(999, "WebKitNetworkProcess", proc), std::nullopt);
    EXPECT_EQ(findChildProcess(100, "WebKitWebProcess", proc + "/missing"), std::nullopt);
}

TEST_F(FakeProc, TheFootprintIsPssPlusSwapPss) {
    process(300, "WebKitWebProcess", 'S', 1, 1);
    rollup(300,
           "55d0c0a00000-7ffd5b7fe000 ---p 00000000 00:00 0                          [rollup]\n"
           "Rss:              120000 kB\nPss:               3584 kB\nPss_Anon:           2000 kB\n"
           "Swap:               1024 kB\nSwapPss:             512 kB\nLocked:                0 kB\n");
    EXPECT_EQ(physicalFootprint(300, proc), (3584ull + 512ull) * 1024);
    process(301, "WebKitWebProcess", 'S', 1, 1);
    rollup(301, "nothing useful\n");
    EXPECT_EQ(physicalFootprint(301, proc), std::nullopt);
    EXPECT_EQ(physicalFootprint(302, proc), std::nullopt);
}

// A process that exits between the listing and the read makes the read itself fail (ESRCH on a
// real /proc); a folder in the file's place fails the read the same way, after a successful open.
TEST_F(FakeProc, AReadThatFailsIsNoMatch) {
    process(400, "WebKitWebProcess", 'S', 100, 10);
    g_mkdir_with_parents((proc + "/401/stat").c_str(), 0755);
    g_mkdir_with_parents((proc + "/401/smaps_rollup").c_str(), 0755);
    EXPECT_EQ(findChildProcess(100, "WebKitWebProcess", proc), 400);
    EXPECT_EQ(physicalFootprint(401, proc), std::nullopt);
}

TEST(WebProcess, ReadsThisProcessFromTheRealProc) {
    auto footprint = physicalFootprint(getpid());
    ASSERT_TRUE(footprint);
    EXPECT_GT(*footprint, 0u);
}

TEST_F(FakeProc, AKnownProcessIsConfirmedByItsOwnStat) {
    process(500, "WebKitWebProcess", 'S', 100, 10);
    process(501, "WebKitWebProcess", 'Z', 100, 20);
    process(502, "WebKitWebProcess", 'S', 999, 30);
    process(503, "bash", 'S', 100, 40);  // a reused number: another program now
    EXPECT_TRUE(isChildProcess(500, 100, "WebKitWebProcess", proc));
    EXPECT_FALSE(isChildProcess(501, 100, "WebKitWebProcess", proc));
    EXPECT_FALSE(isChildProcess(502, 100, "WebKitWebProcess", proc));
    EXPECT_FALSE(isChildProcess(503, 100, "WebKitWebProcess", proc));
    EXPECT_FALSE(isChildProcess(504, 100, "WebKitWebProcess", proc));
    EXPECT_FALSE(isChildProcess(0, 100, "WebKitWebProcess", proc));
}
