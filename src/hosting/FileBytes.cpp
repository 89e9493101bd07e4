/*
 * Loads a file into a heap buffer: the path overload opens the file, takes its size from fstat and
 * closes it, while the descriptor overload does the reading.
 */
#include "hosting/FileBytes.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace quorvane {

std::shared_ptr<const FileBytes> FileBytes::read(const std::string& path) {
    int fd = openRegularFile(path);
    if (fd < 0) return nullptr;
    struct stat st {};
    std::shared_ptr<const FileBytes> file = fstat(fd, &st) == 0 ? read(fd, static_cast<size_t>(st.st_size)) : nullptr;
    ::close(fd);
    return file;
}

std::shared_ptr<const FileBytes> FileBytes::read(int fd, size_t want) {
    std::shared_ptr<FileBytes> file(new FileBytes());
    // Never value-initialised: every byte handed on is one that was read.
    file->data_.reset(new char[want > 0 ? want : 1]);
    // One pread may return less than asked: of 10 bytes, 6 may come first, then 4 from offset 6.
    // Zero means the end came early.
    while (file->size_ < want) {
        ssize_t n = ::pread(fd, file->data_.get() + file->size_, want - file->size_, static_cast<off_t>(file->size_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return nullptr;
        if (n == 0) break;
        file->size_ += static_cast<size_t>(n);
    }
    return file;
}

}  // namespace quorvane
