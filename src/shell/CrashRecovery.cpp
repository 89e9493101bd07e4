/*
 * Handles the death of the page's process: automation and the documents are told, the error is
 * logged, and then a gate run finishes or the user gets a reload or a choice to quit.
 */
#include <cmath>

#include "automation/CDPSessions.h"
#include "shell/AppDelegate.h"

namespace quorvane {

void AppDelegate::webContentProcessDidTerminate() {
    // Automation clients hear it before anything else happens, a gate's end included.
    if (cdp) cdp->sessions().targetCrashed();
    // Clears menusStarted, so if the user quits below, applicationShouldTerminate agrees without
    // asking to save.
    pageGoing();
    double at = now();
    append("errors", "WebContent process terminated at " +
                         std::to_string(static_cast<long long>(std::floor(at - started))) + " s");
    if (gate) {
        finishGate();
        return;
    }

    std::vector<double> recent;
    // With deaths at 0, 20 and 59 s the third brings up the choice; at 0, 30 and 60 s the first
    // has dropped out and the page just reloads.
    for (double t : recentDeaths)
        if (at - t < 60.0) recent.push_back(t);
    recent.push_back(at);
    recentDeaths = std::move(recent);

    if (recentDeaths.size() < 3) {
        platform_.dialogs.runModal({"Quorvane's page stopped", "It will reload and restore the last autosave.", {}});
        if (web_) web_->reload();
        return;
    }
    int choice = platform_.dialogs.runModal(
        {"Quorvane's page stopped",
         "It stopped " + std::to_string(recentDeaths.size()) + " times in a minute. Quit, then open Quorvane again.",
         {"Quit", "Reload Anyway"}});
    if (choice == 0) platform_.app.terminate(false);
    else if (web_) web_->reload();
}

}  // namespace quorvane
