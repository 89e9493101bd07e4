/*
 * Reads a JSON feed over HTTPS and offers the download page when the feed names a later version.
 * Updates decides at start whether a controller exists at all; the controller's user and
 * background checks both go through check(). There a deadline timer and the HTTP answer race, and
 * checking_ and serial_ let just one of them settle each check. A background check reports
 * failures only to standard error, while one asked for by the user also shows a sheet.
 */
#include "shell/Updates.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace quorvane {

namespace {

const char* const kLastCheckKey = "lastUpdateCheck";

// Splits at the dots and refuses the whole text if any piece is bad: "1.10" gives {1, 10}, while
// "1..2", "1.2b" and an empty text give none.
std::optional<std::vector<unsigned long>> versionParts(const std::string& text) {
    std::vector<unsigned long> parts;
    size_t i = 0;
    // The equals sign matters: for "1." the last pass starts at i = 2, the size, finds an empty
    // piece and refuses the text. After a good last piece, i is size + 1 and the loop ends.
    while (i <= text.size()) {
        size_t dot = text.find('.', i);
        if (dot == std::string::npos) dot = text.size();
        std::string part = text.substr(i, dot - i);
        // Nine digits, at most 999999999, fit even a 32-bit unsigned long, so strtoul cannot
        // overflow.
        if (part.empty() || part.size() > 9) return std::nullopt;
        for (char c : part)
            if (c < '0' || c > '9') return std::nullopt;
        parts.push_back(std::strtoul(part.c_str(), nullptr, 10));
        i = dot + 1;
    }
    return parts;
}

// rfind from position 0 is a prefix test, and the size test wants something after the eight
// characters. The match is case-sensitive.
bool isHttps(const std::string& url) { return url.rfind("https://", 0) == 0 && url.size() > 8; }

// A development build takes a shorter deadline from QUORVANE_UPDATE_DEADLINE (whole seconds, 1 to
// the usual one), so that a test of a feed that trickles does not wait the whole minute.
double checkDeadline(bool released, Platform& platform) {
    auto text = released || !platform.environment ? std::nullopt : platform.environment("QUORVANE_UPDATE_DEADLINE");
    // Two digits are enough for the limit of 60.
    if (!text || text->empty() || text->size() > 2) return UpdateController::kCheckDeadline;
    for (char c : *text)
        if (c < '0' || c > '9') return UpdateController::kCheckDeadline;
    double seconds = std::strtod(text->c_str(), nullptr);
    // "5" gives 5 s; "0" and "75" are out of range and give the usual 60.
    return seconds >= 1 && seconds <= UpdateController::kCheckDeadline ? seconds : UpdateController::kCheckDeadline;
}

}  // namespace

