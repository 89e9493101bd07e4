/*
 * Brings a file the user chose into the page. The menu items and the page's own request go through
 * panel() to open(), as does a path queued before the page had booted. open() holds a path back
 * until the page is ready, turns down what cannot be read, asks before unsaved changes would go,
 * and then runs kOpenScript with the file's offer. The page's answer decides whether a document
 * joins the recents. When the page asked for a panel that brings no file, kCancelScript tells it
 * so.
 */
#include <cerrno>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/Documents.h"
#include "documents/OpenScript.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

const char* const kCancelScript = "quorvaneHost.openCancelled(); return true";

bool isDocument(const std::string& path) { return lowercaseExtension(path) == Documents::kExtension; }

// How an answer reads in the log: texts as they are, no value as "nil", anything else as JSON.
std::string printed(const std::optional<Json>& value) {
    if (!value) return "nil";
    if (value->is_string()) return value->get<std::string>();
    // The replace handler swaps bytes that are not UTF-8 for a substitute character; the default
    // one would throw while the log line is being built.
    return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Both GLib strings are newly allocated, so each is freed once the tag has its own copy.
std::string newTag() {
    gchar* uuid = g_uuid_string_random();
    gchar* upper = g_ascii_strup(uuid, -1);
    std::string tag = upper;
    g_free(upper);
    g_free(uuid);
    return tag;
}

}  // namespace

// `waited` counts the quarter-second delays already spent on a running restore; at kRestoreWaits
// the open goes ahead even if `restoring` is still set. `changesPutAside` is true once the user
// has chosen Replace, and skips the questions about unsaved changes.
void Documents::open(const std::string& url, bool fromPanel, int waited, bool changesPutAside) {
    if (!app) return;
    if (!app->pageBooted()) {
        queued.push_back(url);
        return;
    }
    if (restoring && waited < kRestoreWaits) {
        app->platform().dispatch.after(0.25, lifetime_.bind([this, url, fromPanel, waited, changesPutAside] {
            open(url, fromPanel, waited + 1, changesPutAside);
        }));
        return;
    }

    // Resolved before the comparisons below, so a link to the bound file counts as that file.
    const std::string path = resolveLinks(url);
    // The page that asked for the panel hears that nothing is coming.
    auto nothingComes = [this, fromPanel] {
        if (fromPanel) js(kCancelScript, Json::object(), [](const std::optional<Json>&) {});
    };
    // Comes ahead of the question about unsaved changes: nobody is asked to give them up for a
    // file that cannot be read.
    if (refuseUnopenable(path)) return nothingComes();
    auto bringForward = [this] {
        if (!app->window()) return;
        if (app->isCdpGate()) {
            app->window()->showWithoutFocus();
        } else {
            app->window()->present();
            app->platform().app.activate();
        }
    };
    if (!changesPutAside && edited && binding_) {
        // The document open already is brought forward as it is: opened again, its unsaved
        // changes would go without a word (Revert puts them aside, and asks first).
        if (binding_->url == path) {
            bringForward();
            return nothingComes();
        }
        // Another file of its name: a page that knows its document by name takes it for the same
        // file and does not ask before the changes go, so the app asks.
        if (!gateRun() && displayName(binding_->url) == displayName(path)) {
            const std::string name = nameWithoutExtension(binding_->url);
            Alert alert{"Replace the unsaved changes to “" + name + "”?",
                        "“" + displayName(path) + "” in “" + displayName(parentFolder(path)) +
                            "” is another file of the same name. The changes made to the open document will be lost.",
                        {"Replace", "Cancel"}};
            // The sheet is answered later, when this object may be gone; the guard is tested
            // before a member is touched.
            auto alive = lifetime_.guard();
            app->platform().dialogs.sheet(alert, [this, alive, url, fromPanel, nothingComes](int button) {
                if (!alive) return;
                // Starts over from the url, so links, existence and permission are checked again:
                // the file may have changed while the sheet was up.
                if (button == 0) return open(url, fromPanel, 0, true);
                nothingComes();
            });
            return;
        }
    }
    auto offer = app->offerFile(path);
    if (!offer) return;
    const std::string offered = *offer;
    const bool document = isDocument(path);

    const std::string tag = newTag();
    // Set before the script runs, so the tag is on record by the time the page works with the
    // file. Files of other types leave pendingTag as it was.
    if (document) pendingTag = PendingOpen{tag, path, app->now()};
    bringForward();

    const std::string name = displayName(path);
    js(kOpenScript, {{"p", offered}, {"n", name}, {"t", tag}, {"f", fromPanel}},
       [this, name, path, document](std::optional<Json> answer) {
        if (answer && answer->is_string() && (*answer == "opened" || *answer == "relinked")) {
            // Listed once the page has taken it: a file it could not open is no recent document.
            if (document) noteRecent(path);
            return;
        }
        // The script's own failures arrive as text: a fetch refused with status 404 is logged as
        // "open <name>: fetch 404", and no answer at all as "open <name>: nil".
        app->append("errors", "open " + name + ": " + printed(answer));
    });
}

