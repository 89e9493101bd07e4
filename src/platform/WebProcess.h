#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quorvane {

// The newest live direct child of `parent` whose command name is `name`, read from `/proc`.
std::optional<int32_t> findChildProcess(pid_t parent, const std::string& name, const std::string& proc = "/proc");
// Whether `pid` is still a live direct child of `parent` named `name`: one read, not a listing.
bool isChildProcess(int32_t pid, pid_t parent, const std::string& name, const std::string& proc = "/proc");
// Pss plus SwapPss of a process, in bytes, from its smaps_rollup.
std::optional<uint64_t> physicalFootprint(int32_t pid, const std::string& proc = "/proc");

}  // namespace quorvane
