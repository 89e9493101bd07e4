/*
 * Hands scenes to a separate desktop application through one folder per link, and starts that
 * application on a file. linkRequest() vets the link's JSON, linkFolder() turns an accepted id
 * into a private folder, and writeEnvelope() writes a JSON envelope into the model's folder, then
 * clears out older sends. No state is kept here between calls: the send numbers in the file names
 * are what the cleanup goes by. Bad input gives an empty optional, except in writeEnvelope(),
 * which throws Error; openFile() reports through its callback.
 */
#include "renderer/Tavrel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <glib/gstdio.h>

#include "platform/AtomicReplace.h"
#include "platform/Files.h"
#include "platform/PrivateFolder.h"

namespace quorvane::Tavrel {

namespace {

// The page's name for a document that was never saved.
const char* const kUntitledScene = "Quorvane_project";

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// `seq` of a link request: an integer above 0.
std::optional<int64_t> sendNumber(const Json& link) {
    if (!link.is_object()) return std::nullopt;
    auto it = link.find("seq");
    if (it == link.end() || !it->is_number_integer()) return std::nullopt;
    // The library keeps unsigned integers apart from signed ones. One above INT64_MAX would turn
    // negative if read as signed, so it is compared while still unsigned.
    if (it->is_number_unsigned()) {
        auto n = it->get<uint64_t>();
        if (n == 0 || n > uint64_t(INT64_MAX)) return std::nullopt;
        return int64_t(n);
    }
    auto n = it->get<int64_t>();
    if (n <= 0) return std::nullopt;
    return n;
}

// A value of another type counts as missing, so get() cannot throw on it.
std::optional<std::string> text(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The number of a "send-<n>" stem; none when the rest is not all decimal digits.
std::optional<int64_t> sendOf(const std::string& name) {
    // Only the last extension is cut: "send-12.tavrellink" gives 12, while "send-12.tavrel.tmp"
    // leaves "send-12.tavrel" and gives none.
    auto dot = name.find_last_of('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (!startsWith(stem, "send-") || stem.size() == 5) return std::nullopt;
    int64_t n = 0;
    for (size_t i = 5; i < stem.size(); ++i) {
        char c = stem[i];
        if (c < '0' || c > '9') return std::nullopt;
        // Tested before multiplying, since signed overflow is undefined. The capped value can
        // never be below seq - 1, so the cleanup leaves such a file alone.
        if (n > (INT64_MAX - (c - '0')) / 10) return INT64_MAX;  // larger than any send we keep
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string isoNow(double now) {
    // Fractions of a second are dropped; a time outside GLib's date range gives null and so the
    // epoch text.
    GDateTime* time = g_date_time_new_from_unix_utc(int64_t(now));
    if (!time) return "1970-01-01T00:00:00Z";
    gchar* formatted = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
    std::string out = formatted ? formatted : "1970-01-01T00:00:00Z";
    g_free(formatted);
    g_date_time_unref(time);
    return out;
}

[[noreturn]] void fail(int code, const std::string& what) {
    throw Error(code, what + ": " + std::strerror(code) + ".");
}

}  // namespace

std::optional<std::string> installedPath(Workspace& workspace, bool devBuild) {
    // System-wide entries win over the user's own, wherever they stand in the list. The prefixes
    // end in a slash so that a sibling such as /usr/share/applications-old does not match.
    auto found = workspace.findApplications(kDesktopId);
    for (const auto& path : found)
        if (startsWith(path, "/usr/share/applications/") || startsWith(path, "/usr/local/share/applications/"))
            return path;
    const std::string user = std::string(g_get_user_data_dir()) + "/applications/";
    for (const auto& path : found)
        if (startsWith(path, user)) return path;
    // A copy in a build tree or another data folder is for developers only.
    if (devBuild && !found.empty()) return found.front();
    return std::nullopt;
}

std::string linkRoot(bool devBuild, const std::function<std::optional<std::string>(const std::string&)>& environment) {
    // Outside developer builds the variable is not even looked up; an empty value counts as unset.
    if (devBuild && environment) {
        auto root = environment("TAVREL_LINK_ROOT");
        if (root && !root->empty()) return *root;
    }
    return std::string(g_get_user_data_dir()) + "/Tavrel/Link";
}

bool isLinkId(const std::string& id) {
    // Lowercase hex in groups joined by hyphens, 36 characters in all. The id becomes a folder
    // name, so this check also keeps slashes and dots out of the path.
    static const size_t groups[] = {8, 4, 4, 4, 12};
    size_t at = 0;
    for (size_t g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at >= id.size() || id[at] != '-') return false;
            ++at;
        }
        for (size_t i = 0; i < groups[g]; ++i, ++at) {
            if (at >= id.size()) return false;
            char c = id[at];
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        }
    }
    // Anything after the last group makes the id invalid.
    return at == id.size();
}

std::optional<std::string> linkFolder(const std::string& root, const std::string& linkId) {
    if (!isLinkId(linkId) || root.empty()) return std::nullopt;
    std::string folder = root;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/" + linkId;
    // The scenes in it are the document's: closed to others even where the renderer made it first.
    if (!PrivateFolder::ensure(folder)) return std::nullopt;
    return folder;
}

std::optional<LinkRequest> linkRequest(const Json& link) {
    if (!link.is_object()) return std::nullopt;
    auto linkId = text(link, "linkId");
    auto seq = sendNumber(link);
    if (!linkId || !isLinkId(*linkId) || !seq) return std::nullopt;
    return LinkRequest{*linkId, *seq};
}

// Only the folder of `model` is used: the envelope names the model by its send number, so the
// caller must have stored it under that name.
std::string writeEnvelope(const std::string& model, const Json& link, double now) {
    auto request = linkRequest(link);
    if (!request) throw Error(1, "the send names no link");
    const std::string& linkId = request->linkId;
    const int64_t seq = request->seq;

    auto scope = text(link, "scope");
    auto docName = text(link, "docName");
    Json ids = Json::array();
    if (auto it = link.find("ids"); it != link.end() && it->is_array()) {
        // One entry that is not a string empties the whole list, as with ["a", 5]; an overlong
        // string, above 64 bytes, drops only itself.
        bool allTexts = true;
        for (const auto& id : *it) allTexts = allTexts && id.is_string();
        if (allTexts)
            for (const auto& id : *it)
                if (id.get_ref<const std::string&>().size() <= 64) ids.push_back(id);
    }
    const std::string number = std::to_string(seq);
    // Any scope but "some", a missing one included, is written as "all".
    Json envelope = {{"v", 1},
                     {"app", "quorvane"},
                     {"linkId", linkId},
                     {"seq", seq},
                     {"scope", scope && *scope == "some" ? "some" : "all"},
                     {"model", "send-" + number + ".tavrel"},
                     {"docName", safeFileName(docName.value_or(kUntitledScene), kUntitledScene)},
                     {"camera", nullptr},
                     {"ids", ids},
                     {"sentAt", isoNow(now)}};

    const std::string folder = parentFolder(model);
    const std::string final = folder + "/send-" + number + ".tavrellink";
    // Replaces an earlier envelope of the same send, or puts the new one in place: the renderer
    // reads a whole envelope or none, also after a crash.
    try {
        // The replace handler substitutes invalid UTF-8, where dump() would otherwise throw.
        replaceAtomically(final, envelope.dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const ReplaceError& e) {
        // Leaves before the cleanup, so a failed write removes no earlier send.
        fail(e.code, "Could not write the envelope");
    }

    // The renderer may still be reading the previous send; older ones are done with.
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const gchar* name = g_dir_read_name(dir)) {
            auto n = sendOf(name);
            // For seq 7, files of sends 1 to 5 go, models and envelopes alike, while 6, 7 and
            // higher stay. A failed unlink is ignored; the next send's cleanup tries again.
            if (n && *n < seq - 1) g_unlink((folder + "/" + name).c_str());
        }
        g_dir_close(dir);
    }
    return final;
}

void openFile(Workspace& workspace, Dispatch& dispatch, bool devBuild, const std::string& file,
              const std::function<void(bool, std::string)>& done) {
    auto app = installedPath(workspace, devBuild);
    if (!app) {
        // The callback is copied into the task because the caller's reference may be gone by the
        // time it runs.
        dispatch.async([done] { done(false, "Tavrel is not installed"); });
        return;
    }
    std::string error;
    bool ok = workspace.openFileWithApplication(file, *app, &error);
    // A failure always carries some text, even when the workspace gave none.
    if (!ok && error.empty()) error = "the desktop could not start Tavrel";
    dispatch.async([done, ok, error] { done(ok, ok ? std::string() : error); });
}

}  // namespace quorvane::Tavrel
