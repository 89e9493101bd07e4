// Closing, quitting and the safe reopen: the delegate's side of asking to save.
#include "documents/Documents.h"
#include "platform/Files.h"
#include "shell/AppDelegate.h"
#include "shell/ShellWebView.h"

namespace quorvane {

void AppDelegate::windowShouldClose(std::function<void(bool)> decide) {
    // A question already answered yes is not asked again, and a gate run never asks.
    if (closeAnswered || gate) return decide(true);
    auto alive = lifetime_.guard();
    documents().askToSaveIfEdited([this, alive, decide](bool go) {
        if (!alive || !go) return;
        // Set before the window closes: windowDidClose then terminates the application, and
        // applicationShouldTerminate sees the flag and skips a second question.
        closeAnswered = true;
        decide(true);
    });
}

void AppDelegate::windowDidClose() {
    if (gate) append("lifecycle", "window closed");
    // One window: closing it is quitting, and the quit still remembers the session.
    platform_.app.terminate(false);
}

void AppDelegate::applicationShouldTerminate(std::function<void(bool)> decide) {
    if (gate) {
        // A gate ends with its result written, however it ends.
        append("lifecycle", "quit");
        finishGate();
        return decide(true);
    }
    // Without a finished handshake there is no page to ask about edits or a session, so the quit
    // goes ahead.
    if (!menusStarted) return decide(true);
    auto alive = lifetime_.guard();
    // The yes is given only once rememberAtQuit reports back, so the session is dealt with before
    // the application ends.
    auto remember = [this, alive, decide] {
        documents().rememberAtQuit([alive, decide] {
            if (alive) decide(true);
        });
    };
    if (closeAnswered) return remember();
    documents().askToSaveIfEdited([this, alive, decide, remember](bool go) {
        if (!alive) return;
        // A no also clears the flag, so the next close or quit asks again.
        closeAnswered = go;
        if (go) remember();
        else decide(false);
    });
}

void AppDelegate::reopenSafe() {
    // Captures `this` without a guard of its own; the delayed call below checks alive before
    // running it.
    auto reload = [this] {
        if (web_) web_->load("quorvane-app://app/quorvane3d.html?safe=1", 60.0);
    };
    if (gate) return reload();
    auto alive = lifetime_.guard();
    documents().askToSaveIfEdited([alive, reload](bool go) {
        if (alive && go) reload();
    });
}

void AppDelegate::filesDropped(const std::vector<std::string>& paths) {
    // Takes exactly one file, its extension compared in lower case; any other drop is ignored.
    if (paths.size() != 1 || lowercaseExtension(paths.front()) != Documents::kExtension) return;
    documents().open(paths.front(), false, 0);
}

std::optional<std::string> AppDelegate::documentInDrop(const std::vector<std::string>& uris) {
    return ShellWebView::quorvaneFile(uris);
}

}  // namespace quorvane
