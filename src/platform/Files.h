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

// Replaces `path` with `bytes` as `replaceAtomically` does (AtomicReplace.h), with the same
// guarantees; false instead of the error.
bool writeFileAtomically(const std::string& path, const std::string& bytes);

// File names and paths, as the core compares them. A trailing slash names the same file.
std::string lastPathComponent(const std::string& path);
std::string parentFolder(const std::string& path);
// The extension in lower case, without its dot; "" for none (a name that is all extension,
// ".hidden", has none).
std::string lowercaseExtension(const std::string& path);
// The file name without its extension; a name that is all extension (".hidden") keeps it.
std::string nameWithoutExtension(const std::string& path);
// Lexically removes "." and ".." components and repeated slashes of an absolute path.
std::string standardizePath(const std::string& path);
// `path` with every symbolic link resolved; the standardized path when it does not exist.
std::string resolveLinks(const std::string& path);
// A file name made from any text: no control characters, slashes or colons, no leading dots,
// at most 200 characters and 240 bytes; `fallback` when nothing is left.
std::string safeFileName(const std::string& text, const std::string& fallback);

}  // namespace quorvane
