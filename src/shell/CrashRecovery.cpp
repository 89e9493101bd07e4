/*
 * Reacts when the page's web process dies and measures that process's memory. A death ends a gate
 * run; otherwise the page reloads, with a choice to quit once three deaths fall within a minute.
 * Both samplers raise the same peakFootprint, one on the spot and one through the background pool.
 */
#include <cmath>

#include "shell/AppDelegate.h"
#include "platform/WebProcess.h"

namespace quorvane {

void AppDelegate::webContentProcessDidTerminate() {
    pageGoing();
    double at = now();
    append("errors", "WebContent process terminated at " +
                         std::to_string(static_cast<long long>(std::floor(at - started))) + " s");
    if (gate) {
        finishGate();
        return;
    }

    std::vector<double> recent;
    // Deaths 60 or more seconds old drop out. With earlier ones at 10 and 50 and a new one at 75,
    // only 50 and 75 remain, so the page reloads without offering to quit.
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
    // The answer is an index into the button list, where 0 is "Quit".
    if (choice == 0) platform_.app.terminate(false);
    else if (web_) web_->reload();
}

void AppDelegate::sampleMemory() {
    auto pid = webPID();
    if (!pid || *pid <= 0) return;
    if (auto footprint = physicalFootprint(*pid)) peakFootprint = std::max(peakFootprint, *footprint);
}

void AppDelegate::sampleMemoryAside() {
    auto pid = webPID();
    if (!pid || *pid <= 0 || sampling) return;
    // Allows one read at a time, so timer ticks during a slow read are skipped. The pool's part
    // captures only the id and the shared result, not the delegate; the flag and the peak change
    // in the completion.
    sampling = true;
    auto footprint = std::make_shared<std::optional<uint64_t>>();
    std::weak_ptr<bool> alive = alive_;
    platform_.dispatch.background([id = *pid, footprint] { *footprint = physicalFootprint(id); },
                                  [this, alive, footprint] {
                                      if (!alive.lock()) return;
                                      sampling = false;
                                      if (*footprint) peakFootprint = std::max(peakFootprint, **footprint);
                                  });
}

}  // namespace quorvane
