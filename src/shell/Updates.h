#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Lifetime.h"
#include "platform/Platform.h"

namespace quorvane {

// What a feed says: the newest version and the page it is downloaded from.
struct UpdateOffer {
    std::string version;
    std::string page;
    // The feed's text; none when it is not a feed we can trust.
    static std::optional<UpdateOffer> parse(const std::string& text);
};

// True when `candidate` is a later dotted version than `current` ("1.10" after "1.9"); a version
// that is not all numbers is never later.
bool isNewerVersion(const std::string& candidate, const std::string& current);

// The updater of released builds: it reads a small JSON feed over HTTPS and, when a newer version
// is out, offers its download page. It never downloads or runs code itself.
class UpdateController {
public:
    static constexpr double kCheckInterval = 24 * 60 * 60;
    static constexpr size_t kMaxFeedBytes = 1 << 20;
    // A check still unanswered by then has failed, so that a feed that trickles never keeps the
    // next check from running.
    static constexpr double kCheckDeadline = 60.0;

    UpdateController(Platform& platform, std::string feed, std::string currentVersion,
                     double deadline = kCheckDeadline);

    // Asked for by the user: says what it found, also when there is nothing new or it failed.
    void checkForUpdates();
    // The updater's own schedule: at most once a day, and it speaks only of a newer version.
    void backgroundCheck();
    void scheduleBackgroundCheck(double seconds);

private:
    void check(bool userInitiated);
    Platform& platform_;
    std::string feed_;
    std::string current_;
    double deadline_;
    bool checking_ = false;
    unsigned serial_ = 0;
    Lifetime lifetime_;
};

// The update policy: gate runs never start the updater and only record checks; builds without a
// feed say they do not update themselves.
class Updates {
public:
    void start(bool gateRun, Platform& platform, const Json& info, const std::string& appVersion);
    void checkForUpdates(Platform& platform);

    bool gateRun = false;
    bool released = false;
    std::unique_ptr<UpdateController> controller;
    std::function<void()> onCheck;
};

}  // namespace quorvane
