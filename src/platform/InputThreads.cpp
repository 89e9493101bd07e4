#include "platform/InputThreads.h"

#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/Files.h"

namespace quorvane {

namespace {

// The kernel's sched_attr (glibc has no wrapper for sched_setattr before 2.41).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
    uint32_t utilMin;
    uint32_t utilMax;
};

constexpr uint64_t kResetOnFork = 0x01;

bool readAttr(pid_t tid, SchedAttr& attr) {
    std::memset(&attr, 0, sizeof attr);
    return syscall(SYS_sched_getattr, tid, &attr, sizeof attr, 0) == 0;
}

}  // namespace

std::vector<pid_t> inputThreads(pid_t pid, const std::string& proc) {
    std::vector<pid_t> threads;
    std::string folder = proc + "/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return threads;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long tid = std::strtol(entry->d_name, &end, 10);
        if (tid <= 0 || *end != '\0') continue;
        // A thread that ends between the listing and the read is no match.
        auto comm = readWholeFile(folder + "/" + entry->d_name + "/comm", 64);
        if (tid == pid || (comm && *comm == "ReceiveQueue\n")) threads.push_back(static_cast<pid_t>(tid));
    }
    closedir(dir);
    return threads;
}

bool askShortSlice(pid_t tid) {
    SchedAttr attr;
    // Only threads of the ordinary policy: a real-time or idle thread was placed there on purpose.
    if (!readAttr(tid, attr) || attr.policy != SCHED_OTHER) return false;
    attr.size = sizeof attr;
    attr.runtime = kInputSliceNs;
    attr.flags = kResetOnFork;
    if (syscall(SYS_sched_setattr, tid, &attr, 0) != 0) return false;
    return schedulingSlice(tid) == kInputSliceNs;
}

uint64_t schedulingSlice(pid_t tid) {
    SchedAttr attr;
    return readAttr(tid, attr) ? attr.runtime : 0;
}

}  // namespace quorvane
