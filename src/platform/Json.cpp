/*
 * Refuses a text by size, then by bracket depth, before the parser builds a value from it. The
 * depth scan is one loop with a counter, so deep input costs it no stack.
 */
#include "platform/Json.h"

namespace quorvane {

bool jsonDepthWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Stray closers stay at zero, as the unsigned count would wrap.
            --depth;
        }
    }
    return true;
}

std::optional<Json> parseJsonLimited(std::string_view text, std::size_t maxBytes, std::size_t maxDepth) {
    if (text.size() > maxBytes || !jsonDepthWithin(text, maxDepth)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace quorvane
