/*
 * Carries out a chosen menu item, going by its target first and its action string second. Items
 * for "menus", "documents" and "app" go to their own handlers, and what remains falls to
 * firstResponder(), which acts on the platform application, the web view or the window. An action
 * that no branch recognises does nothing.
 */
#include "menus/CommandMenus.h"

#include "app/AppContext.h"

namespace quorvane {

void CommandMenus::choose(const MenuItem& item) {
    const std::string& a = item.action;
    if (item.target == "menus") {
        if (a == "runItem:") runItem(item);
        else if (a == "openHelp:") openHelp();
        else if (a == "undoItem:") undoItem();
        else if (a == "redoItem:") redoItem();
        else if (a == "selectAllItem:") selectAllItem();
        else if (a == "deselectItem:") deselectItem();
        else if (a == "deleteItem:") deleteItem();
        else if (a == "clipboardItem:") clipboardItem(item);
        // An unknown action ends here too, so an item aimed at "menus" does not reach
        // firstResponder().
        return;
    }
    if (item.target == "documents") {
        if (app) app->documentActions().menuAction(item);
        return;
    }
    // The update check is also recognised by action alone, whatever other target the item names.
    if (item.target == "app" || a == "checkForUpdates:") {
        if (a == "reopenSafe:" && app) return app->reopenSafe();
        if (a == "checkForUpdates:" && app) return app->checkForUpdates();
        return;
    }
    firstResponder(item);
}

// The desktop's own actions, which reach the window, the web view or the application.
void CommandMenus::firstResponder(const MenuItem& item) {
    if (!app) return;
    const std::string& a = item.action;
    if (a == "terminate:") return app->platform().app.terminate(false);
    if (a == "orderFrontStandardAboutPanel:") return app->platform().app.showAbout(app->appVersion());
    // Handled before the window lookup, so these do not depend on app->window().
    if (a == "cut:" || a == "copy:" || a == "paste:" || a == "selectAll:") return sendNative(a);
    Window* window = app->window();
    if (!window) return;
    if (a == "performClose:") {
        // The answer arrives through a callback, and the window closes only if it is true.
        app->windowShouldClose([window](bool close) {
            if (close) window->close();
        });
    } else if (a == "performMiniaturize:" || a == "hide:") {
        // One window per process: hiding the application is minimising it.
        window->minimize();
    } else if (a == "performZoom:") {
        window->zoom();
    } else if (a == "toggleFullScreen:") {
        window->toggleFullScreen();
    }
    // "hideOtherApplications:" and "unhideAllApplications:" mean nothing on this desktop.
}

}  // namespace quorvane
