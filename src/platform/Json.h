#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane {
// Objects keep their keys sorted, which is the order results and model keys are written in.
using Json = nlohmann::json;

// Deep enough for any real document, shallow enough that walking a value never exhausts the stack.
constexpr std::size_t kJsonMaxDepth = 512;
// Above the largest text the page may hand over (a whole document, a 64 MB clipboard text).
constexpr std::size_t kJsonMaxBytes = std::size_t(1) << 30;

// The one way JSON from outside the process is read: a text that is malformed, larger than
// maxBytes or nested deeper than maxDepth gives no value.
std::optional<Json> parseJsonLimited(std::string_view text, std::size_t maxBytes = kJsonMaxBytes,
                                     std::size_t maxDepth = kJsonMaxDepth);

// `text` as a JSON string literal, quotes included, safe to splice into a script. Invalid UTF-8
// is replaced rather than refused.
inline std::string jsString(const std::string& text) {
    std::string list = Json::array({text}).dump(-1, ' ', false, Json::error_handler_t::replace);
    return list.substr(1, list.size() - 2);
}
}  // namespace quorvane
