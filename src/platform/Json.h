#pragma once
#include <nlohmann/json.hpp>

namespace quorvane {
// Objects keep their keys sorted, which is the order results and model keys are written in.
using Json = nlohmann::json;
}  // namespace quorvane
