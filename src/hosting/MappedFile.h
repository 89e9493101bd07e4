#pragma once
#include <memory>
#include <string>

#include "platform/WebView.h"

namespace quorvane {

// A whole file's bytes, memory-mapped when the file is a regular file, so the web view gets
// them without a copy.
class MappedFile : public Bytes {
public:
    // None when the file cannot be opened, is not a regular file, or cannot be read.
    static std::shared_ptr<const MappedFile> open(const std::string& path);
    ~MappedFile() override;
    const char* data() const override { return data_; }
    size_t size() const override { return size_; }

    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

private:
    MappedFile() = default;
    const char* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

}  // namespace quorvane
