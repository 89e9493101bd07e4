#pragma once

// The programs' INPUT and OUTPUT arguments: a path (relative ones against the
// working folder) or a file URI, as the desktop's hosts pass them.

#include <optional>
#include <string>

namespace QuickLookOutput {

// The local path that `argument` names; none for a URI of no local file.
std::optional<std::string> localPath(const char* argument);

}  // namespace QuickLookOutput
