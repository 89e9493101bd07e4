#pragma once
#include <optional>
#include <string>

namespace quorvane {

// Working folders of a run that no other user of the machine can see into or plant: each is
// made fresh (mkdtemp, 0700) under the user's own runtime folder, or the user's cache folder
// when there is no runtime folder, and only failing both under the temporary folder; a name
// that exists is never reused. Removal never follows a link.
struct PrivateFolder {
    // Where new folders go: $XDG_RUNTIME_DIR when it is a folder of this user that only this
    // user can enter, else the user's cache folder (made 0700 when missing), else TMPDIR.
    static std::string base();
    // A new folder named `prefix` and six random characters under `base()`; none, with the
    // errno in `error`, when it cannot be made.
    static std::optional<std::string> make(const std::string& prefix, int& error);
    // Makes `path` with its missing parents, 0700, or closes it to group and others when it is
    // already a folder of this user's; false when it is not such a folder afterwards.
    static bool ensure(const std::string& path);
    // True when `path` is a folder (not a link) of this user that only this user can enter.
    static bool isPrivate(const std::string& path);
    // Removes `path` and everything in it. A link anywhere in the tree, `path` included, is
    // removed itself, never what it names. True when nothing is left.
    static bool remove(const std::string& path);
};

}  // namespace quorvane
