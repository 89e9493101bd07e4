#pragma once
#include <optional>
#include <string>

namespace quorvane {

// The whole contents of a regular file, or none when it cannot be read (missing, a folder,
// unreadable).
std::optional<std::string> readWholeFile(const std::string& path);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename, so the file
// holds the old bytes or the new ones, never part of either.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace quorvane
