#include "platform/AtomicReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/KeptAttributes.h"
#include "platform/StagingFolder.h"

namespace quorvane {

std::function<int(ReplaceStep)> replaceFault;

namespace {

int injected(ReplaceStep step) { return replaceFault ? replaceFault(step) : 0; }

[[noreturn]] void fail(int code, const std::string& what) {
    throw ReplaceError(code, what + ": " + std::strerror(code) + ".");
}

// Removes the private folder and whatever is left in it; failures change nothing for the caller.
void cleanUp(const std::string& folder, const std::string& file) {
    if (!file.empty()) ::unlink(file.c_str());
    ::rmdir(folder.c_str());
}

constexpr size_t kWriteBehindFrom = size_t(32) << 20;
constexpr size_t kWriteBehindPiece = size_t(8) << 20;

void writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    if (int code = injected(ReplaceStep::write)) {
        // A disk that fills up takes part of the text first.
        size_t half = left / 2;
        while (half > 0) {
            ssize_t n = ::write(fd, p, half);
            if (n <= 0) break;
            p += n;
            half -= size_t(n);
        }
        fail(code, "Could not write the new text");
    }
    // A large text goes out in pieces, each sent to the disk as soon as it is written and dropped
    // from the page cache once there: the fsync that follows has only the last piece left to
    // wait for, and the save needs a few pieces of fresh memory instead of the whole text's
    // (the old file still holds its own until the rename). Both calls are only advice; where the
    // file system ignores or refuses them, the fsync still makes the text durable.
    const size_t piece = data.size() >= kWriteBehindFrom ? kWriteBehindPiece : data.size();
    off_t written = 0, flushed = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, p, std::min<size_t>({left, piece, size_t(1) << 30}));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno, "Could not write the new text");
        }
        if (n == 0) fail(EIO, "Could not write the new text");
        p += n;
        left -= size_t(n);
        if (piece == data.size()) continue;
        ::sync_file_range(fd, written, n, SYNC_FILE_RANGE_WRITE);
        written += n;
        // The piece before this one has had a piece's time to reach the disk.
        if (written - flushed > off_t(piece)) {
            off_t until = written - n;
            ::sync_file_range(fd, flushed, until - flushed,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            ::posix_fadvise(fd, flushed, until - flushed, POSIX_FADV_DONTNEED);
            flushed = until;
        }
    }
}

}  // namespace

void replaceAtomically(const std::string& url, std::string_view data, std::optional<mode_t> mode) {
    const std::string folder = parentFolder(url);
    const std::string name = lastPathComponent(url);
    if (name.empty()) fail(EISDIR, "The destination names no file");

    struct stat existing {};
    bool exists = ::lstat(url.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) fail(EISDIR, "A folder of that name is in the way");

    // What a save killed half way left here is ours to clear; a live save's folder is locked.
    StagingFolder::sweep(folder);
    // A private folder beside the destination keeps the rename on one file system, and keeps
    // the half-written copy out of sight of anyone listing the folder's documents.
    if (int code = injected(ReplaceStep::folder)) fail(code, "Could not make a temporary folder beside the file");
    int made = 0;
    auto staging = StagingFolder::make(folder, made);
    if (!staging) fail(made, "Could not make a temporary folder beside the file");
    const std::string temp = staging->path();
    const std::string staged = temp + "/" + name;

    int fd = -1;
    try {
        if (int code = injected(ReplaceStep::create)) fail(code, "Could not create the new file");
        fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
        if (fd < 0) fail(errno, "Could not create the new file");
        if (exists && S_ISREG(existing.st_mode))
            if (int code = keepAttributes(url, existing, fd)) fail(code, "Could not give the new file the old one's permissions");
        if (mode && ::fchmod(fd, *mode) != 0) fail(errno, "Could not give the new file its permissions");
        writeAll(fd, data);
        if (int code = injected(ReplaceStep::sync)) fail(code, "Could not flush the new text to disk");
        if (::fsync(fd) != 0) fail(errno, "Could not flush the new text to disk");
        int closing = ::close(fd);
        fd = -1;
        if (closing != 0) fail(errno, "Could not flush the new text to disk");
        if (int code = injected(ReplaceStep::rename)) fail(code, "Could not put the new file in place");
        if (::rename(staged.c_str(), url.c_str()) != 0) fail(errno, "Could not put the new file in place");
    } catch (...) {
        if (fd >= 0) ::close(fd);
        cleanUp(temp, staged);
        throw;
    }

    // The rename is only durable once the folder's entry is on disk; the text already is, so a
    // failure here loses nothing that was not lost anyway and is not reported.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    cleanUp(temp, "");
}

void replaceInBackground(Dispatch& dispatch, std::string path, std::string_view data,
                         std::function<void(std::optional<ReplaceError>)> done, std::function<void()> placed) {
    auto outcome = std::make_shared<std::optional<ReplaceError>>();
    dispatch.background(
        [outcome, path = std::move(path), data, placed = std::move(placed)] {
            try {
                replaceAtomically(path, data);
            } catch (const ReplaceError& e) {
                outcome->emplace(e);
                return;
            } catch (const std::bad_alloc&) {
                outcome->emplace(ENOMEM, "Could not write the new text: there is not enough memory.");
                return;
            }
            if (placed) placed();
        },
        [outcome, done = std::move(done)] { done(*outcome); });
}

}  // namespace quorvane
