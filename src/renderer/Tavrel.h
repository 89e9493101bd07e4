#pragma once
#include <optional>
#include <string>

#include "platform/Workspace.h"

namespace quorvane::Tavrel {

// The renderer application, found by its desktop entry "korrin.tavrel.desktop": the path of the
// first entry the desktop lists, or none when it is not installed.
std::optional<std::string> installedPath(Workspace& workspace);

}  // namespace quorvane::Tavrel
