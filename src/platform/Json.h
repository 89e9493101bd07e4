#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace quorvane {
// Objects keep their keys sorted, which is the order results and model keys are written in.
using Json = nlohmann::json;

// `text` as a JSON string literal, quotes included, safe to splice into a script. Invalid UTF-8
// is replaced rather than refused.
inline std::string jsString(const std::string& text) {
    std::string list = Json::array({text}).dump(-1, ' ', false, Json::error_handler_t::replace);
    return list.substr(1, list.size() - 2);
}
}  // namespace quorvane
