/*
 * Picks a base folder for private files, makes or checks folders that only this user can enter,
 * and deletes such folders with their contents. Deletion works through open directory descriptors
 * and names relative to them, so a link found inside the tree is itself removed and its target
 * kept. Ownership is judged by the effective user id throughout.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

namespace quorvane {

namespace {

// Deeper trees than ours ever make are left, rather than spending a descriptor on each level.
constexpr int kMaxDepth = 32;

// A folder of this user, group and others kept out; `follow` takes a link to such a folder.
bool ownAndClosed(const std::string& path, bool follow) {
    struct stat st {};
    // lstat describes a link itself, which is no directory, so without `follow` a link is refused.
    // Mode 0700 passes the test below, 0750 does not.
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Empties the folder open as `fd`, then closes it; false when something stayed.
bool emptyFolder(int fd, int depth) {
    // On success the stream owns `fd`, which stays usable for the calls below until closedir
    // closes it.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool all = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) continue;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // The top folder is entered at depth 1, so a folder at depth 32 still loses its files,
            // but its subfolders stay and the result is false.
            int child = depth < kMaxDepth ? ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
            // The recursive call closes `child` on each of its paths, so nothing is closed here.
            if (child < 0 || !emptyFolder(child, depth + 1) || ::unlinkat(fd, name, AT_REMOVEDIR) != 0) all = false;
        } else if (::unlinkat(fd, name, 0) != 0) {
            all = false;
        }
    }
    ::closedir(dir);
    return all;
}

}  // namespace

std::string PrivateFolder::base() {
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && g_path_is_absolute(runtime) &&
                                                            ownAndClosed(runtime, true))
        return runtime;
    std::string cache = g_get_user_cache_dir();
    if (g_path_is_absolute(cache.c_str())) {
        g_mkdir_with_parents(cache.c_str(), 0700);
        struct stat st {};
        // The cache folder may be shared with nothing of ours beyond its owner's reach.
        if (::stat(cache.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0)
            return cache;
    }
    return g_get_tmp_dir();
}

std::optional<std::string> PrivateFolder::make(const std::string& prefix, int& error) {
    // mkdtemp writes the final name over the six X's in place and creates the folder with mode
    // 0700.
    std::string path = base() + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(path.data())) {
        error = errno;
        return std::nullopt;
    }
    return path;
}

bool PrivateFolder::ensure(const std::string& path) {
    g_mkdir_with_parents(path.c_str(), 0700);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Clears the group and other bits and keeps the owner's: 0755 becomes 0700.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), st.st_mode & 07700) == 0;
}

bool PrivateFolder::isPrivate(const std::string& path) { return ownAndClosed(path, false); }

// A folder already missing counts as removed, but a parent that cannot be opened gives false.
bool PrivateFolder::remove(const std::string& path) {
    if (path.empty()) return true;
    gchar* parentPath = g_path_get_dirname(path.c_str());
    gchar* name = g_path_get_basename(path.c_str());
    int parent = ::open(parentPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    g_free(parentPath);
    bool gone = false;
    if (parent >= 0) {
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            gone = errno == ENOENT;
        } else if (!S_ISDIR(st.st_mode)) {
            gone = ::unlinkat(parent, name, 0) == 0;
        } else {
            int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            gone = fd >= 0 && emptyFolder(fd, 1) && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
        }
        ::close(parent);
    }
    g_free(name);
    return gone;
}

}  // namespace quorvane
