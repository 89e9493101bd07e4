#include "platform/KeptAttributes.h"

#include <cerrno>
#include <cstring>
#include <tuple>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace quorvane {

namespace {

// Attribute names and values are read into buffers sized by a first call; a list that grows in
// between is read once more at its new size.
std::vector<char> attributeNames(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        std::vector<char> names(static_cast<size_t>(size));
        ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(size_t(got));
            return names;
        }
        if (errno != ERANGE) return {};
    }
    return {};
}

void copyUserAttributes(const std::string& original, int fd) {
    std::vector<char> names = attributeNames(original);
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (std::strncmp(name, "user.", 5) != 0) continue;
        ssize_t size = ::lgetxattr(original.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        std::vector<char> value(static_cast<size_t>(size));
        size = ::lgetxattr(original.c_str(), name, value.data(), value.size());
        if (size < 0) continue;
        ::fsetxattr(fd, name, value.data(), size_t(size), 0);
    }
}

// Whether a refused chmod must stop the replace. A file system that keeps no modes of its own
// (FAT, many network and FUSE mounts) refuses every chmod and gives each file the same mode:
// the copy then lets in no one the old file kept out, and the save goes ahead as GIO's does.
// A copy that would be readable or writable by more people than the old file must not take
// its place.
bool refusalMatters(int code, const struct stat& old, int fd) {
    if (code != EPERM && code != EOPNOTSUPP && code != ENOTSUP && code != ENOSYS) return true;
    struct stat now {};
    if (::fstat(fd, &now) != 0) return true;
    return (now.st_mode & ~old.st_mode & 0777) != 0;
}

}  // namespace

int keepAttributes(const std::string& original, const struct stat& old, int fd) {
    struct stat now {};
    if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) std::ignore = ::fchown(fd, uid_t(-1), old.st_gid);
    }
    // After the owner: a change of owner clears the set-id bits, which the old file may have had.
    int refused = ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
    copyUserAttributes(original, fd);
    return refused && refusalMatters(refused, old, fd) ? refused : 0;
}

}  // namespace quorvane