// The queue is emptied by the swap before open() is called, since open() adds to it again while
// the page has not booted. The first path is the one opened.
void Documents::openQueued() {
    std::vector<std::string> taken;
    taken.swap(queued);
    if (!taken.empty()) open(taken.front(), false, 0);
}

// `fromPage` is passed on to open() as `fromPanel`, so a page that asked hears of a cancel here
// and of a refusal there. In a gate run the preset path stands in for the user's choice, and no
// preset counts as a cancel.
void Documents::panel(const std::vector<std::string>& types, bool fromPage) {
    if (!app) return;
    auto cancelled = [this, fromPage] {
        if (fromPage) js(kCancelScript, Json::object(), [](const std::optional<Json>&) {});
    };
    if (gateRun()) {
        if (app->gatePresets().openURL) open(*app->gatePresets().openURL, fromPage, 0);
        else cancelled();
        return;
    }
    FilePanel request;
    request.title = "Open";
    request.extensions = types;
    // The filter is named for documents alone; a list that also holds the import types goes
    // without a name.
    if (types.size() == 1 && types.front() == kExtension) request.filterName = kDocumentsFilter;
    request.folder = panelFolder();
    auto alive = lifetime_.guard();
    app->platform().dialogs.openPanel(request, [this, alive, fromPage, cancelled](std::optional<std::vector<std::string>> paths) {
        if (!alive) return;
        if (!paths || paths->empty()) return cancelled();
        rememberPanelFolder(paths->front());
        open(paths->front(), fromPage, 0);
    });
}

// Opens nothing, only notes recents. Each noted path goes to the front, so the last of `urls` ends
// up first in the list.
void Documents::pagePicked(const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        auto path = url.rfind("file:", 0) == 0 ? localPathFromURI(url) : std::optional<std::string>(url);
        if (path && isDocument(*path) && g_file_test(path->c_str(), G_FILE_TEST_IS_REGULAR)) noteRecent(*path);
    }
}

// True means the path was turned down and everything about it is done: logged, dropped from the
// recents if it is a document, and shown in a sheet outside gate runs. False has no side effects.
bool Documents::refuseUnopenable(const std::string& path) {
    struct stat st {};
    std::string why, line;
    if (::stat(path.c_str(), &st) != 0) {
        // Copied at once, because the calls that build the message may change errno.
        int error = errno;
        why = error == ENOENT ? "There is no file at " + displayPath(path) + "; it may have been moved or deleted."
                              : std::string(g_strerror(error)) + ".";
        line = g_strerror(error);
    } else if (S_ISDIR(st.st_mode)) {
        why = "It is a folder, not a document file.";
        line = "not a regular file";
    } else if (!S_ISREG(st.st_mode)) {
        // A pipe, for one, can pass the access() test below, yet reading it may wait on a writer
        // without end.
        why = "It is not a regular file.";
        line = "not a regular file";
    } else if (::access(path.c_str(), R_OK) != 0) {
        int error = errno;
        why = error == EACCES ? "You do not have permission to read it." : std::string(g_strerror(error)) + ".";
        line = g_strerror(error);
    } else {
        return false;
    }
    const std::string name = displayName(path);
    app->append("errors", "open " + name + ": " + line);
    // A recent document that cannot be opened is no longer one.
    if (isDocument(path)) forgetRecent(path);
    if (!gateRun()) app->platform().dialogs.sheet({"“" + name + "” could not be opened", why, {}}, [](int) {});
    return true;
}

void Documents::openPanelForPage() {
    std::vector<std::string> types{kExtension};
    types.insert(types.end(), kImportTypes.begin(), kImportTypes.end());
    panel(types, true);
}

void Documents::openItem() { panel({kExtension}, false); }

void Documents::importItem() { panel(kImportTypes, false); }

}  // namespace quorvane
