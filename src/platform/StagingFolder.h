#pragma once
#include <optional>
#include <string>

namespace quorvane {

// A private folder beside a file being replaced: the new copy is written there, out of sight and
// on the destination's file system, then renamed over the file. While the replace runs the folder
// is locked, which is how a later save tells a live save's folder from the debris of one that was
// killed half way.
class StagingFolder {
public:
    static constexpr const char* kPrefix = ".quorvane-save-";

    // Makes and locks a new folder inside `folder`; none, with the errno in `error`, when it
    // cannot.
    static std::optional<StagingFolder> make(const std::string& folder, int& error);
    // Removes the folders of ours in `folder` that no live save holds, with the files in them;
    // anything else, and any folder holding more than files, is left alone. Answers how many.
    static int sweep(const std::string& folder);

    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&&) = delete;
    StagingFolder(const StagingFolder&) = delete;
    ~StagingFolder();  // lets go of the lock; the caller removes what it made

    const std::string& path() const { return path_; }

private:
    StagingFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
};

}  // namespace quorvane
