/*
 * Lets callers use a clipboard through virtual calls, with reads answered by callback, at once or
 * later.
 */
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clear() = 0;
    virtual bool writeText(const std::string& text) = 0;
    virtual void readText(std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace quorvane
