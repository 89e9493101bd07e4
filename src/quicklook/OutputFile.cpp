/*
 * Replaces a file's contents, rewriting an existing regular file in place so that it keeps its
 * inode, and leaving every other case to GLib.
 */
#include "quicklook/OutputFile.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

namespace QuickLookOutput {

namespace {

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write resumes where it stopped: 4096 of 10000 bytes taken leaves 5904 for offset
        // 4096.
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeInPlace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // The path may have changed since lstat: O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK
    // keeps a FIFO from stalling the open.
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (ok) {
        // Cutting to size after the write drops the old tail; on failure the file is emptied
        // rather than left half old, half new.
        ok = writeAll(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
        if (!ok)
            std::ignore = ftruncate(fd, 0);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        std::ignore = truncate(path.c_str(), 0);
    }
    return ok;
}

}  // namespace

bool write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        return writeInPlace(path, bytes);
    return g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()),
                               static_cast<gssize>(bytes.size()), nullptr);
}

}  // namespace QuickLookOutput
