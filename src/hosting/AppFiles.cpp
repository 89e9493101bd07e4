#include "hosting/AppFiles.h"

#include <gio/gio.h>
#include <glib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>
#include <utility>

#include "hosting/FileBytes.h"
#include "platform/Files.h"

namespace quorvane {

std::optional<std::string> urlPath(const std::string& url) {
    size_t start = 0;
    auto scheme = url.find("://");
    if (scheme != std::string::npos) {
        start = url.find('/', scheme + 3);
        if (start == std::string::npos) return std::string();
    }
    size_t end = url.find_first_of("?#", start);
    std::string raw = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
    if (!decoded) return std::nullopt;
    std::string out = decoded;
    g_free(decoded);
    return out;
}

AppFiles::AppFiles(const std::string& webRoot, Dispatch& dispatch) : dispatch_(dispatch) {
    std::string absolute = webRoot;
    if (absolute.empty() || absolute[0] != '/') {
        char* cwd = g_get_current_dir();
        absolute = std::string(cwd) + "/" + absolute;
        g_free(cwd);
    }
    root_ = resolveLinks(absolute);
    rootFd_ = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

AppFiles::~AppFiles() {
    if (rootFd_ >= 0) ::close(rootFd_);
}

std::string AppFiles::offer(const std::string& path) {
    double now = dispatch_.now();
    for (auto it = offered_.begin(); it != offered_.end();) {
        if (now - it->second.at >= 300.0) it = offered_.erase(it);
        else ++it;
    }
    gchar* uuid = g_uuid_string_random();
    gchar* upper = g_ascii_strup(uuid, -1);
    std::string id = upper;
    g_free(upper);
    g_free(uuid);
    offered_[id] = {path, now};

    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    gchar* escaped = name.empty() ? nullptr : g_uri_escape_string(name.c_str(), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH, FALSE);
    std::string encoded = escaped ? escaped : "file";
    g_free(escaped);
    return "/__open/" + id + "/" + encoded;
}

namespace {

// The id in an offer's "/__open/<id>/<name>" path.
std::optional<std::string> offerId(const std::string& offered) {
    const std::string prefix = "/__open/";
    if (offered.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return offered.substr(prefix.size(), offered.find('/', prefix.size()) - prefix.size());
}

}  // namespace

std::optional<std::string> AppFiles::offeredFile(const std::string& offered) const {
    auto id = offerId(offered);
    auto it = id ? offered_.find(*id) : offered_.end();
    if (it == offered_.end()) return std::nullopt;
    return it->second.path;
}

std::optional<std::string> AppFiles::takeText(const std::string& offered) {
    auto id = offerId(offered);
    auto it = id ? offered_.find(*id) : offered_.end();
    if (it == offered_.end()) return std::nullopt;
    std::string path = std::move(it->second.path);
    offered_.erase(it);
    return path;
}

std::optional<std::string> AppFiles::rootFile(const std::string& path) const {
    std::string wanted = (path.empty() || path == "/") ? "/quorvane3d.html" : path;
    std::string rest = wanted.substr(1);
    std::string resolved = resolveLinks(root_ + "/" + rest);
    std::string prefix = root_ == "/" ? "/" : root_ + "/";
    if (resolved.size() > prefix.size() && resolved.compare(0, prefix.size(), prefix) == 0) return resolved;
    return std::nullopt;
}

std::string AppFiles::contentTypeFor(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find_last_of('.');
    std::string ext = (dot == std::string::npos || dot == 0) ? "" : name.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(g_ascii_tolower(c));
    if (ext == "mjs" || ext == "js") return "text/javascript";
    if (ext == "html") return "text/html";
    if (ext == "json" || ext == "webmanifest") return "application/json";
    if (ext == "wasm") return "application/wasm";

    std::string mime = "application/octet-stream";
    if (ext.empty()) return mime;
    // The database answers the same for the same suffixes all run long ("a.tar.gz" and "b.gz"
    // differ, and so may "x.C" and "x.c", so the key is all of a name after its first dot, as
    // it stands); asked once per suffix.
    // Requests are resolved on the main thread only.
    static std::unordered_map<std::string, std::string> known;
    std::string suffixes = name.substr(name.find('.', 1) + 1);
    if (auto it = known.find(suffixes); it != known.end()) return it->second;
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (type) {
        gchar* m = g_content_type_get_mime_type(type);
        if (m) mime = m;
        g_free(m);
        g_free(type);
    }
    known.emplace(std::move(suffixes), mime);
    return mime;
}

AppFiles::Resolved AppFiles::resolve(const std::string& url) {
    Resolved out;
    auto path = urlPath(url);
    if (!path) return out;

    std::vector<std::string> parts;
    gchar** split = g_strsplit(path->c_str(), "/", -1);
    for (gchar** p = split; *p; ++p)
        if (**p) parts.emplace_back(*p);
    g_strfreev(split);

    if (parts.size() >= 2 && parts[0] == "__open") {
        // Fetched once; the offer stays for its text until that is taken or it expires.
        auto it = offered_.find(parts[1]);
        if (it != offered_.end() && !it->second.fetched) {
            out.file = it->second.path;
            it->second.fetched = true;
        }
        out.headers.emplace_back("Cross-Origin-Resource-Policy", "same-origin");
        return out;
    }
    return rootResolved(rootFile(*path));
}

AppFiles::Resolved AppFiles::rootResolved(std::optional<std::string> file) {
    Resolved out;
    out.file = std::move(file);
    out.inRoot = out.file.has_value();
    if (out.file) out.contentType = contentTypeFor(*out.file);
    out.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    out.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
    return out;
}

namespace {

// Web root files at most this large are read at once on the main thread.
constexpr off_t kReadAtOnceLimit = 128 * 1024;

void answer(SchemeTask& task, AppFiles::Resolved& resolved, const std::shared_ptr<const FileBytes>& data) {
    if (!data) return task.respond(404, {}, nullptr);
    resolved.headers.emplace_back("Content-Type", resolved.contentType);
    resolved.headers.emplace_back("Content-Length", std::to_string(data->size()));
    task.respond(200, resolved.headers, data);
}

// Answers with the first `size` bytes of `fd`, which the task takes.
void answerStreamed(SchemeTask& task, AppFiles::Resolved& resolved, int fd, uint64_t size) {
    resolved.headers.emplace_back("Content-Type", resolved.contentType);
    resolved.headers.emplace_back("Content-Length", std::to_string(size));
    task.respondWithFile(200, resolved.headers, fd, size);
}

// A file opened on the pool for streaming, and its size at the open; closed unless handed on.
struct OpenedFile {
    int fd = -1;
    uint64_t size = 0;
    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (fd >= 0) ::close(fd);
    }
    void open(const std::string& path) {
        fd = openRegularFile(path);
        struct stat st {};
        if (fd >= 0 && fstat(fd, &st) == 0) size = static_cast<uint64_t>(st.st_size);
        else if (fd >= 0) ::close(std::exchange(fd, -1));
    }
};

void answer(SchemeTask& task, AppFiles::Resolved& resolved, OpenedFile& file) {
    if (file.fd < 0) return task.respond(404, {}, nullptr);
    answerStreamed(task, resolved, std::exchange(file.fd, -1), file.size);
}

// A path below the root with no empty, "." or ".." component and no offer: one that names the
// same file as its resolution when no component is a link.
bool plainRootPath(const std::string& rest) {
    if (rest.empty()) return false;
    gchar** split = g_strsplit(rest.c_str(), "/", -1);
    bool plain = g_strcmp0(split[0], "__open") != 0;
    for (gchar** p = split; plain && *p; ++p)
        plain = **p && g_strcmp0(*p, ".") != 0 && g_strcmp0(*p, "..") != 0;
    g_strfreev(split);
    return plain;
}

}  // namespace

bool AppFiles::answerAtOnce(SchemeTask& task) const {
    if (rootFd_ < 0) return false;
    auto path = urlPath(task.url());
    if (!path || (!path->empty() && (*path)[0] != '/')) return false;
    std::string rest = (path->empty() || *path == "/") ? "quorvane3d.html" : path->substr(1);
    if (!plainRootPath(rest)) return false;
    // The kernel refuses a link or a way out as it opens, in one call where the full resolution
    // looks at every component; anything it refuses takes the full resolution.
    struct stat st {};
    int fd = openBeneathWithoutLinks(rootFd_, rest, st);
    if (fd < 0) return false;
    Resolved resolved = rootResolved((root_ == "/" ? root_ : root_ + "/") + rest);
    if (st.st_size > kReadAtOnceLimit) {
        answerStreamed(task, resolved, fd, static_cast<uint64_t>(st.st_size));
        return true;
    }
    auto data = FileBytes::read(fd, static_cast<size_t>(st.st_size));
    ::close(fd);
    if (!data) return false;
    answer(task, resolved, data);
    return true;
}

void AppFiles::start(std::shared_ptr<SchemeTask> task) {
    // The page's own small files (modules, styles, icons) come from the page cache in a few
    // microseconds, less than any trip to the pool or the main queue: they are read and answered
    // within this call, before the engine could stop the task; larger ones are streamed. Every
    // offered file (which may live on a slow disk) is opened on the pool and streamed from there.
    if (answerAtOnce(*task)) return;
    Resolved resolved = resolve(task->url());
    if (!resolved.file) return answer(*task, resolved, nullptr);
    struct stat st {};
    if (resolved.inRoot && (::stat(resolved.file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
        return answer(*task, resolved, nullptr);
    if (resolved.inRoot && st.st_size <= kReadAtOnceLimit) return answer(*task, resolved, FileBytes::read(*resolved.file));
    active_.insert(task.get());
    auto opened = std::make_shared<OpenedFile>();
    std::weak_ptr<AppFiles> weak = weak_from_this();
    auto respond = [weak, task, opened, resolved]() mutable {
        auto self = weak.lock();
        if (!self || self->active_.erase(task.get()) == 0) return;
        answer(*task, resolved, *opened);
    };
    auto file = resolved.file;
    dispatch_.background([opened, file] { opened->open(*file); }, std::move(respond));
}

void AppFiles::stop(SchemeTask* task) { active_.erase(task); }

}  // namespace quorvane
