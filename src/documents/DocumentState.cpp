/*
 * Tracks which file the page's document belongs to and makes the names shown for it. State comes
 * in through pageIdentity: a record updates the name, load, serial and edited flag, then may turn
 * a pending open into a binding, and last drops a binding that no longer matches. setCurrent
 * replaces the whole binding and carries the change to the window, so a stamp has to be set after
 * it, not before. The script helpers ask the page directly and turn a missing page into an answer
 * instead of silence.
 */
#include <glib.h>
#include <sys/stat.h>

#include "documents/Documents.h"
#include "platform/Files.h"
#include "platform/StagingFolder.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// Letters (with their combining marks, so decomposed accents stay on their letters), numbers,
// "_", "-" and the space.
bool nameCharacter(gunichar c) {
    // These three are punctuation and separators to GLib, which the switch below turns down, so
    // they are let through first. A dot or a slash gets no such pass: "a/b.c" is reduced to "abc".
    if (c == '_' || c == '-' || c == ' ') return true;
    switch (g_unichar_type(c)) {
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// The text's code points; invalid UTF-8 is repaired first so nothing downstream sees it.
std::u32string codePoints(const std::string& text) {
    std::string valid = text;
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
        gchar* repaired = g_utf8_make_valid(text.data(), gssize(text.size()));
        valid = repaired;
        g_free(repaired);
    }
    std::u32string out;
    // Stopping at the first NUL loses nothing: validation with an explicit length refuses an
    // embedded NUL, and the repair puts U+FFFD in its place. nameCharacter later drops that mark,
    // since it counts as a symbol.
    for (const char* p = valid.c_str(); *p; p = g_utf8_next_char(p)) out += char32_t(g_utf8_get_char(p));
    return out;
}

std::string utf8(const std::u32string& points) {
    std::string out;
    // g_unichar_to_utf8 may write up to six bytes and adds no terminator, so the length it returns
    // decides what is appended.
    char buffer[6];
    for (char32_t c : points) out.append(buffer, size_t(g_unichar_to_utf8(gunichar(c), buffer)));
    return out;
}

std::optional<std::string> optionalText(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

const std::vector<std::string> Documents::kImportTypes = {
    "3dm", "obj", "stl", "ply",  "3mf", "usd", "usda", "usdz", "svg", "dxf", "ai",  "pdf", "step",
    "stp", "iges", "igs", "tif", "tiff", "asc", "grd", "xyz", "png", "jpg", "jpeg", "webp"};

Documents::Documents(AppContext* app_) : app(app_) {}

Documents::~Documents() = default;

bool Documents::gateRun() const { return app && app->isGateRun(); }

// A record without an integer serial is ignored whole, before any field changes. The steps below
// depend on their order: load and serial are stored before a binding is made, and the mismatch
// check comes last.
void Documents::pageIdentity(const Json& record) {
    if (!record.is_object()) return;
    auto serialField = record.find("serial");
    if (serialField == record.end() || !serialField->is_number_integer()) return;
    const int64_t serial = serialField->get<int64_t>();

    if (auto name = optionalText(record, "suggestedName"); name && !name->empty() && *name != suggestedName) {
        std::u32string kept;
        for (char32_t c : codePoints(*name))
            if (nameCharacter(gunichar(c))) kept += c;
        // The limit counts code points, not bytes. A name with nothing left after filtering falls
        // back to the untitled name.
        if (kept.size() > 80) kept.resize(80);
        suggestedName = kept.empty() ? kUntitledName : utf8(kept);
        // A bound document shows its file's name, so a new suggestion reaches the title only while
        // nothing is bound.
        if (!binding_ && app && app->window()) app->window()->setTitle(suggestedName);
    }

    // Assigned even when the record has no load, which clears the old one. setCurrent falls back
    // to this value, so it has to be current before any binding below.
    pageLoad = optionalText(record, "load");
    pageSerial = serial;

    auto restoringField = record.find("restoring");
    // A missing or non-boolean field counts as false, so such a record ends the restoring state
    // that pageGoing set.
    restoring = restoringField != record.end() && restoringField->is_boolean() && restoringField->get<bool>();
    if (!restoring && !relaunchChecked) readoptAfterLaunch(serial, pageLoad);

    if (auto it = record.find("edited"); it != record.end() && it->is_boolean() && it->get<bool>() != edited) {
        edited = it->get<bool>();
        if (app && app->window()) app->window()->setEdited(edited);
    }

    if (pendingTag) {
        auto tag = optionalText(record, "tag");
        if (tag && *tag == pendingTag->tag) {
            // Copied out because the reset destroys the pending open. The stamp follows
            // setCurrent, which starts the binding without one.
            PendingOpen opened = *pendingTag;
            pendingTag.reset();
            setCurrent(opened.url, serial, pageLoad);
            stampFromDisk();
        } else if (app && app->now() - pendingTag->started > kPendingLapse) {
            pendingTag.reset();
        }
    }

    // Runs after the pending open is settled, so a binding just made from this record matches and
    // stays. With a binding at serial 4, a record with serial 5 means that the page holds another
    // document, and the file is let go.
    if (binding_ && (binding_->serial != serial || binding_->load != pageLoad)) setCurrent(std::nullopt, std::nullopt, std::nullopt);
}

void Documents::setCurrent(const std::optional<std::string>& url, std::optional<int64_t> serial,
                           const std::optional<std::string>& load) {
    if (url) binding_ = Binding{*url, serial, load ? load : pageLoad, std::nullopt, std::nullopt};
    else binding_.reset();
    // The window follows in both directions: a bound file gives its path and its name without the
    // extension, an unbound document gives no path and the suggested name.
    if (app && app->window()) {
        app->window()->setRepresentedFile(url);
        app->window()->setTitle(url ? nameWithoutExtension(displayName(*url)) : suggestedName);
    }
    if (url) {
        noteRecent(*url);
        // Saves into this folder that were killed half way left their folders: clear them now,
        // not only at the next save.
        StagingFolder::sweep(parentFolder(*url));
    }
}

bool Documents::pageReports(int64_t serial, const std::optional<std::string>& load) const {
    return !pageSerial || (*pageSerial == serial && pageLoad == load);
}

// Tries the bound file's folder, then the stored folder if it still is one, then the Documents
// folder, which GLib may report as null, and last the home folder.
std::string Documents::panelFolder() const {
    if (binding_) return parentFolder(binding_->url);
    if (app)
        if (auto last = app->platform().defaults.get(kPanelFolderKey); last && last->is_string() &&
                                                                        g_file_test(last->get_ref<const std::string&>().c_str(), G_FILE_TEST_IS_DIR))
            return last->get<std::string>();
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
    return g_get_home_dir();
}

void Documents::rememberPanelFolder(const std::string& chosen) {
    if (app && !gateRun()) app->platform().defaults.set(kPanelFolderKey, parentFolder(chosen));
}

// The date is derived from the stamp here so that the two agree; an empty stamp clears both.
// Without a binding nothing happens.
void Documents::setStamp(std::optional<DiskStamp> stamp) {
    if (!binding_) return;
    binding_->diskStamp = stamp;
    binding_->diskDate = stamp ? std::optional(stamp->modified) : std::nullopt;
}

void Documents::stampFromDisk() {
    if (binding_) setStamp(diskStamp(binding_->url));
}

// Unbinding puts the suggested name back in the title. `restoring` stays true until an identity
// record says otherwise.
void Documents::pageGoing() {
    pendingTag.reset();
    setCurrent(std::nullopt, std::nullopt, std::nullopt);
    restoring = true;
}

std::optional<int64_t> Documents::diskDate(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are joined in one integer, so 1.5 s becomes 1,500,000,000 and two
    // writes within one second can still differ. stat follows a symbolic link, so this is the
    // target's date.
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + int64_t(st.st_mtim.tv_nsec);
}

std::optional<Documents::DiskStamp> Documents::diskStamp(const std::string& path) {
    struct stat st {};
    // One stat call supplies the five fields, so they describe the same moment.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    auto ns = [](const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + int64_t(t.tv_nsec); };
    return DiskStamp{ns(st.st_mtim), ns(st.st_ctim), uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size)};
}

// Without a page, `done` runs before this returns. If this object is gone when the answer comes,
// `done` is not called at all. An error and a missing page look the same to the caller.
void Documents::js(const std::string& script, const Json& args, const std::function<void(std::optional<Json>)>& done) {
    if (!app || !app->web()) {
        done(std::nullopt);
        return;
    }
    auto alive = lifetime_.guard();
    auto answered = [alive, done](ScriptResult result) {
        if (!alive) return;
        if (result.error) done(std::nullopt);
        else done(std::move(result.value));
    };
    const Json& named = args.is_object() ? args : Json::object();
    app->web()->callAsync(script, named, std::move(answered));
}

// Unlike js, this passes the result on whole, so the caller can read the error text.
void Documents::jsWithLongTexts(const std::string& script, const std::function<void(ScriptResult)>& done) {
    if (!app || !app->web()) return done({std::nullopt, std::string("no page")});
    app->web()->callAsyncWithLongTexts(script, Json::object(),
                                       lifetime_.bind([done](ScriptResult result) { done(std::move(result)); }));
}

// Asks the page itself, because `edited` is only as fresh as the last identity record. No page, an
// error or a non-boolean answer counts as not edited.
void Documents::editedNow(const std::function<void(bool)>& done) {
    js("const i = quorvaneHost.identity(); return !!(i && i.edited)", Json::object(),
       [done](std::optional<Json> value) { done(value && value->is_boolean() && value->get<bool>()); });
}

namespace {

// Longer tails after the last dot are part of the name, not a file type.
constexpr size_t kExtensionChars = 16;
constexpr size_t kNameChars = 200;
// Both limits apply: three-byte characters reach 240 bytes after 80 of them, long before the 200
// characters.
constexpr size_t kNameBytes = 240;

// `text` cut to `chars` characters and `bytes` UTF-8 bytes, never inside a character.
std::string cut(const std::string& text, size_t chars, size_t bytes) {
    size_t count = 0;
    const char* p = text.c_str();
    while (*p && count < chars) {
        const char* next = g_utf8_next_char(p);
        // Tests where the next character would end. With a limit of 2 bytes, "aé" keeps only "a",
        // since "é" would end at byte 3. The text must be valid UTF-8, as the step trusts the lead
        // byte.
        if (size_t(next - text.c_str()) > bytes) break;
        p = next;
        ++count;
    }
    return text.substr(0, size_t(p - text.c_str()));
}

}  // namespace

std::string Documents::safeName(const std::string& text) { return safeFileName(text, kUntitledName); }

std::string Documents::safeExportName(const std::string& suggested) {
    const std::string name = lastPathComponent(suggested);
    const std::string whole = safeName(name);
    auto dot = name.find_last_of('.');
    // A dot in first place marks a hidden name, not a type.
    if (dot == std::string::npos || dot == 0) return whole;
    const std::string extension = "." + safeFileName(name.substr(dot + 1), "");
    // A size of 1 means that only the dot is left. The extra 1 in the length limit is that same
    // dot.
    if (extension.size() == 1 || g_utf8_strlen(extension.c_str(), -1) > glong(kExtensionChars) + 1) return whole;
    if (whole.size() >= extension.size() && whole.compare(whole.size() - extension.size(), extension.size(), extension) == 0)
        return whole;
    // Cut to its limit: the cut falls on the name, never on its type, which says what the file is.
    const std::string stem = safeName(name.substr(0, dot));
    // The extension's share is taken off both limits first: ".step" leaves the stem 195 characters
    // and 235 bytes, so the joined name stays within 200 and 240.
    return cut(stem, kNameChars - size_t(g_utf8_strlen(extension.c_str(), -1)), kNameBytes - extension.size()) + extension;
}

// Presets are stored before the report is built, and keys that are absent or not text leave the
// earlier presets alone.
Json Documents::gateDocuments(const Json& presets) {
    if (presets.is_object()) {
        if (auto open = optionalText(presets, "openURL")) app->gatePresets().openURL = *open;
        // Gate saves stay inside the gate's own folder: only a bare name is taken.
        if (auto name = optionalText(presets, "saveName")) app->gatePresets().saveName = safeName(lastPathComponent(*name));
    }
    auto seconds = [](std::optional<int64_t> ns) -> Json {
        if (!ns) return nullptr;
        return double(*ns) / 1e9;
    };
    // In the report, "diskDate" is the date remembered with the binding while "fileDate" is read
    // from disk now, so a difference shows that the file was written since.
    const Binding* b = binding_ ? &*binding_ : nullptr;
    Json out = {{"url", b ? Json(b->url) : Json(nullptr)},
                {"serial", b && b->serial ? Json(*b->serial) : Json(nullptr)},
                {"load", b && b->load ? Json(*b->load) : Json(nullptr)},
                {"diskDate", b ? seconds(b->diskDate) : Json(nullptr)},
                {"fileDate", b ? seconds(diskDate(b->url)) : Json(nullptr)},
                {"pending", pendingTag.has_value()},
                {"queued", queued.size()},
                {"saving", saving},
                {"restoring", restoring},
                {"edited", edited},
                {"suggestedName", suggestedName}};
    if (app->window()) {
        out["title"] = app->window()->title();
        out["windowEdited"] = app->window()->isEdited();
        auto represented = app->window()->representedFile();
        out["representedURL"] = represented ? Json(*represented) : Json(nullptr);
    }
    return out;
}

}  // namespace quorvane
