/*
 * Carries one gate run from the launch to the exit. launched() starts the memory sampler and the
 * time limit; the first pageLoaded() calls run(), which hands over to the menu or document gate,
 * or evaluates a script in the page and goes on to scriptFinished(). Values gather in the app's
 * report on the way. The endings in this class meet in finish(), where finished_ lets only the
 * first caller write the result and quit.
 */
#include "gates/GateRun.h"

#include <cmath>

#include "documents/Documents.h"
#include "gates/DocumentGate.h"
#include "gates/GateHooks.h"
#include "gates/GateMenus.h"
#include "gates/MenuGate.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "platform/Files.h"
#include "platform/WebProcess.h"
#include "scripts/gates/BootScript.js.h"
#include "renderer/Tavrel.h"

namespace quorvane {

// The boot script is an expression that yields a function, so it is called in place and awaited;
// the leading return makes its value the script's result.
const std::string GateRun::kBootScript = "return await (" + std::string(scripts::gates::BootScript) + ")();";

namespace {

// Numbers that JSON cannot carry (NaN, infinities) make a value unwritable as it stands.
bool isWritableJson(const Json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_array() || value.is_object()) {
        for (const auto& item : value)
            if (!isWritableJson(item)) return false;
    }
    return true;
}

}  // namespace

GateRun::GateRun(AppContext& app, GateArgs gateArgs, double started, std::function<Companions()> companions)
    : args(std::move(gateArgs)), app_(app), started_(started), companions_(std::move(companions)) {}

void GateRun::launched() {
    Report& report = app_.report();
    report["gate"] = args.kind();
    auto tavrel = Tavrel::installedPath(app_.platform().workspace, app_.isDevBuild());
    report["tavrelInstalled"] = tavrel ? Json(*tavrel) : Json(nullptr);
    app_.platform().dispatch.every(1.0, lifetime_.bind([this] { sampleMemoryAside(); }));
    app_.platform().dispatch.after(args.autoSeconds, lifetime_.bind([this] {
        app_.report()["timedOut"] = true;
        finish();
    }));
}

void GateRun::pageLoaded() {
    if (ran) return;
    // Set before run(), so that a later navigation, such as a reload the gate itself causes, does
    // not start the gate again.
    ran = true;
    app_.report()["loadedAfter"] = app_.now() - started_;
    run();
}

void GateRun::run() {
    // Nothing is started for a cdp port; the limit set in launched() ends such a run, after 7200
    // seconds unless "--auto" gave another.
    if (args.cdpPort) return;
    if (args.menus) {
        Companions c = companions_();
        MenuGate::runMenuGate(app_, c.menus, c.help);
        return;
    }
    if (args.documents) {
        Companions c = companions_();
        runDocumentGate(app_, c.documents, c.menus);
        return;
    }

    std::optional<std::string> script;
    if (args.boot) script = kBootScript;
    else if (args.script) script = readWholeFile(*args.script);
    if (!script) {
        app_.append("errors", "no gate script");
        finish();
        return;
    }
    if (!app_.web()) return finish();

    Json named = Json::object();
    // A data file that cannot be read or is not valid UTF-8 is no error: the script runs without
    // the houseText argument.
    if (args.data) {
        if (auto text = readWholeFile(*args.data)) {
            Json probe = *text;
            // Only text that is valid UTF-8 is handed over.
            try {
                (void)probe.dump();
                named["houseText"] = *text;
            } catch (const Json::exception&) {
            }
        }
    }

    double begun = app_.now();
    auto guard = lifetime_.guard();
    app_.web()->callAsync(*script, named, [this, guard, begun](ScriptResult result) {
        // The answer can come after the time limit has ended the run, when the report is already
        // written.
        if (!guard || finished_) return;
        app_.report()["scriptSeconds"] = app_.now() - begun;
        if (!result.error) {
            app_.report()["result"] = result.value ? *result.value : Json(nullptr);
            return scriptFinished();
        }
        // A script fails this way also when the web process dies under it; the termination,
        // reported just after, then ends the gate with its own line alone.
        std::string error = *result.error;
        app_.platform().dispatch.after(kScriptErrorSettle, lifetime_.bind([this, error] {
            // The run may have ended during the settling time; its report then stays as it is.
            if (finished_) return;
            app_.append("errors", "gate script: " + error);
            scriptFinished();
        }));
    });
}

// Leaves the page one second before the finish, or two before a shot. A snapshot that yields no
// image still ends the run, only without the file.
void GateRun::scriptFinished() {
    Platform& platform = app_.platform();
    auto shot = optionValue(platform.arguments, "--shot");
    if (!shot) {
        platform.dispatch.after(1.0, lifetime_.bind([this] { finish(); }));
        return;
    }
    std::string path = absolutePath(*shot, platform.currentDirectory);
    platform.dispatch.after(2.0, lifetime_.bind([this, path] {
        if (!app_.web()) return finish();
        app_.web()->snapshotPNG(lifetime_.bind([this, path](std::optional<std::string> png) {
            if (png) writeFileAtomically(path, *png);
            finish();
        }));
    }));
}

void GateRun::call(const std::string& op, const Json& arg, ReplyFn reply) {
    if (op == "gateDocuments") return reply({gateDocuments(app_, companions_().documents, arg), std::nullopt});
    if (op == "gateMenus") return gateMenus(arg, app_, companions_().menus, std::move(reply));
    reply({std::nullopt, std::string("unknown op")});
}

void GateRun::finish() {
    if (finished_) return;
    finished_ = true;
    // Read directly on this thread: an answer from the background pool would come after the report
    // is written.
    sampleMemory();
    Report& report = app_.report();
    report["seconds"] = app_.now() - started_;
    // The shift turns bytes into units of 1048576: 157286400 gives 150.
    report["peakWebContentFootprintMB"] = peakFootprint >> 20;
    report["appVersion"] = app_.appVersion();
    // A result holding a NaN or an infinity is stored as the text of its dump, in which the JSON
    // library writes null for such numbers.
    if (report.contains("result") && !isWritableJson(report["result"]))
        report["result"] = report["result"].dump(-1, ' ', false, Json::error_handler_t::replace);
    if (args.log) {
        try {
            std::string text = report.values().dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
            writeFileAtomically(*args.log, text);
        } catch (const Json::exception&) {
        }
    }
    app_.platform().app.terminate(true);
}

std::optional<int32_t> GateRun::webPID() const {
    if (!app_.web()) return std::nullopt;
    return app_.web()->webProcessIdentifier();
}

void GateRun::sampleMemory() {
    auto pid = webPID();
    if (!pid || *pid <= 0) return;
    if (auto footprint = physicalFootprint(*pid)) peakFootprint = std::max(peakFootprint, *footprint);
}

void GateRun::sampleMemoryAside() {
    auto pid = webPID();
    // Skips this second's sample while an earlier read is still out, so slow reads cannot pile up.
    if (!pid || *pid <= 0 || sampling) return;
    sampling = true;
    // The slot is shared by the background read and the completion. The read touches only this
    // slot and its copy of the process id, never the GateRun; the peak is updated in the
    // completion.
    auto footprint = std::make_shared<std::optional<uint64_t>>();
    app_.platform().dispatch.background([id = *pid, footprint] { *footprint = physicalFootprint(id); },
                                        lifetime_.bind([this, footprint] {
                                            sampling = false;
                                            if (*footprint) peakFootprint = std::max(peakFootprint, **footprint);
                                        }));
}

}  // namespace quorvane
