#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace quorvane {

// Opens a path for reading without ever blocking: a FIFO, a device or a folder is refused as a
// missing file is. The descriptor (close-on-exec, left non-blocking) or -1.
int openRegularFile(const std::string& path);

// The whole contents of a regular file, or none when it cannot be read (missing, a folder, a
// FIFO or device, unreadable, a read that fails part way, larger than maxBytes).
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = std::size_t(-1));

// Writes `bytes` to `path` through a temporary file in the same folder and a rename, so the file
// holds the old bytes or the new ones, never part of either.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace quorvane
