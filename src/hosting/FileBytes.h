#pragma once
#include <memory>
#include <string>

#include "platform/WebView.h"

namespace quorvane {

// A whole file's bytes, read into memory with ordinary reads. A memory map handed to the engine
// would kill the process when another program truncates the file while the page reads it; read
// bytes stay valid whatever happens to the file afterwards.
class FileBytes : public Bytes {
public:
    // None when the file cannot be opened, is not a regular file (a FIFO or device is never
    // opened in a way that blocks), or a read fails. A file that shrinks while it is read gives
    // the bytes that were there; one that grows gives its size at the open.
    static std::shared_ptr<const FileBytes> read(const std::string& path);
    // The same from an open regular file of `size` bytes, read from its start; `fd` stays open.
    static std::shared_ptr<const FileBytes> read(int fd, size_t size);
    const char* data() const override { return data_.get(); }
    size_t size() const override { return size_; }

    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

private:
    FileBytes() = default;
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

}  // namespace quorvane
