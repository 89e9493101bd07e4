#pragma once
#include <string>

#include "platform/Defaults.h"
#include "platform/Files.h"

namespace quorvane {

// The user defaults as one JSON object file, replaced atomically on each change, keeping its
// permission bits. A file that does not read as an object is moved aside; one that cannot be
// read at all is never written, and the run keeps its defaults in memory.
class JsonFileDefaults : public Defaults {
public:
    explicit JsonFileDefaults(std::string path);
    std::optional<Json> get(const std::string& key) const override;
    void set(const std::string& key, const Json& value) override;
    void remove(const std::string& key) override;

    // $XDG_CONFIG_HOME/quorvane/defaults.json
    static std::string standardPath();
    // Why the file is not being written, for the log; none when all is well.
    const std::optional<std::string>& problem() const { return problem_; }
    // A settings file this large is not ours.
    static constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

private:
    void write() const;
    std::string path_;
    Json values_ = Json::object();
    bool readOnly_ = false;
    std::optional<std::string> problem_;
};

}  // namespace quorvane
