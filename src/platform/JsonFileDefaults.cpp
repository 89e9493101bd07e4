#include "platform/JsonFileDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

std::string JsonFileDefaults::standardPath() {
    return std::string(g_get_user_config_dir()) + "/quorvane/defaults.json";
}

JsonFileDefaults::JsonFileDefaults(std::string path) : path_(std::move(path)) {
    // Only a file that is not there is empty defaults.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) return;
    auto text = readWholeFile(path_);
    if (!text) {
        // A file that is there but cannot be read (permissions, a folder or a pipe in its place)
        // holds the user's recent documents and look: it is left alone, and this run keeps its
        // defaults in memory.
        int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string why = fd < 0 ? g_strerror(errno) : "not a regular file of a readable size";
        if (fd >= 0) ::close(fd);
        readOnly_ = true;
        problem_ = "the defaults file " + path_ + " cannot be read (" + why + "); settings are kept for this run only";
        return;
    }
    auto parsed = parseJsonLimited(*text, kMaxFileBytes);
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
    } else {
        // Keep what was there for the user to look at; start empty.
        std::string aside = path_ + ".unreadable";
        g_rename(path_.c_str(), aside.c_str());
    }
}

std::optional<Json> JsonFileDefaults::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

void JsonFileDefaults::set(const std::string& key, const Json& value) {
    values_[key] = value;
    write();
}

void JsonFileDefaults::remove(const std::string& key) {
    if (values_.erase(key)) write();
}

void JsonFileDefaults::write() const {
    if (readOnly_) return;
    gchar* folder = g_path_get_dirname(path_.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    writeFileAtomically(path_, values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace quorvane
