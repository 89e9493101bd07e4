#include "platform/Json.h"

#include <string>
#include <vector>

namespace quorvane {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
long escapeAt(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool isHigh(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One pass over the text: the nesting depth, and where an escape names half a surrogate pair.
bool scan(std::string_view text, std::size_t maxDepth, std::vector<std::size_t>* lone) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                long unit = lone ? escapeAt(text, i) : -1;
                if (isHigh(unit) && isLow(escapeAt(text, i + 6))) {
                    i += 11;
                } else if (isHigh(unit) || isLow(unit)) {
                    lone->push_back(i);
                    i += 5;
                } else {
                    ++i;
                }
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<Json> parseJsonLimited(std::string_view text, std::size_t maxBytes, std::size_t maxDepth) {
    std::vector<std::size_t> lone;
    if (text.size() > maxBytes || !scan(text, maxDepth, &lone)) return std::nullopt;
    Json value;
    if (lone.empty()) {
        value = Json::parse(text.begin(), text.end(), nullptr, false);
    } else {
        // A string the page cut inside a surrogate pair keeps the rest of its text.
        std::string mended(text);
        for (std::size_t at : lone) mended.replace(at, 6, "\\uFFFD");
        value = Json::parse(mended, nullptr, false);
    }
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace quorvane
