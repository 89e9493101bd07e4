#pragma once
#include <string>

#include "platform/Defaults.h"
#include "platform/Files.h"

namespace quorvane {

// The user defaults as one JSON object file, replaced atomically on each change. A file that
// does not read as an object is moved aside, never silently overwritten.
class JsonFileDefaults : public Defaults {
public:
    explicit JsonFileDefaults(std::string path);
    std::optional<Json> get(const std::string& key) const override;
    void set(const std::string& key, const Json& value) override;
    void remove(const std::string& key) override;

    // $XDG_CONFIG_HOME/quorvane/defaults.json
    static std::string standardPath();
    // A settings file this large is not ours.
    static constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

private:
    void write() const;
    std::string path_;
    Json values_ = Json::object();
};

}  // namespace quorvane
