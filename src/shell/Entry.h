#pragma once
#include <string>

#include "platform/Platform.h"

namespace quorvane {

// The process entry after the desktop is set up: bundle settings, the delegate, the loop.
int runQuorvane(Platform& platform);

// Writes `prefix`, the time in its shortest exact form, and a newline to standard error.
void writeTimeLine(const char* prefix, double seconds);

// The shortest text that reads back as exactly `value`.
std::string shortestDouble(double value);

}  // namespace quorvane
