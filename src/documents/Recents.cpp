/*
 * Keeps the recent documents, newest first, and builds their menu. storedRecents() and
 * storeRecents() choose between gateRecents in a gate run and the defaults otherwise; noteRecent()
 * and forgetRecent() read the list through them, change their copy and store it whole. recents()
 * filters what is shown without altering what is stored, so a document on an unmounted disk is
 * listed again once the disk is back.
 */
#include <algorithm>
#include <glib.h>

#include "documents/Documents.h"
#include "platform/Defaults.h"
#include "platform/Files.h"
#include "platform/Workspace.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

const char* const kRecentsKey = "recentDocuments";

// Callers hand paths; a file URL from the page's own file input is taken as its path.
std::optional<std::string> pathOf(const std::string& url) {
    if (url.rfind("file:", 0) == 0) return localPathFromURI(url);
    return url;
}

}  // namespace

// A missing or malformed value reads as an empty list, and an entry that gives no path is skipped,
// so one bad entry does not cost the others.
std::vector<std::string> Documents::storedRecents() const {
    if (gateRun()) return gateRecents;
    std::vector<std::string> list;
    if (!app) return list;
    auto stored = app->platform().defaults.get(kRecentsKey);
    if (!stored || !stored->is_array()) return list;
    for (const auto& entry : *stored)
        if (entry.is_string())
            if (auto path = pathFromStored(entry.get<std::string>())) list.push_back(*path);
    return list;
}

void Documents::storeRecents(const std::vector<std::string>& list) {
    if (gateRun()) {
        gateRecents = list;
        return;
    }
    // As file URIs: a path is bytes, and JSON text would lose a name that is not UTF-8.
    Json stored = Json::array();
    for (const auto& path : list) stored.push_back(fileURIFor(path));
    app->platform().defaults.set(kRecentsKey, stored);
}

void Documents::noteRecent(const std::string& url) {
    if (!app) return;
    auto local = pathOf(url);
    if (!local) return;
    const std::string path = *local;
    std::vector<std::string> list = storedRecents();
    // Erasing before the insert keeps one entry per path: noting c in a, b, c gives c, a, b. A
    // path new to a full list pushes the oldest one off the end.
    std::erase(list, path);
    list.insert(list.begin(), path);
    if (list.size() > kRecentLimit) list.resize(kRecentLimit);
    storeRecents(list);
    if (!gateRun()) app->platform().workspace.noteRecentDocument(path);
}

std::vector<std::string> Documents::recents() const {
    std::vector<std::string> out;
    // Only files: a folder or a pipe that took a document's name is nothing to open.
    for (const auto& path : storedRecents())
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) out.push_back(path);
    return out;
}

void Documents::forgetRecent(const std::string& path) {
    if (!app) return;
    auto list = storedRecents();
    auto kept = std::remove(list.begin(), list.end(), path);
    // An unlisted path leaves the store untouched, without a needless write.
    if (kept == list.end()) return;
    list.erase(kept, list.end());
    storeRecents(list);
}

std::vector<MenuItem> Documents::menuNeedsUpdate() const {
    std::vector<MenuItem> items;
    const auto listed = recents();
    for (const auto& path : listed) {
        MenuItem item;
        item.title = displayName(path);
        // Documents of one name in different folders are told apart by their folders.
        bool shared = std::count_if(listed.begin(), listed.end(),
                                    [&](const std::string& other) { return displayName(other) == item.title; }) > 1;
        // The count includes the document itself, hence more than one. It compares bare names, so
        // the folder is added only after it: report in /a and in /b become "report — a" and
        // "report — b".
        if (shared) item.title += " \u2014 " + displayName(parentFolder(path));
        item.toolTip = displayPath(parentFolder(path));
        item.action = "openRecent:";
        item.target = "documents";
        // openRecent() opens this path; the title is for reading only and may carry a folder.
        item.payload = path;
        item.modifiers = 0;
        items.push_back(std::move(item));
    }
    // With no documents the menu is "Clear Menu" alone, with no separator above it.
    if (!items.empty()) items.push_back(MenuItem::makeSeparator());
    MenuItem clear;
    clear.title = "Clear Menu";
    clear.action = "clearRecents:";
    clear.target = "documents";
    clear.modifiers = 0;
    items.push_back(std::move(clear));
    return items;
}

// A payload that is not text or not an absolute path is ignored; the type test must come first, as
// get_ref throws on a mismatch. A file gone since the menu was built is refused in open(), which
// also takes it off the list.
void Documents::openRecent(const MenuItem& item) {
    if (!item.payload.is_string()) return;
    const std::string& path = item.payload.get_ref<const std::string&>();
    if (path.empty() || path.front() != '/') return;
    open(path, false, 0);
}

void Documents::clearRecents() {
    if (!app) return;
    if (gateRun()) {
        gateRecents.clear();
        return;
    }
    // storedRecents() reads a missing key as an empty list.
    app->platform().defaults.remove(kRecentsKey);
    app->platform().workspace.clearRecentDocuments();
}

}  // namespace quorvane
