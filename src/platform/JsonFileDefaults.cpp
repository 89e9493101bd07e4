#include "platform/JsonFileDefaults.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "platform/Dispatch.h"

namespace quorvane {

struct JsonFileDefaults::File {
    explicit File(std::string path) : path(std::move(path)) {}
    const std::string path;
    std::mutex writing;
    uint64_t written = 0;  // the generation on disk

    void write(uint64_t generation, const std::string& text) {
        std::lock_guard<std::mutex> lock(writing);
        if (generation <= written) return;
        gchar* folder = g_path_get_dirname(path.c_str());
        g_mkdir_with_parents(folder, 0700);
        g_free(folder);
        // A write that fails is tried again with the next change, as before.
        if (writeFileAtomically(path, text)) written = generation;
    }
    uint64_t onDisk() {
        std::lock_guard<std::mutex> lock(writing);
        return written;
    }
};

std::string JsonFileDefaults::standardPath() {
    return std::string(g_get_user_config_dir()) + "/quorvane/defaults.json";
}

JsonFileDefaults::JsonFileDefaults(std::string where, Dispatch* dispatch)
    : dispatch_(dispatch), file_(std::make_shared<File>(std::move(where))) {
    const std::string& path = file_->path;
    // Only a file that is not there is empty defaults.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return;
    auto text = readWholeFile(path);
    if (!text) {
        // A file that is there but cannot be read (permissions, a folder or a pipe in its place)
        // holds the user's recent documents and look: it is left alone, and this run keeps its
        // defaults in memory.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string why = fd < 0 ? g_strerror(errno) : "not a regular file of a readable size";
        if (fd >= 0) ::close(fd);
        readOnly_ = true;
        problem_ = "the defaults file " + path + " cannot be read (" + why + "); settings are kept for this run only";
        return;
    }
    auto parsed = parseJsonLimited(*text, kMaxFileBytes);
    if (parsed && parsed->is_object()) {
        values_ = std::move(*parsed);
    } else {
        // Keep what was there for the user to look at; start empty.
        std::string aside = path + ".unreadable";
        g_rename(path.c_str(), aside.c_str());
    }
}

std::optional<Json> JsonFileDefaults::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

JsonFileDefaults::~JsonFileDefaults() {
    lifetime_.end();
    flush();
}

void JsonFileDefaults::set(const std::string& key, const Json& value) {
    values_[key] = value;
    changed();
}

void JsonFileDefaults::remove(const std::string& key) {
    if (values_.erase(key)) changed();
}

std::string JsonFileDefaults::text() const { return values_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

void JsonFileDefaults::changed() {
    if (readOnly_) return;
    ++generation_;
    if (!dispatch_) return flush();
    if (!scheduled_ && !writing_) writeSoon();
}

// One write in flight at most: a disk slow to flush holds one worker of the pool, never all of
// them, and the changes made meanwhile go in the write after it.
void JsonFileDefaults::writeSoon() {
    scheduled_ = true;
    dispatch_->after(kBurstSeconds, lifetime_.bind([this] {
        scheduled_ = false;
        writing_ = true;
        const uint64_t generation = generation_;
        dispatch_->background([file = file_, generation, text = text()] { file->write(generation, text); },
                              lifetime_.bind([this, generation] {
                                  writing_ = false;
                                  if (generation_ > generation) writeSoon();
                              }));
    }));
}

void JsonFileDefaults::flush() {
    if (readOnly_ || file_->onDisk() >= generation_) return;
    file_->write(generation_, text());
}

}  // namespace quorvane
