/*
 * Answers what the page asks of its surroundings: navigations, new windows, script dialogs, the
 * microphone, file choosers and downloads. Dialogs go first to an automation client, then to a
 * fixed gate answer, and only then to the user, so that a gate run never waits on a person. Web
 * links are cancelled in the page and may be passed to the system, and downloads are handed on to
 * the documents by their id.
 */
#include <glib.h>

#include "automation/CDPSessions.h"
#include "documents/Documents.h"
#include "platform/Dialogs.h"
#include "shell/AppDelegate.h"

namespace quorvane {

namespace {

// Lower case lets "HTTPS:" match the plain comparisons below; a URL without a scheme gives an
// empty string. Both GLib strings are ours to free.
std::string lowerScheme(const std::string& url) {
    gchar* scheme = g_uri_parse_scheme(url.c_str());
    if (!scheme) return "";
    gchar* lower = g_ascii_strdown(scheme, -1);
    std::string out = lower;
    g_free(lower);
    g_free(scheme);
    return out;
}

std::string hostOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return "";
    const char* host = g_uri_get_host(uri);
    // The host belongs to `uri`, so it is copied before the unref.
    std::string out = host ? host : "";
    g_uri_unref(uri);
    return out;
}

bool handedToSystem(const std::string& scheme) { return scheme == "http" || scheme == "https" || scheme == "mailto"; }

}  // namespace

// Order matters: a download is accepted before its scheme is looked at, then the application's own
// schemes are allowed, and whatever is left is cancelled.
NavigationPolicy AppDelegate::decideNavigation(const NavigationAction& action) {
    if (action.download) return NavigationPolicy::download;
    const std::string scheme = lowerScheme(action.url);
    if (scheme.empty()) return NavigationPolicy::cancel;
    if (scheme == "quorvane-app" || scheme == "blob" || scheme == "about") return NavigationPolicy::allow;
    // Only a CDP gate may load plain http, and only from this machine; the host must match one of
    // the two names exactly.
    if (scheme == "http" && isCdpGate()) {
        const std::string host = hostOf(action.url);
        if (host == "127.0.0.1" || host == "localhost") return NavigationPolicy::allow;
    }
    // An automation client that asked for this load hears at once that it will not happen.
    if (cdp && action.mainFrame) cdp->sessions().navigationRefused(action.url);
    // Web links belong in the user's browser; the page stays where it is.
    if (handedToSystem(scheme) && action.linkActivated && action.mainFrame && !isGateRun())
        platform_.workspace.openURL(action.url);
    // Reached also after a link went to the browser, so the page itself never leaves.
    return NavigationPolicy::cancel;
}

// No window is made here: a link the user activated goes to the system, and any other request is
// dropped.
void AppDelegate::newWindowRequested(const NavigationAction& action) {
    if (action.url.empty() || !handedToSystem(lowerScheme(action.url))) return;
    if (action.linkActivated && !isGateRun()) platform_.workspace.openURL(action.url);
}

bool AppDelegate::decideResponse(const std::string&, const std::string&, bool canShow) { return canShow; }

// A true from dialogOpening means its callback will call `done`, so nothing more is done here. The
// lambda takes a copy, which leaves `done` usable on the later paths when no client takes the
// dialog.
void AppDelegate::runAlert(const std::string& message, std::function<void()> done) {
    // An automation client that follows the page's dialogs answers them itself.
    if (cdp && cdp->sessions().dialogOpening("alert", message, "", [done](bool, const std::string&) { done(); }))
        return;
    if (isGateRun()) {
        append("console", "alert: " + message);
        return done();
    }
    platform_.dialogs.sheet({message, "", {}}, [done](int) { done(); });
}

void AppDelegate::runConfirm(const std::string& message, std::function<void(bool)> done) {
    if (cdp && cdp->sessions().dialogOpening("confirm", message, "", [done](bool ok, const std::string&) { done(ok); }))
        return;
    if (isGateRun()) {
        append("console", "confirm: " + message);
        // A gate run answers OK, so the page goes on as if the user had agreed.
        return done(true);
    }
    // Button 0 is "OK"; any other result counts as a refusal.
    platform_.dialogs.sheet({message, "", {"OK", "Cancel"}}, [done](int button) { done(button == 0); });
}

// True only when an automation client took the prompt. An accepted empty text reaches the page as
// an empty string, while a dismissal gives no value.
bool AppDelegate::runPrompt(const std::string& message, const std::string& defaultText,
                            std::function<void(std::optional<std::string>)> done) {
    return cdp && cdp->sessions().dialogOpening("prompt", message, defaultText, [done](bool ok, const std::string& text) {
        done(ok ? std::optional<std::string>(text) : std::nullopt);
    });
}

// A gate run waits on nobody: the prompt is answered as if dismissed.
bool AppDelegate::answerPromptWithNull(const std::string& message) {
    if (!isGateRun()) return false;
    append("console", "prompt: " + message);
    return true;
}

void AppDelegate::requestMediaPermission(const MediaRequest& request, std::function<void(bool)> done) {
    // A request that adds the camera or the display is refused as a whole, not cut down to the
    // microphone. It must also come from the main frame of the application's own page.
    bool microphoneAlone = request.microphone && !request.camera && !request.display;
    if (!microphoneAlone || !request.mainFrame || request.originProtocol != "quorvane-app") return done(false);
    // The desktop has no prompt of its own for this, so the application asks; a gate run has
    // nobody to ask.
    if (isGateRun()) return done(false);
    platform_.dialogs.sheet({"Allow Quorvane to use the microphone?", "The page asks to hear what the microphone picks up.",
                            {"Allow", "Don’t Allow"}},
                           [done](int button) { done(button == 0); });
}

// The second flag is not used. `done` gets no value when nothing was picked.
void AppDelegate::runOpenPanel(bool multiple, bool, std::function<void(std::optional<std::vector<std::string>>)> done) {
    // A gate run waits on nobody: the page's file input gets no files, unless an automation
    // client intercepts file choosers and answers them.
    if (isGateRun()) {
        if (cdp && cdp->sessions().fileChooserOpened(multiple, done)) return;
        return done(std::nullopt);
    }
    FilePanel request;
    request.title = "Open";
    request.chooseMany = multiple;
    platform_.dialogs.openPanel(request, [this, done](std::optional<std::vector<std::string>> paths) {
        // An empty list is treated like a cancelled panel.
        if (!paths || paths->empty()) return done(std::nullopt);
        // The documents hear the picked paths before the page receives the files, so they already
        // know them when the page reacts.
        documents().pagePicked(*paths);
        done(paths);
    });
}

void AppDelegate::downloadStarted(DownloadId) {
    // The check in the script makes this harmless on a page that has not set up its host object
    // yet.
    if (web_) web_->evaluate("window.quorvaneHost && quorvaneHost.downloadStarted()", [](const ScriptResult&) {});
}

void AppDelegate::downloadDestination(DownloadId download, const std::string& suggestedName,
                                      std::function<void(std::optional<std::string>)> done) {
    // The documents choose where the file goes and answer through `done`; the same id comes back
    // in finished or failed.
    documents().destination(download, suggestedName, std::move(done));
}

void AppDelegate::downloadFinished(DownloadId download) { documents().finished(download); }

void AppDelegate::downloadFailed(DownloadId download, const std::string& description, bool cancelled) {
    documents().failed(download, description, cancelled);
}

}  // namespace quorvane
