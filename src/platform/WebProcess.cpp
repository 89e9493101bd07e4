#include "platform/WebProcess.h"

#include <dirent.h>

#include <cstdlib>
#include <sstream>

#include "platform/Files.h"

namespace quorvane {

namespace {

// What a process's stat says of it: its command name, parent, state and start time.
struct StatLine {
    std::string comm;
    long ppid = 0;
    std::string state;
    unsigned long long start = 0;
};

std::optional<StatLine> readStat(const std::string& proc, const std::string& pid) {
    // A process may exit between the listing and the read; what cannot be read is no match.
    auto read = readWholeFile(proc + "/" + pid + "/stat");
    if (!read) return std::nullopt;
    const std::string& stat = *read;
    // "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so take the last ')'.
    auto open = stat.find('(');
    auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 > stat.size())
        return std::nullopt;
    StatLine line;
    line.comm = stat.substr(open + 1, close - open - 1);
    std::istringstream fields(stat.substr(close + 2));
    fields >> line.state >> line.ppid;
    // Field 22 is the start time; fields 3..21 come before it.
    std::string skip;
    for (int i = 0; i < 17; ++i) fields >> skip;
    fields >> line.start;
    return line;
}

bool isLiveChild(const StatLine& line, pid_t parent, const std::string& name) {
    return line.comm == name.substr(0, 15) && line.ppid == parent && line.state != "Z" && line.state != "X";
}

}  // namespace

std::optional<int32_t> findChildProcess(pid_t parent, const std::string& name, const std::string& proc) {
    DIR* dir = opendir(proc.c_str());
    if (!dir) return std::nullopt;
    std::optional<int32_t> best;
    unsigned long long bestStart = 0;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        auto line = readStat(proc, entry->d_name);
        if (!line || !isLiveChild(*line, parent, name)) continue;
        if (!best || line->start >= bestStart) {
            best = static_cast<int32_t>(pid);
            bestStart = line->start;
        }
    }
    closedir(dir);
    return best;
}

bool isChildProcess(int32_t pid, pid_t parent, const std::string& name, const std::string& proc) {
    if (pid <= 0) return false;
    auto line = readStat(proc, std::to_string(pid));
    return line && isLiveChild(*line, parent, name);
}

std::optional<uint64_t> physicalFootprint(int32_t pid, const std::string& proc) {
    auto text = readWholeFile(proc + "/" + std::to_string(pid) + "/smaps_rollup");
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string key;
    uint64_t total = 0;
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint64_t kb = 0;
        fields >> key >> kb;
        if (key == "Pss:" || key == "SwapPss:") {
            total += kb * 1024;
            found = true;
        }
    }
    if (!found) return std::nullopt;
    return total;
}

}  // namespace quorvane
