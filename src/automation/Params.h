#pragma once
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

}  // namespace quorvane
