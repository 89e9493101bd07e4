#pragma once
#include <optional>
#include <string>

#include "platform/Pasteboard.h"

namespace quorvane {

// A named pasteboard that lives inside this process only, so gate runs never touch the
// desktop's clipboard and two gates at once never see each other's text.
class PrivatePasteboard : public Pasteboard {
public:
    explicit PrivatePasteboard(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    void clear() override { text_.reset(); }
    bool writeText(const std::string& text) override {
        text_ = text;
        return true;
    }
    void readText(std::function<void(std::optional<std::string>)> done) override { done(text_); }

private:
    std::string name_;
    std::optional<std::string> text_;
};

}  // namespace quorvane
