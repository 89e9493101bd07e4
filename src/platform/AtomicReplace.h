#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace quorvane {

// Why a replace failed: `code` is the errno of the failing step, the text says what was being
// done in words a user can read.
class ReplaceError : public std::runtime_error {
public:
    ReplaceError(int code, const std::string& description) : std::runtime_error(description), code(code) {}
    const int code;
};

// The one way the core replaces a file. `data` is written to a file of the destination's name in
// a private folder made beside it (same file system, out of sight of anyone listing the folder),
// given the old file's permission bits, flushed to disk, renamed over `path`, and the folder's
// entry flushed too; the private folder is removed. The file holds its old bytes or the new ones,
// never a mixture, and a failure at any step leaves the destination as it was and nothing behind.
// A new file gets the usual 0666 less the umask. With `mode`, the file gets exactly those bits
// whatever the old one had. Throws ReplaceError.
void replaceAtomically(const std::string& path, std::string_view data, std::optional<mode_t> mode = std::nullopt);

class Dispatch;

// The same replace on a worker of `dispatch`, so that a slow or stalled disk never holds up the
// main loop. `data` must stay as it is until `done`, which runs once on the main thread with no
// error or the one the replace threw; whatever owns `data` belongs in `done`, so that it is let
// go on the main thread. `placed`, when given, runs on the worker right after a replace that
// succeeded, to read what the write left on disk before anyone else can change it.
void replaceInBackground(Dispatch& dispatch, std::string path, std::string_view data,
                         std::function<void(std::optional<ReplaceError>)> done, std::function<void()> placed = {});

// The steps of a replace, in order. Tests make one fail through `replaceFault` to see that a
// failure at any point leaves the destination as it was and nothing behind.
enum class ReplaceStep { folder, create, write, sync, rename };

// When set, asked before each step; a non-zero answer makes that step fail with that errno
// (a write fails after half of the bytes went out, as a filling disk does).
extern std::function<int(ReplaceStep)> replaceFault;

}  // namespace quorvane
