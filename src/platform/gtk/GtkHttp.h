#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// One GET over libsoup with the system's certificate checks; at most `maxBytes` of body.
void gtkHttpGet(const std::string& url, size_t maxBytes,
                std::function<void(std::optional<std::string> body, std::string error)> done);

}  // namespace quorvane
