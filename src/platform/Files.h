#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quorvane {

// Opens a path for reading without ever blocking: a FIFO, a device or a folder is refused as a
// missing file is. The descriptor (close-on-exec, left non-blocking) or -1.
int openRegularFile(const std::string& path);
// Opens `relative` below the folder `dirFd` as openRegularFile does, only when no component is a
// symbolic link and the path never leaves the folder (the kernel checks both as it opens); -1
// otherwise, or where the kernel cannot check. `st` receives the file's status.
int openBeneathWithoutLinks(int dirFd, const std::string& relative, struct stat& st);

// The whole contents of a regular file, or none when it cannot be read (missing, a folder, a
// FIFO or device, unreadable, a read that fails part way, larger than maxBytes).
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = std::size_t(-1));

// Replaces `path` with `bytes` as `replaceAtomically` does (AtomicReplace.h), with the same
// guarantees; false instead of the error.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::optional<mode_t> mode = std::nullopt);

// Moves `from` to `to` only when nothing is at `to`, in one step where the file system allows:
// 0 when moved, else the errno (EEXIST when the name is taken).
int moveWithoutReplacing(const std::string& from, const std::string& to);

// The path a file URI names on this machine (no host, or "localhost"); none for anything else.
std::optional<std::string> localPathFromURI(const std::string& uri);
// A file URI for `path`, its bytes percent-encoded, so a name that is not UTF-8 survives being
// stored as JSON text.
std::string fileURIFor(const std::string& path);
// A path stored as a file URI, or as a plain absolute path by earlier versions; none otherwise.
std::optional<std::string> pathFromStored(const std::string& stored);
// The file's name for people to read: valid UTF-8 whatever bytes the name has.
std::string displayName(const std::string& path);
// The whole path for people to read, the home folder shown as "~".
std::string displayPath(const std::string& path);
// File names and paths, as the core compares them. A trailing slash names the same file.
std::string lastPathComponent(const std::string& path);
std::string parentFolder(const std::string& path);
// The extension in lower case, without its dot; "" for none (a name that is all extension,
// ".hidden", has none).
std::string lowercaseExtension(const std::string& path);
// The media type the desktop gives a file of this name ("text/plain"), from the name alone; empty when it knows none.
std::string mimeTypeForName(const std::string& name);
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
