#pragma once
#include <functional>
#include <string>

#include "platform/Json.h"

namespace quorvane {

// The run's diagnostics and gate result: lists of lines by key, plus values gates store directly.
class Report {
public:
    static constexpr size_t kMaxLines = 200;

    Report();

    // Records `text` under `kind`; every "errors" and "console" line also reaches `onLine`
    // (automation clients), also when the list is already full.
    void append(const std::string& kind, const std::string& text);

    Json& operator[](const std::string& key) { return values_[key]; }
    const Json& values() const { return values_; }
    Json& values() { return values_; }
    bool contains(const std::string& key) const { return values_.contains(key); }

    std::function<void(const std::string& kind, const std::string& text)> onLine;

private:
    Json values_;
};

}  // namespace quorvane
