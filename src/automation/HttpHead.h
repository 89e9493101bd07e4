#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace quorvane {

// One HTTP request head as the automation listener reads it. Pure: bytes in, values out.
struct HttpHead {
    // A head longer than this is refused rather than buffered for ever.
    static constexpr size_t kMaxBytes = 64 * 1024;

    std::string method = "?";
    std::string path = "/";
    // Names in lower case, values trimmed of spaces and tabs; a later line replaces an earlier one.
    std::map<std::string, std::string> headers;

    static HttpHead parse(std::string_view head);
    std::optional<std::string> header(const std::string& lowerName) const;
};

// Where a request buffer stands: still waiting for its blank line, complete, or too long.
struct HeadSplit {
    enum Status { incomplete, complete, tooLarge } status = incomplete;
    std::string head;  // the bytes before the blank line, decoded as UTF-8 (invalid bytes replaced)
    std::string rest;  // the bytes after it
};
HeadSplit splitHead(std::string_view buffer);

// True when a Host or Origin value names this machine: 127.0.0.1, localhost or ::1, any port.
bool isLocal(std::string_view value);

// What the listener does with a complete head.
enum class HeadVerdict { refuse, upgrade, discovery };
HeadVerdict judge(const HttpHead& head);

// The discovery answers, as pure functions of the path, the port and the current page URL.
Json pageTarget(uint16_t port, const std::string& pageURL);
Json discoveryBody(std::string_view path, uint16_t port, const std::string& pageURL);
// For "/json/new?<url>": the decoded URL to open, when the path has a query that decodes.
std::optional<std::string> newTargetURL(std::string_view path);
// The whole 200 answer of a discovery request.
std::string discoveryResponse(const Json& body);

// A URL the web view can be asked to load: absolute and well formed.
bool isLoadableURL(const std::string& url);

}  // namespace quorvane
