// The page's navigations: one going away, one finished or failed.
#include "automation/CDPServer.h"
#include "documents/Documents.h"
#include "shell/AppDelegate.h"

namespace quorvane {

void AppDelegate::didStartProvisionalNavigation() { pageGoing(); }

// Run for a new navigation and for a dead page process. Clearing menusStarted makes the next
// finished load do the whole handshake again, and the new generation makes polls still under way
// for the old page drop their answers.
void AppDelegate::pageGoing() {
    documents().pageGoing();
    menusStarted = false;
    ++pageGeneration_;
}

void AppDelegate::didFinishNavigation() {
    if (cdp) {
        cdp->event("Page.loadEventFired", {{"timestamp", now()}});
        cdp->event("Page.frameStoppedLoading", {{"frameId", "page1"}});
        listenForAutomation();
    }
    // Starts at 0, so each finished load gets the full number of tries.
    startMenusWhenBooted(0);
    if (gate) gate->pageLoaded();
}

// The handshake is not started here, so the menus wait for a load that finishes.
void AppDelegate::didFailNavigation(const std::string& description) {
    append("errors", "nav: " + description);
    listenForAutomation();
}

void AppDelegate::didFailProvisionalNavigation(const std::string& description) {
    append("errors", "nav: " + description);
    listenForAutomation();
}

}  // namespace quorvane
