#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"

namespace quorvane {

class Dispatch;

// The user defaults as one JSON object file, replaced atomically after each burst of changes,
// keeping its permission bits. A file that does not read as an object is moved aside; one that
// cannot be read at all is never written, and the run keeps its defaults in memory.
class JsonFileDefaults : public Defaults {
public:
    // With `dispatch`, the changes of one burst go to disk together, once, on its pool, a moment
    // after the first of them; without it each change is written at once.
    explicit JsonFileDefaults(std::string path, Dispatch* dispatch = nullptr);
    // Whatever has not reached the disk yet does now.
    ~JsonFileDefaults() override;
    JsonFileDefaults(const JsonFileDefaults&) = delete;
    JsonFileDefaults& operator=(const JsonFileDefaults&) = delete;

    std::optional<Json> get(const std::string& key) const override;
    void set(const std::string& key, const Json& value) override;
    void remove(const std::string& key) override;
    // Writes the latest values now, on this thread, when a change has not reached the disk.
    void flush();

    // $XDG_CONFIG_HOME/quorvane/defaults.json
    static std::string standardPath();
    // Why the file is not being written, for the log; none when all is well.
    const std::optional<std::string>& problem() const { return problem_; }
    // A settings file this large is not ours.
    static constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
    // How long a burst of changes gathers before it is written, seconds.
    static constexpr double kBurstSeconds = 0.5;

private:
    // The file, shared with the writes in flight on the pool: one write at a time, and never an
    // older state over a newer one.
    struct File;
    void changed();
    void writeSoon();
    std::string text() const;
    Dispatch* dispatch_;
    std::shared_ptr<File> file_;
    Json values_ = Json::object();
    uint64_t generation_ = 0;
    bool scheduled_ = false;
    bool writing_ = false;
    bool readOnly_ = false;
    std::optional<std::string> problem_;
    Lifetime lifetime_;
};

}  // namespace quorvane
