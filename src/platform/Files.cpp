#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quorvane {

std::optional<std::string> readWholeFile(const std::string& path) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return std::nullopt;
    std::string out(text, length);
    g_free(text);
    return out;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    gchar* folder = g_path_get_dirname(path.c_str());
    std::string temp = std::string(folder) + "/.tmp-XXXXXX";
    g_free(folder);
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = g_mkstemp(name.data());
    if (fd < 0) return false;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        written += static_cast<size_t>(n);
    }
    bool ok = written == bytes.size() && fsync(fd) == 0;
    fchmod(fd, 0644);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(name.data(), path.c_str()) == 0;
    if (!ok) g_unlink(name.data());
    return ok;
}

}  // namespace quorvane
