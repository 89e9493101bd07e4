#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/AppContext.h"
#include "gates/GateArgs.h"
#include "platform/Json.h"
#include "platform/Lifetime.h"

namespace quorvane {

class CommandMenus;
class Documents;
class HelpSearch;

// One development gate run, from the launch to its result file: it notes what the launch found,
// runs its gate once the first page has loaded, keeps the web process's peak memory, and writes
// the result when the run ends, however it ends.
class GateRun {
public:
    // The shell's companions a gate drives, made when the gate first needs them.
    struct Companions {
        Documents& documents;
        CommandMenus& menus;
        HelpSearch& help;
    };

    GateRun(AppContext& app, GateArgs args, double started, std::function<Companions()> companions);

    const GateArgs args;

    // The window and the page are set up: the result's first values, the memory sampler and
    // the run's time limit.
    void launched();
    // A navigation finished; only the first one runs the gate.
    void pageLoaded();
    // Runs the gate of this kind: the menu or documents gate, or a script in the page.
    void run();
    // After the gate script's answer: the optional shot, then the finish.
    void scriptFinished();
    // Writes the result once and quits.
    void finish();
    bool finished() const { return finished_; }
    // The bridge's gate-only calls ("gateDocuments", "gateMenus"); answers exactly once.
    void call(const std::string& op, const Json& arg, ReplyFn reply);

    // The web process's footprint now, into the peak.
    void sampleMemory();
    // The same with the process's memory map read on the pool, for the sampler that runs every
    // second: the read takes milliseconds the main thread owes the page.
    void sampleMemoryAside();
    uint64_t peakFootprint = 0;
    bool sampling = false;
    bool ran = false;

    // The boot gate's script: waits for the page, then describes it.
    static const std::string kBootScript;
    // How long a failed gate script waits for a web process termination to report first.
    static constexpr double kScriptErrorSettle = 1.0;

private:
    std::optional<int32_t> webPID() const;

    AppContext& app_;
    const double started_;
    std::function<Companions()> companions_;
    bool finished_ = false;
    Lifetime lifetime_;
};

}  // namespace quorvane
