#include "platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quorvane {

int openRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::string out;
    struct stat st;
    // Files under /proc report no size; they are read to their end all the same.
    if (fstat(fd, &st) == 0 && st.st_size > 0 && std::size_t(st.st_size) <= maxBytes) out.reserve(st.st_size);
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + std::size_t(n) > maxBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(chunk, std::size_t(n));
    }
    ::close(fd);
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
