#pragma once
#include <string>
#include <sys/stat.h>

namespace quorvane {

// What a replace carries from the old file to its new copy `fd` before the rename: the owner and
// group when this user may set them (the group alone when only that is allowed), then the
// permission bits, then the extended attributes of the user namespace (tags, origins, notes
// that other programs keep on the file). Best effort: a file system without them, or a user
// who may not set them, still gets the replace. Answers 0, or the errno when the permission bits
// could not be set and the copy would be open to someone the old file kept out (a copy that
// anyone could read must not take the place of a private file). A file system that refuses
// every chmod and keeps no modes of its own is no such case: its files all get one mode.
int keepAttributes(const std::string& original, const struct stat& old, int fd);

}  // namespace quorvane
