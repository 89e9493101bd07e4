#pragma once
#include "platform/Pasteboard.h"

namespace quorvane {

// The desktop's CLIPBOARD selection, plain text both ways.
class GtkPasteboard : public Pasteboard {
public:
    void clear() override;
    bool writeText(const std::string& text) override;
    void readText(std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace quorvane
