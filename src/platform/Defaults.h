#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"

namespace quorvane {

// The user defaults: JSON values by key.
class Defaults {
public:
    virtual ~Defaults() = default;
    virtual std::optional<Json> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, const Json& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

}  // namespace quorvane
