#include "platform/StagingFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// A few tries: each loses only to a sweep that took the folder between its making and its lock.
constexpr int kMakeAttempts = 8;

// Exactly the names we make: one of our prefixes and mkdtemp's six characters.
bool ourName(const char* name) {
    for (const char* prefix : {StagingFolder::kPrefix, StagingFolder::kDownloadPrefix}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) == 0 && std::strlen(name) == length + 6) return true;
    }
    return false;
}

// Removes the files in the locked folder `fd`; false when it holds anything else.
bool emptyOfFiles(int fd) {
    int listing = ::dup(fd);
    if (listing < 0) return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    bool onlyFiles = true;
    while (dirent* entry = ::readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
            onlyFiles = false;
            continue;
        }
        ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
    return onlyFiles;
}

}  // namespace

std::optional<StagingFolder> StagingFolder::make(const std::string& folder, int& error, const char* prefix) {
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        std::string path = folder + "/" + prefix + "XXXXXX";
        if (!::mkdtemp(path.data())) {
            error = errno;
            return std::nullopt;
        }
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            ::rmdir(path.c_str());
            return std::nullopt;
        }
        // Waits out a sweep that locked the new, empty folder first; it is then gone, and
        // another is made.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return StagingFolder(path, fd);
        ::close(fd);
    }
    error = EAGAIN;
    return std::nullopt;
}

int StagingFolder::sweep(const std::string& folder) {
    int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return 0;
    int listing = ::dup(parent);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0) ::close(listing);
        ::close(parent);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!ourName(name)) continue;
        struct stat st {};
        if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A live save or download holds its folder locked; a killed one's lock went with its process.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && emptyOfFiles(fd) && ::unlinkat(parent, name, AT_REMOVEDIR) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    ::close(parent);
    return removed;
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.fd_ = -1;
}

StagingFolder::~StagingFolder() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvane
