#pragma once
// A test's private folder under the temporary folder, gone with everything in it when the
// helper goes, so that a run leaves nothing behind.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <glib.h>

namespace quorvane::fakes {

class TempDir {
public:
    // `prefix` names the folder, so that one left by a killed run says which test made it;
    // `parent` is the temporary folder unless given.
    explicit TempDir(const std::string& prefix = "quorvane-test", const std::string& parent = g_get_tmp_dir()) {
        std::string pattern = parent + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }
    // A path inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes `contents` to `name` inside the folder; returns its path.
    std::string write(const std::string& name, std::string_view contents) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary).write(contents.data(), std::streamsize(contents.size()));
        return file;
    }

    // Removes the folder and everything in it, giving back first any permission a test took
    // away; true when nothing is left. Links are removed, never followed.
    bool remove() {
        if (path_.empty()) return true;
        unlock(path_);
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) return false;
        path_.clear();
        return true;
    }

private:
    static void unlock(const std::filesystem::path& folder) {
        struct stat info;
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        ::chmod(folder.c_str(), info.st_mode | S_IRWXU);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) unlock(entry.path());
    }

    std::string path_;
};

}  // namespace quorvane::fakes
