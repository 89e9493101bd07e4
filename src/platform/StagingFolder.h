#pragma once
#include <optional>
#include <string>

namespace quorvane {

// A private folder beside a file being replaced or a download landing: the new copy is written
// there, out of sight and on the destination's file system, then renamed into place. While the
// write runs the folder is locked, which is how a later sweep tells a live folder from the debris
// of a save or download that was killed half way.
class StagingFolder {
public:
    static constexpr const char* kPrefix = ".quorvane-save-";
    static constexpr const char* kDownloadPrefix = ".quorvane-download-";

    // Makes and locks a new folder named `prefix` and six characters inside `folder`; none, with
    // the errno in `error`, when it cannot.
    static std::optional<StagingFolder> make(const std::string& folder, int& error, const char* prefix = kPrefix);
    // Removes the folders of ours (either prefix) in `folder` that no live save or download
    // holds, with the files in them; anything else, and any folder holding more than files, is
    // left alone. Answers how many.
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
