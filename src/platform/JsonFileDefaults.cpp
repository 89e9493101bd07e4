#include "platform/JsonFileDefaults.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

namespace quorvane {

std::string JsonFileDefaults::standardPath() {
    return std::string(g_get_user_config_dir()) + "/quorvane/defaults.json";
}

JsonFileDefaults::JsonFileDefaults(std::string path) : path_(std::move(path)) {
    if (!g_file_test(path_.c_str(), G_FILE_TEST_EXISTS)) return;
    auto text = readWholeFile(path_);
    auto parsed = text ? parseJsonLimited(*text, kMaxFileBytes) : std::nullopt;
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
    gchar* folder = g_path_get_dirname(path_.c_str());
    g_mkdir_with_parents(folder, 0700);
    g_free(folder);
    writeFileAtomically(path_, values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace quorvane