// Compares number by number, with missing parts as 0: "1.10" is newer than "1.9" because 10 > 9,
// and "1.2" against "1.2.0" is equal, so not newer. A candidate that does not parse is refused
// before the current version is looked at.
bool isNewerVersion(const std::string& candidate, const std::string& current) {
    auto a = versionParts(candidate);
    auto b = versionParts(current);
    if (!a) return false;
    // A build that is not numbered ("dev") is older than any release.
    if (!b) return true;
    size_t n = std::max(a->size(), b->size());
    for (size_t i = 0; i < n; ++i) {
        unsigned long x = i < a->size() ? (*a)[i] : 0;
        unsigned long y = i < b->size() ? (*b)[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

// Needs an object with string "version" and "page"; other members are ignored. The version must
// parse here, so isNewerVersion never gets an unreadable one from an offer.
std::optional<UpdateOffer> UpdateOffer::parse(const std::string& text) {
    auto parsed = parseJsonLimited(text, UpdateController::kMaxFeedBytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Json& feed = *parsed;
    auto version = feed.find("version");
    auto page = feed.find("page");
    if (version == feed.end() || !version->is_string() || page == feed.end() || !page->is_string()) return std::nullopt;
    UpdateOffer offer{version->get<std::string>(), page->get<std::string>()};
    // Only a secure page is offered to the user's browser.
    if (!versionParts(offer.version) || !isHttps(offer.page)) return std::nullopt;
    return offer;
}

UpdateController::UpdateController(Platform& platform, std::string feed, std::string currentVersion, double deadline)
    : platform_(platform), feed_(std::move(feed)), current_(std::move(currentVersion)), deadline_(deadline) {}

void UpdateController::checkForUpdates() { check(true); }

void UpdateController::scheduleBackgroundCheck(double seconds) {
    // Not during the launch: the window and the page come first.
    platform_.dispatch.after(seconds, lifetime_.bind([this] { backgroundCheck(); }));
}

void UpdateController::backgroundCheck() {
    auto last = platform_.defaults.get(kLastCheckKey);
    double now = platform_.dispatch.now();
    // A stored time later than now, as after the clock was set back, does not hold the check off;
    // otherwise checks could stop until the clock caught up.
    if (last && last->is_number() && now - last->get<double>() < kCheckInterval && now >= last->get<double>()) return;
    check(false);
}

void UpdateController::check(bool userInitiated) {
    // One check at a time; a request made during another returns without a report.
    if (checking_) return;
    auto fail = [this, userInitiated](const std::string& why) {
        std::string line = "updates: check failed: " + why + "\n";
        ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        if (userInitiated) platform_.dialogs.sheet({"Quorvane couldn't check for updates", why, {}}, [](int) {});
    };
    // Fails before checking_ is set, so there is no state to undo and a later check can run.
    if (!isHttps(feed_) || !platform_.httpGet) return fail("The update feed is not a secure address.");
    checking_ = true;
    // The timer is not cancelled when an answer comes. If check 1 is answered at 5 s and check 2
    // starts at 30 s, the first timer fires at 60 s with checking_ true, and only the serial, 1
    // against 2, keeps it from failing check 2.
    const unsigned serial = ++serial_;
    auto alive = lifetime_.guard();
    platform_.dispatch.after(deadline_, [this, alive, serial, fail] {
        if (!alive || !checking_ || serial != serial_) return;
        checking_ = false;
        fail("The update feed did not answer within " + std::to_string(int(deadline_)) + " seconds.");
    });
    platform_.httpGet(feed_, kMaxFeedBytes, [this, alive, serial, userInitiated, fail](std::optional<std::string> body, const std::string& error) {
        // An answer after the deadline belongs to a check that has already failed.
        if (!alive || !checking_ || serial != serial_) return;
        // Cleared before any result is handled, so every way out below leaves the controller ready
        // for the next check.
        checking_ = false;
        if (!body) return fail(error.empty() ? "The update feed could not be read." : error);
        auto offer = UpdateOffer::parse(*body);
        if (!offer) return fail("The update feed is not in a form Quorvane understands.");
        // Stored only after a feed that parsed, so a failed check does not use up the day's
        // interval.
        platform_.defaults.set(kLastCheckKey, platform_.dispatch.now());
        if (!isNewerVersion(offer->version, current_)) {
            if (userInitiated)
                platform_.dialogs.sheet({"Quorvane is up to date", "Version " + current_ + " is the newest.", {}}, [](int) {});
            return;
        }
        std::string page = offer->page;
        platform_.app.notify("update", "Quorvane " + offer->version + " is available",
                             "You have " + current_ + ". Its download page has the new version.");
        platform_.dialogs.sheet({"Quorvane " + offer->version + " is available",
                                 "You have " + current_ + ". Its download page has the new version.",
                                 {"Open Download Page", "Later"}},
                                [this, alive, page](int button) {
                                    // Button 0 is "Open Download Page"; the address passed isHttps
                                    // in UpdateOffer::parse.
                                    if (alive && button == 0) platform_.workspace.openURL(page);
                                });
    });
}

void Updates::start(bool gate, Platform& platform, const Json& info, const std::string& appVersion) {
    gateRun = gate;
    // A missing QuorvaneDevBuild counts as a development build; only an explicit false marks a
    // release.
    released = info.is_object() && info.value("QuorvaneDevBuild", true) == false;
    // Leaves before a controller is made, so a gate run has no scheduled check.
    if (gateRun) return;
    auto feed = info.is_object() ? info.find("QuorvaneUpdateFeed") : info.end();
    // A build packaged without a real feed carries an empty one: it does not update itself.
    if (!info.is_object() || feed == info.end() || (feed->is_string() && feed->get<std::string>().empty())) return;
    controller = std::make_unique<UpdateController>(platform, feed->is_string() ? feed->get<std::string>() : "", appVersion,
                                                    checkDeadline(released, platform));
    controller->scheduleBackgroundCheck(10.0);
}

// A gate run calls onCheck, if set, instead of checking. Without a controller the dialog explains
// why, worded by whether the build is a release.
void Updates::checkForUpdates(Platform& platform) {
    if (gateRun) {
        if (onCheck) onCheck();
        return;
    }
    if (controller) return controller->checkForUpdates();
    platform.dialogs.runModal({"This build doesn't update itself",
                               released ? "This Quorvane gets its updates from where it was installed, such as the system's software updates."
                                        : "Only a released Quorvane checks for updates.",
                               {}});
}

}  // namespace quorvane
