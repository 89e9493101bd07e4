#include <cmath>
#include <glib.h>

#include "documents/Documents.h"
#include "platform/Defaults.h"
#include "platform/Files.h"
#include "app/AppContext.h"
#include "platform/PrivateFolder.h"

namespace quorvane {

namespace {

const char* const kRecordKey = "lastCleanDocument";
const char* const kGateRecordKey = "gateLastCleanDocument";
const char* const kSessionName = "last-session.quorvane";
const char* const kMarkRestoredScript = "return quorvaneHost.markSaved(s, n, 0, 0, l, true)";
// Dates this close are the same date: copies and file systems round them.
constexpr double kDateSlack = 0.5;
// Deeper documents are not compared: nothing real nests this far, and the walk must not run
// out of stack on a hostile file.
constexpr int kDepthLimit = 1000;

// A date for the log: a decimal number, seconds since 1970.
std::string decimal(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", seconds);
    return buffer;
}

// Keys that may differ between two copies of one document. The depth matters: "ts" is skipped in
// an object directly under the root (depth 1), but compared at depth 0 or 2. "docName" is skipped
// at every depth.
bool ignored(const std::string& key, int depth) {
    if (key == "docName") return true;
    if (depth == 0) return key == "savedAt" || key == "thumb";
    if (depth == 1) return key == "ts";
    return false;
}

bool numeric(const Json& v) { return v.is_number() || v.is_boolean(); }

// A boolean counts as 1 or 0, so true and 1 compare equal. Call it only on values that numeric
// accepts, since get throws on other types.
double number(const Json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); }

bool same(const Json& a, const Json& b, int depth) {
    if (depth > kDepthLimit) return false;
    if (numeric(a) && numeric(b)) {
        double x = number(a), y = number(b);
        // The tolerance is absolute up to 1 and relative above it: 1e-9 for values within 1, but
        // 0.002 for values near 2,000,000.
        return x == y || std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
    }
    if (a.is_object() && b.is_object()) {
        size_t counted = 0;
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (ignored(it.key(), depth)) continue;
            ++counted;
            auto other = b.find(it.key());
            if (other == b.end() || !same(it.value(), *other, depth + 1)) return false;
        }
        // Every counted key of a was found in b, so equal counts prove that b has no extra key.
        // With a = {x} and b = {x, y} the loop above passes, and 1 against 2 rejects the pair
        // here.
        size_t kept = 0;
        for (auto it = b.begin(); it != b.end(); ++it)
            if (!ignored(it.key(), depth)) ++kept;
        return counted == kept;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i], depth + 1)) return false;
        return true;
    }
    if (a.is_string() && b.is_string()) return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    // Values of different kinds end up here and are unequal; only two nulls still match.
    return a.is_null() && b.is_null();
}

}  // namespace

std::string Documents::sessionCopyURL() const {
    std::string base;
    if (app && app->platform().environment)
        if (auto data = app->platform().environment("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/')
            base = *data;
    if (base.empty()) base = g_get_user_data_dir();
    const std::string folder = base + "/Quorvane";
    // The copy holds the document's text: no one else may look in. A folder that cannot be made
    // shows up as a failed write later.
    PrivateFolder::ensure(folder);
    return folder + "/" + kSessionName;
}

bool Documents::sameDocument(std::string_view text, std::string_view data) {
    auto a = parseJsonLimited(text);
    auto b = parseJsonLimited(data);
    if (!a || !b) return false;
    return same(*a, *b, 0);
}

void Documents::rememberAtQuit(std::function<void()> done) {
    if (!app || gateRun()) return done();
    Defaults& defaults = app->platform().defaults;
    std::optional<int64_t> date = binding_ ? diskDate(binding_->url) : std::nullopt;
    if (!date) {
        defaults.remove(kRecordKey);
        return done();
    }
    const std::string path = binding_->url;
    // One answer only: the page's, or the limit's when a stuck page would hold the quit forever.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [once] {
        if (!*once) return;
        auto fn = std::move(*once);
        *once = nullptr;
        fn();
    };
    auto alive = lifetime_.guard();
    app->platform().dispatch.after(kQuitLimit, [this, alive, once, finish] {
        if (!alive || !*once) return;
        app->append("errors", "quit: the page did not give its document in 10 s; no session record kept");
        app->platform().defaults.remove(kRecordKey);
        finish();
    });
    pageText([this, once, finish, path, date](const PageText& page) {
        if (!*once) return;
        Defaults& defaults = app->platform().defaults;
        const std::string session = sessionCopyURL();
        if (page.text && writeFileAtomically(session, std::string_view(page.text->data(), page.text->size()), 0600)) {
            // Paths as file URIs, so a name that is not UTF-8 names the same file next time.
            defaults.set(kRecordKey,
                         {{"path", fileURIFor(path)}, {"date", double(*date) / 1e9}, {"session", fileURIFor(session)}});
        } else {
            defaults.remove(kRecordKey);
        }
        finish();
    });
}

void Documents::readoptAfterLaunch(int64_t serial, const std::optional<std::string>& load) {
    if (relaunchChecked || !app) return;
    relaunchChecked = true;
    if (binding_ || pendingTag || !queued.empty()) return app->append("relaunch", "busy");

    Defaults& defaults = app->platform().defaults;
    const char* key = gateRun() ? kGateRecordKey : kRecordKey;
    auto record = defaults.get(key);
    if (!record || !record->is_object() || !record->contains("path") || !(*record)["path"].is_string() ||
        !record->contains("date") || !(*record)["date"].is_number())
        return app->append("relaunch", "no record");
    defaults.remove(key);

    auto stored = pathFromStored((*record)["path"].get<std::string>());
    if (!stored) return app->append("relaunch", "no record");
    const std::string path = *stored;
    const double date = (*record)["date"].get<double>();
    // The file as it was checked: a write after this shows as another program's at the next save.
    const auto checked = diskStamp(path);
    const auto onDisk = checked ? std::optional(checked->modified) : std::nullopt;
    if (!onDisk || std::fabs(double(*onDisk) / 1e9 - date) >= kDateSlack) {
        std::string now = onDisk ? decimal(double(*onDisk) / 1e9) : "-1";
        return app->append("relaunch", "changed on disk " + now + " vs " + decimal(date));
    }

    std::optional<std::string> session;
    if (auto it = record->find("session"); it != record->end() && it->is_string())
        if (auto copy = pathFromStored(it->get<std::string>())) session = readWholeFile(*copy);
    if (!session) return app->append("relaunch", "no session copy");

    pageText([this, serial, load, path, checked, session = std::move(*session)](const PageText& page) {
        if (!page.text || page.serial != serial) return app->append("relaunch", "no text");
        const std::string_view text(page.text->data(), page.text->size());
        if (!sameDocument(text, session)) return app->append("relaunch", "a different session");

        auto contents = readWholeFile(path);
        if (!contents || !sameDocument(text, *contents)) {
            // The restored document is the one bound at quit, with edits the file lacks.
            setCurrent(path, serial, load);
            setStamp(checked);
            return app->append("readoptedEdited", path);
        }
        Json args = {{"s", serial}, {"n", displayName(path)}, {"l", load ? Json(*load) : Json(nullptr)}};
        js(kMarkRestoredScript, args, [this, serial, load, path, checked](std::optional<Json> confirmed) {
            if (!confirmed || !confirmed->is_boolean() || !confirmed->get<bool>()) return;
            setCurrent(path, serial, load);
            setStamp(checked);
            app->append("readopted", path);
        });
    });
}

}  // namespace quorvane
