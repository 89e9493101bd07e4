/*
 * Takes an HTTP request from raw bytes to a verdict and a ready answer, without sockets or shared
 * state: each function works from its arguments alone. The head that splitHead cuts off is text
 * that HttpHead::parse can read, and judge then decides from the parsed headers only, not from the
 * method or path. For discovery, discoveryBody chooses the JSON by path and discoveryResponse
 * wraps it in a full HTTP answer. The limit on a head's size is applied in splitHead, so parse
 * itself accepts any length.
 */
#include "automation/HttpHead.h"

#include <glib.h>

namespace quorvane {

namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

std::string_view trimBlanks(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

std::string decodeLossy(std::string_view bytes) {
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    // Invalid bytes, NUL included, come back as U+FFFD, so the text ends at its terminator.
    std::string out(valid);
    g_free(valid);
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

HttpHead HttpHead::parse(std::string_view head) {
    HttpHead out;
    bool first = true;
    size_t pos = 0;
    // The bound includes size() so that an empty head still makes one pass, which leaves the
    // method "?" and the path "/".
    while (pos <= head.size()) {
        size_t end = head.find("\r\n", pos);
        std::string_view line = head.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (first) {
            first = false;
            int piece = 0;
            size_t at = 0;
            // Repeated spaces give empty words that are not counted: "GET  /json HTTP/1.1" still
            // yields "GET" and "/json", and the loop stops before the version.
            while (at < line.size() && piece < 2) {
                size_t next = line.find(' ', at);
                std::string_view word = line.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
                if (!word.empty()) {
                    (piece == 0 ? out.method : out.path) = std::string(word);
                    ++piece;
                }
                if (next == std::string_view::npos) break;
                at = next + 1;
            }
        } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
            out.headers[lowerAscii(line.substr(0, colon))] = std::string(trimBlanks(line.substr(colon + 1)));
        }
        if (end == std::string_view::npos) break;
        pos = end + 2;
    }
    return out;
}

std::optional<std::string> HttpHead::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

HeadSplit splitHead(std::string_view buffer) {
    HeadSplit out;
    size_t end = buffer.find("\r\n\r\n");
    // With 65539 bytes a blank line may still start at 65536, the last place allowed; with 65540
    // the earliest start is 65537.
    if (end == std::string_view::npos) {
        // Any blank line still to come would start beyond the limit.
        if (buffer.size() > HttpHead::kMaxBytes + 3) out.status = HeadSplit::tooLarge;
        return out;
    }
    if (end > HttpHead::kMaxBytes) {
        out.status = HeadSplit::tooLarge;
        return out;
    }
    out.status = HeadSplit::complete;
    out.head = decodeLossy(buffer.substr(0, end));
    // The rest stays undecoded, since what follows a head need not be text.
    out.rest = std::string(buffer.substr(end + 4));
    return out;
}

bool isLocal(std::string_view value) {
    // A Host value has no scheme, and "localhost:9222" alone would parse with "localhost" as the
    // scheme and no host.
    std::string text = value.find("://") != std::string_view::npos ? std::string(value) : "http://" + std::string(value);
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* rawHost = g_uri_get_host(uri);
    // Copied before the unref, because the host string belongs to the GUri. GLib gives an IPv6
    // host without its brackets, so "[::1]:9222" compares as "::1".
    std::string host = rawHost ? lowerAscii(rawHost) : "";
    g_uri_unref(uri);
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

HeadVerdict judge(const HttpHead& head) {
    if (head.headers.empty()) return HeadVerdict::discovery;
    // An opaque origin ("null") is what a sandboxed frame of any web site sends, so it is refused
    // like a foreign one; clients that are not browsers send no origin at all.
    if (auto origin = head.header("origin"); origin && !isLocal(*origin)) return HeadVerdict::refuse;
    // A foreign name that resolves to this machine still arrives in Host under that name.
    if (auto host = head.header("host"); host && !isLocal(*host)) return HeadVerdict::refuse;
    // A browser says where a request comes from even where it sends no Origin (an image, a
    // link): only the user's own typing and our own origin may reach the server.
    if (auto site = head.header("sec-fetch-site"); site && *site != "none" && *site != "same-origin")
        return HeadVerdict::refuse;
    // Tested after the refusals, so a key does not get a foreign origin upgraded.
    if (head.header("sec-websocket-key")) return HeadVerdict::upgrade;
    return HeadVerdict::discovery;
}

Json pageTarget(uint16_t port, const std::string& pageURL) {
    return {{"id", "page1"},
            {"type", "page"},
            {"title", "Quorvane"},
            {"url", pageURL},
            {"webSocketDebuggerUrl", "ws://127.0.0.1:" + std::to_string(port) + "/devtools/page/page1"}};
}

Json discoveryBody(std::string_view path, uint16_t port, const std::string& pageURL) {
    // The longer paths go first, because "/json" is a prefix of them too and would answer with the
    // list.
    if (startsWith(path, "/json/version")) {
        return {{"Browser", "QuorvaneShell/WebKit"},
                {"Protocol-Version", "1.3"},
                {"webSocketDebuggerUrl", "ws://127.0.0.1:" + std::to_string(port) + "/devtools/browser/shell"}};
    }
    if (startsWith(path, "/json/new")) return pageTarget(port, pageURL);
    if (startsWith(path, "/json")) return Json::array({pageTarget(port, pageURL)});
    return {{"error", "unknown"}};
}

std::optional<std::string> newTargetURL(std::string_view path) {
    if (!startsWith(path, "/json/new")) return std::nullopt;
    size_t mark = path.find('?');
    if (mark == std::string_view::npos || mark + 1 >= path.size()) return std::nullopt;
    std::string query(path.substr(mark + 1));
    // Gives null for a malformed escape or an encoded NUL, which ends as no URL.
    gchar* decoded = g_uri_unescape_string(query.c_str(), nullptr);
    if (!decoded) return std::nullopt;
    std::string out(decoded);
    g_free(decoded);
    return out;
}

std::string discoveryResponse(const Json& body) {
    std::string text;
    try {
        // A body that cannot be serialized becomes an empty text, still sent as a 200 with length
        // 0.
        text = body.dump();
    } catch (const Json::exception&) {
        text.clear();
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
           "\r\nConnection: close\r\n\r\n" + text;
}

bool isLoadableURL(const std::string& url) {
    // The parser reads a C string and would judge only the part before a NUL.
    if (url.find('\0') != std::string::npos) return false;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    g_uri_unref(uri);
    return true;
}

}  // namespace quorvane
