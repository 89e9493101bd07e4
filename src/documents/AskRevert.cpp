/*
 * Puts a question to the user before unsaved changes are dropped, either because a caller wants to
 * go on or because the saved copy is to be reopened. The first answers through a callback, true
 * meaning go on, which may run long after the call; a guard checked in the callbacks stops them
 * once the object has gone. When gateRun() holds, no sheet is shown.
 */
#include "documents/Documents.h"
#include "platform/Dialogs.h"
#include "app/AppContext.h"

namespace quorvane {

void Documents::askToSaveIfEdited(const std::function<void(bool)>& done) {
    if (!app || gateRun()) return done(true);
    if (saving) {
        // The save may leave the document clean, so the question is asked afresh after it.
        afterSave.push_back([this, done](bool) { askToSaveIfEdited(done); });
        return;
    }
    // While one question is open another caller is told to stop, so sheets do not pile up. Each
    // path to an answer must reset the flag, or later calls would all get false.
    if (askingToSave) return done(false);
    askingToSave = true;
    auto alive = lifetime_.guard();
    editedNow([this, alive, done](bool editedNow) {
        if (!alive) return;
        if (!editedNow) {
            askingToSave = false;
            return done(true);
        }
        const std::string name = binding_ ? nameWithoutExtension(binding_->url) : suggestedName;
        Alert alert{"Do you want to save the changes made to “" + name + "”?",
                    "Your changes will be lost if you don’t save them. (Quorvane’s autosave still holds the session.)",
                    {"Save", "Cancel", "Don’t Save"}};
        app->platform().dialogs.sheet(alert, [this, alive, done](int button) {
            if (!alive) return;
            if (button == 0) {
                app->platform().dispatch.async([this, alive, done] {
                    if (!alive) return;
                    // An untitled document gets the Save panel; cancelling it stops the caller.
                    save(false, [this, done](bool ok) {
                        askingToSave = false;
                        done(ok);
                    });
                });
                return;
            }
            askingToSave = false;
            // Cancel is button 1 and gives false; Don’t Save is button 2 and gives true.
            done(button == 2);
        });
    });
}

void Documents::revertItem() {
    if (!app || !binding_) return;
    // Copied because the binding may change while the sheet is open.
    const std::string url = binding_->url;
    const std::string message = "Revert to the saved “" + nameWithoutExtension(url) + "”?";
    if (gateRun()) {
        // Nothing waits on a user in a gate: the question is answered and logged.
        app->append("dialogs", message + " Revert");
        return open(url, false, 0, true);
    }
    auto alive = lifetime_.guard();
    app->platform().dialogs.sheet(
        {message, "The changes since the last save are put aside; Undo does not bring them back.", {"Revert", "Cancel"}},
        [this, alive, url](int button) {
            if (alive && button == 0) open(url, false, 0, true);
        });
}

}  // namespace quorvane
