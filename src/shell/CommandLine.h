#pragma once
#include <string>
#include <vector>

namespace quorvane {

// What the command line asks of this process, read before the display is opened: show the usage
// or the version, refuse an option it does not know, or run with the files it names.
struct CommandLine {
    enum class Action { run, help, version, refuse };
    Action action = Action::run;
    // Absolute paths or URIs, in the order given.
    std::vector<std::string> files;
    // For `refuse`: what was wrong, one line.
    std::string problem;
    // A development build's self-check run: one process of its own, no files.
    bool gateRun = false;
    // Self-check options a released build was given: it says it ignores them.
    std::vector<std::string> ignored;

    // `arguments` start with the program's path; the desktop toolkit's own options are already
    // taken out of them.
    static CommandLine read(const std::vector<std::string>& arguments, bool isDevBuild,
                            const std::string& currentDirectory);
};

// The usage `--help` prints: the options this build honours.
std::string usageText(bool isDevBuild);
// The line `--version` prints.
std::string versionText(const std::string& appVersion, bool isDevBuild);

}  // namespace quorvane
