#pragma once

// A document file as the thumb reads it: regular files only, opened without
// waiting on anyone (a FIFO or a device is refused, not read), and mapped
// read-only. A file cut short by another program while mapped takes its
// pages with it; reads of the mapping therefore run guarded, and such a
// file is a failure like any other unreadable one, not a crash.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace QuorvaneThumb {

class DocumentFile {
public:
    // Nothing for a missing, empty, unreadable or not regular file.
    static std::optional<DocumentFile> open(const std::filesystem::path& path);

    DocumentFile(DocumentFile&& other) noexcept;
    DocumentFile& operator=(DocumentFile&&) = delete;
    DocumentFile(const DocumentFile&) = delete;
    ~DocumentFile();

    // The file's bytes as they were when it was opened. Read them only
    // inside guarded().
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

    // Runs `read(context)`; false when the file shrank under it and a read
    // found its page gone, in which case `read` was stopped there. `read`
    // may hold nothing that needs destroying: it is left without unwinding.
    bool guarded(void (*read)(void* context), void* context) const;

    // Lets the pages of [from, to) go from memory; touched again, they come
    // back from the file. Keeps a long document from filling memory as it is
    // walked once.
    void release(std::size_t from, std::size_t to) const;

private:
    DocumentFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace QuorvaneThumb
