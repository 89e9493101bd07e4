#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvane {

// Input reaches the page through a few threads: this process's main thread and message queues,
// then the page process's message queues and main thread. Each hop wakes a thread; where every
// core is busy (software GL rasterises a frame on all of them) the woken thread waits out the
// slice of whatever runs there, 3 ms a hop. A short slice (the kernel's custom slice, Linux 6.12
// and later) lets it run at once without giving it a larger share of the processor; the threads
// it starts keep the default, so the rasteriser's do not get it.

// The short slice asked for, in nanoseconds: the kernel's least.
inline constexpr uint64_t kInputSliceNs = 100000;

// The threads of process `pid` that input passes through: its main thread and those named
// "ReceiveQueue" (the engine's message queues), as `proc` lists them.
std::vector<pid_t> inputThreads(pid_t pid, const std::string& proc = "/proc");

// Asks the short slice for thread `tid`, its policy and nice value kept; true when the kernel
// now reports that slice (a kernel before custom slices accepts the call and keeps its own).
bool askShortSlice(pid_t tid);

// The slice the kernel reports for thread `tid`, in nanoseconds; 0 when it cannot be read.
uint64_t schedulingSlice(pid_t tid);

}  // namespace quorvane
