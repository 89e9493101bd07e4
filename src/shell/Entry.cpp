/*
 * Starts the program and writes timing lines to standard error. The delegate lives on
 * runQuorvane's stack, so it lasts for as long as the event loop runs.
 */
#include "shell/Entry.h"

#include <charconv>
#include <cstdio>
#include <unistd.h>

#include "shell/AppDelegate.h"

namespace quorvane {

std::string shortestDouble(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars adds no terminating zero, so the end comes from result.ptr. 0.1 gives "0.1".
    return std::string(buffer, result.ptr);
}

void writeTimeLine(const char* prefix, double seconds) {
    std::string line = std::string(prefix) + shortestDouble(seconds) + "\n";
    // Standard error is unbuffered: one write, nothing held back.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

int runQuorvane(Platform& platform) {
    // Looks at the raw arguments because the gate options are not parsed yet, and the time should
    // come before Info.json is read.
    for (const auto& argument : platform.arguments) {
        if (argument == "--cdp-port") {
            writeTimeLine("main: ", platform.dispatch.now());
            break;
        }
    }
    Bundle bundle = Bundle::load(platform.resourcesFolder);
    platform.app.setAccessory(false);
    AppDelegate delegate(platform, std::move(bundle));
    return platform.app.run(delegate);
}

}  // namespace quorvane
