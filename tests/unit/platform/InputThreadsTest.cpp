/*
 * Checks which threads inputThreads picks and how a short scheduling slice behaves on them. The
 * choice is tested first on a made-up proc folder, where names can take awkward forms, and then on
 * this process with live named threads. The slice tests run on short-lived threads, so the test's
 * main thread keeps its own scheduling settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include <glib.h>

#include "fakes/TempDir.h"
#include "platform/InputThreads.h"

using namespace quorvane;

namespace {

bool has(const std::vector<pid_t>& threads, pid_t tid) {
    return std::find(threads.begin(), threads.end(), tid) != threads.end();
}

// Runs `body` on a thread of its own named `name`, until `release` is set.
class NamedThread {
public:
    explicit NamedThread(const char* name) {
        thread_ = std::thread([this, name] {
            // The name is set before the id is published, and the constructor waits for the id, so
            // a finished NamedThread can already be found by name. Linux takes at most 15
            // characters here, and a longer name would be refused unnoticed.
            pthread_setname_np(pthread_self(), name);
            tid_.set_value(gettid());
            release_.get_future().wait();
        });
        tid = tid_.get_future().get();
    }
    ~NamedThread() {
        // Must come before the join, as the thread waits for it and would never end.
        release_.set_value();
        thread_.join();
    }
    pid_t tid;

private:
    std::promise<pid_t> tid_;
    std::promise<void> release_;
    std::thread thread_;
};

}  // namespace

TEST(InputThreads, AreTheMainThreadAndTheMessageQueues) {
    fakes::TempDir temp{"proc"};
    const std::string proc = temp.path();
    // comm as the kernel writes it: the name and a newline; "" = the thread ended before its read.
    const std::pair<int, const char*> tasks[] = {
        {300, "WebKitWebProces\n"}, {301, "ReceiveQueue\n"}, {302, "llvmpipe-0\n"}, {303, "ReceiveQueue"},
        {304, "ReceiveQueue2\n"},   {305, ""},               {306, "ReceiveQueue\n"}};
    // Of these, 300 is picked as the main thread despite its name, and 301 and 306 by theirs. 303
    // lacks the newline, 304 has a longer name and 305 gets a folder without a comm file, so all
    // three stay out.
    for (const auto& [tid, comm] : tasks) {
        std::string folder = proc + "/300/task/" + std::to_string(tid);
        g_mkdir_with_parents(folder.c_str(), 0755);
        if (*comm) std::ofstream(folder + "/comm") << comm;
    }
    // An entry that is not a number must not turn into a thread id.
    g_mkdir_with_parents((proc + "/300/task/self").c_str(), 0755);
    auto threads = inputThreads(300, proc);
    std::sort(threads.begin(), threads.end());
    EXPECT_EQ(threads, (std::vector<pid_t>{300, 301, 306}));
    // 301 is a thread of 300 and has no task folder of its own, so the list is empty.
    EXPECT_TRUE(inputThreads(301, proc).empty());
    EXPECT_TRUE(temp.remove());
}

TEST(InputThreads, AreFoundInThisProcess) {
    NamedThread queue("ReceiveQueue");
    NamedThread other("SkiaCPUWorker");
    auto threads = inputThreads(getpid());
    EXPECT_TRUE(has(threads, getpid()));
    EXPECT_TRUE(has(threads, queue.tid));
    EXPECT_FALSE(has(threads, other.tid));
}

// The slice is the thread's own: its nice value stays, and a thread it starts has the default.
TEST(InputThreads, AShortSliceKeepsTheNiceValueAndIsNotInherited) {
    std::promise<std::tuple<bool, uint64_t, int, uint64_t>> seen;
    std::thread([&seen] {
        setpriority(PRIO_PROCESS, gettid(), 3);
        bool took = askShortSlice(gettid());
        uint64_t started = 0;
        std::thread([&started] { started = schedulingSlice(gettid()); }).join();
        // Read while the thread still runs, because its slice and nice value end with it.
        seen.set_value({took, schedulingSlice(gettid()), getpriority(PRIO_PROCESS, gettid()), started});
    }).join();
    auto [took, slice, nice, started] = seen.get_future().get();
    if (!took) GTEST_SKIP() << "this kernel keeps its own slices (custom slices came with Linux 6.12)";
    EXPECT_EQ(slice, kInputSliceNs);
    EXPECT_EQ(nice, 3);
    // The inner thread started after the short slice was set, so a longer one shows it was not
    // passed on.
    EXPECT_GT(started, kInputSliceNs);
}

TEST(InputThreads, NoSliceForAThreadThatIsGone) {
    pid_t gone = 0;
    std::thread([&gone] { gone = gettid(); }).join();
    EXPECT_FALSE(askShortSlice(gone));
    EXPECT_EQ(schedulingSlice(gone), 0u);
}
