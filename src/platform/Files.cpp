/*
 * Wraps POSIX and GLib calls for opening, reading, replacing and moving files, and for turning
 * paths into URIs, display text and name parts. Reading and opening share one rule: the file's
 * type is checked on the open descriptor. Failures the helpers handle come back as -1, false, an
 * errno, none or a fallback string. The name helpers build on lastPathComponent, and resolveLinks
 * on standardizePath; those two work on the text alone and don't touch the disk.
 */
#include "platform/Files.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <gio/gio.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/AtomicReplace.h"

namespace quorvane {

int openRegularFile(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
    // is reached. Checking the descriptor rather than the path means the file tested is the file
    // returned.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int openBeneathWithoutLinks(int dirFd, const std::string& relative, struct stat& st) {
    // Zeroed first because the kernel refuses the call when fields it doesn't use hold other
    // values.
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // A kernel without openat2 fails here with ENOSYS, which gives -1 like any refusal; there is
    // no fallback to a plain open.
    int fd = static_cast<int>(syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how));
    if (fd < 0) return -1;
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
        // Tested before appending and on bytes actually read, so a file that grows or reports no
        // size is limited too. With maxBytes 100 and 90 bytes held, 10 more are kept, while 11
        // more fail the whole read.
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

// Only ReplaceError becomes false; any other exception still reaches the caller.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::optional<mode_t> mode) {
    try {
        replaceAtomically(path, bytes, mode);
        return true;
    } catch (const ReplaceError&) {
        return false;
    }
}

int moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int code = errno;
    // These three codes mean the rename can't be done this way here. Others, such as EEXIST, are
    // the final answer and must not lead to another attempt.
    if (code != EINVAL && code != ENOSYS && code != EXDEV) return code;
    // A hard link can't cross file systems either, so EXDEV goes straight to the copy.
    if (code != EXDEV) {
        // A file system without the no-replace rename: a hard link is refused just as atomically
        // when the name is taken.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        code = errno;
        if (code != EPERM && code != EXDEV && code != EOPNOTSUPP) return code;
    }
    // Another file system: a copy that refuses to overwrite, then the source goes.
    GFile* source = g_file_new_for_path(from.c_str());
    GFile* target = g_file_new_for_path(to.c_str());
    GError* error = nullptr;
    // The flag copies a symbolic link as a link, as a rename would have moved it, not the file it
    // points to.
    bool copied = g_file_copy(source, target, G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr, &error);
    g_object_unref(source);
    g_object_unref(target);
    if (copied) {
        ::unlink(from.c_str());
        return 0;
    }
    // GIO's errors carry no errno, so a taken name is kept apart and the rest become EIO.
    code = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS) ? EEXIST : EIO;
    g_error_free(error);
    return code;
}

std::optional<std::string> localPathFromURI(const std::string& uri) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    if (!path) return std::nullopt;
    // A file on another machine is not a file here, whatever path it names.
    bool local = !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0;
    std::optional<std::string> out;
    if (local) out = std::string(path);
    g_free(host);
    g_free(path);
    return out;
}

std::string fileURIFor(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // The conversion fails for a relative path, which is then returned unchanged.
    if (!uri) return path;
    std::string out = uri;
    g_free(uri);
    return out;
}

std::optional<std::string> pathFromStored(const std::string& stored) {
    if (stored.rfind("file:", 0) == 0) return localPathFromURI(stored);
    if (!stored.empty() && stored.front() == '/') return stored;
    return std::nullopt;
}

std::string displayName(const std::string& path) {
    gchar* name = g_filename_display_basename(path.c_str());
    std::string out = name;
    g_free(name);
    return out;
}

std::string displayPath(const std::string& path) {
    gchar* shown = g_filename_display_name(path.c_str());
    std::string out = shown;
    g_free(shown);
    gchar* home = g_filename_display_name(g_get_home_dir());
    std::string prefix = home;
    g_free(home);
    // The slash after the prefix keeps siblings apart: with home "/home/u", "/home/u/a" becomes
    // "~/a" but "/home/u2/a" stays whole. A home of "/" is not shortened, as it would match every
    // absolute path.
    if (!prefix.empty() && prefix != "/" && (out == prefix || out.rfind(prefix + "/", 0) == 0)) out = "~" + out.substr(prefix.size());
    return out;
}

// "/a/b/" gives "b"; the root "/" gives an empty string.
std::string lastPathComponent(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    auto slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentFolder(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    auto slash = trimmed.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

// Only the last dot counts, so "a.tar.gz" gives "a.tar".
std::string nameWithoutExtension(const std::string& path) {
    std::string name = lastPathComponent(path);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string mimeTypeForName(const std::string& name) {
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    // A guess GLib marks as uncertain is treated as no type at all.
    std::string out = mime && !uncertain ? mime : "";
    g_free(mime);
    g_free(type);
    return out;
}

std::string lowercaseExtension(const std::string& path) {
    std::string name = lastPathComponent(path);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    gchar* lower = g_utf8_strdown(name.c_str() + dot + 1, -1);
    std::string out = lower;
    g_free(lower);
    return out;
}

// "/a/./b/../c" gives "/a/c", and a ".." at the root is dropped, so "/../a" gives "/a". The result
// always starts with a slash, so a relative path would turn into an absolute one.
std::string standardizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(i, slash - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string resolveLinks(const std::string& path) {
    // Each ".." is removed before links are followed, so "/link/../x" becomes "/x" wherever the
    // link leads.
    std::string standard = standardizePath(path);
    char buffer[PATH_MAX];
    if (realpath(standard.c_str(), buffer)) return buffer;
    return standard;
}

std::string safeFileName(const std::string& text, const std::string& fallback) {
    // Invalid UTF-8 is repaired first, so the name is always valid text.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::vector<std::string> kept;  // one UTF-8 character each
    bool leading = true;
    for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c) || c == '/' || c == ':') continue;
        // Skipped characters leave `leading` set, so "/..a:b" loses its slash and both dots and
        // ends as "ab".
        if (leading && c == '.') continue;
        leading = false;
        kept.emplace_back(p, size_t(g_utf8_next_char(p) - p));
    }
    g_free(valid);
    if (kept.size() > 200) kept.resize(200);
    // A name must also fit the file system's 255 bytes with room for an extension.
    std::string out;
    // Adding whole characters keeps the cut from splitting one: of 200 three-byte characters, 80
    // fit in 240 bytes.
    for (const auto& c : kept) {
        if (out.size() + c.size() > 240) break;
        out += c;
    }
    return out.empty() ? fallback : out;
}

}  // namespace quorvane
