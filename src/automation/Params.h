#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace quorvane {

// A command's parameters as the protocol's clients send them: a member of the wrong type counts
// as absent.
inline std::string stringParam(const Json& params, const char* key, const std::string& fallback = "") {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

inline bool boolParam(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

inline std::optional<double> numberParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

inline std::optional<int64_t> integerParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

// An upper-case hexadecimal random name (a UUID's digits), for ids and secrets.
std::string randomHex();
// "scheme://host[:port]" of an address, or "null" for addresses without an origin.
std::string originOf(const std::string& url);

}  // namespace quorvane
