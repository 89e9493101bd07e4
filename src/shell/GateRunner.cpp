/*
 * Runs the chosen gate and writes its result. runGate hands menu and document gates to their own
 * runners, and otherwise sends a script to the page and stores its answer in the report. The paths
 * here end in finishGate, which may also be reached first by the time limit or a dead web process,
 * so the finished flag decides who writes the log. The application quits after that.
 */
#include <cmath>

#include "documents/Documents.h"
#include "gates/DocumentGate.h"
#include "gates/GateHooks.h"
#include "gates/GateMenus.h"
#include "gates/MenuGate.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "platform/Files.h"
#include "shell/AppDelegate.h"

namespace quorvane {

// Runs as the body of an async function, which is why it can use await and return at the top
// level. It polls 600 times, 100 ms apart, so it waits about 60 seconds, within the default limit
// of 120. If the page never boots, it still returns its findings with booted false.
const char* const AppDelegate::kBootScript = R"JS(
for (let i = 0; i < 600 && !window.__quorvaneDebug; i++) await new Promise((r) => setTimeout(r, 100));
const result = {};
result.booted = !!window.__quorvaneDebug;
result.title = document.title;
result.buttons = document.getElementsByTagName("button").length;
result.canvases = document.getElementsByTagName("canvas").length;
let webgl2 = false;
try { webgl2 = !!document.createElement("canvas").getContext("webgl2"); } catch (e) {}
result.webgl2 = webgl2;
result.gpu = !!navigator.gpu;
if (navigator.gpu) {
  try {
    const adapter = await navigator.gpu.requestAdapter();
    result.adapter = adapter === null ? null
      : (adapter.info ? adapter.info.vendor + " " + adapter.info.architecture : "yes");
  } catch (e) {
    result.adapter = "error " + e;
  }
}
result.native = window.quorvaneNative
  ? { platform: quorvaneNative.platform, version: quorvaneNative.version } : null;
result.tavrelInstalled = window.quorvaneNative ? await quorvaneNative.call("tavrelInstalled") : null;
result.crossOriginIsolated = self.crossOriginIsolated;
return result;
)JS";

namespace {

// Numbers that JSON cannot carry (NaN, infinities) make a value unwritable as it stands.
bool isWritableJson(const Json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_array() || value.is_object()) {
        // Checks nested values too, so one infinity deep inside an array marks the whole value.
        for (const auto& item : value)
            if (!isWritableJson(item)) return false;
    }
    return true;
}

}  // namespace

void AppDelegate::runGate() {
    // A cdp gate is driven from outside through the automation server, so there is no script to
    // run.
    if (!gate || gate->cdpPort) return;
    if (gate->menus) {
        MenuGate::runMenuGate(*this, menus(), helpSearch());
        return;
    }
    if (gate->documents) {
        runDocumentGate(*this, documents(), menus());
        return;
    }

    std::optional<std::string> script;
    if (gate->boot) script = kBootScript;
    else if (gate->script) script = readWholeFile(*gate->script);
    if (!script) {
        append("errors", "no gate script");
        finishGate();
        return;
    }

    Json args = Json::object();
    if (gate->data) {
        if (auto text = readWholeFile(*gate->data)) {
            // dump() throws on invalid UTF-8, which makes it a validity test here. Bad text leaves
            // "houseText" out and the script still runs.
            Json probe = *text;
            // Only text that is valid UTF-8 is handed over.
            try {
                (void)probe.dump();
                args["houseText"] = *text;
            } catch (const Json::exception&) {
            }
        }
    }

    double begun = now();
    std::weak_ptr<bool> alive = alive_;
    web_->callAsync(*script, args, [this, alive, begun](ScriptResult result) {
        // The time limit or a dead web process may have finished the run already; a late answer is
        // then dropped.
        if (!alive.lock() || finished) return;
        if (result.error) append("errors", "gate script: " + *result.error);
        else report_["result"] = result.value ? *result.value : Json(nullptr);
        report_["scriptSeconds"] = now() - begun;

        auto shot = optionValue(platform_.arguments, "--shot");
        if (!shot) {
            // Report lines that arrive during this second still reach the log, because finishGate
            // writes it only afterwards.
            platform_.dispatch.after(1.0, [this, alive] {
                if (alive.lock()) finishGate();
            });
            return;
        }
        std::string path = absolutePath(*shot, platform_.currentDirectory);
        platform_.dispatch.after(2.0, [this, alive, path] {
            if (!alive.lock()) return;
            // The snapshot arrives later, so finishGate has to wait inside its callback; calling
            // it sooner would quit before the picture is written. A failed snapshot still finishes
            // the run.
            web_->snapshotPNG([this, alive, path](std::optional<std::string> png) {
                if (!alive.lock()) return;
                if (png) writeFileAtomically(path, *png);
                finishGate();
            });
        });
    });
}

std::optional<std::string> AppDelegate::gateData() const { return gate ? gate->data : std::nullopt; }

void AppDelegate::gateCall(const std::string& op, const Json& arg, ReplyFn reply) {
    if (!gate) return reply({std::nullopt, std::string("unknown op")});
    if (op == "gateDocuments") return reply({gateDocuments(*this, documents(), arg), std::nullopt});
    // The reply is moved into gateMenus, which answers from there, so it must not be used again on
    // this path.
    if (op == "gateMenus") return gateMenus(arg, *this, menus(), std::move(reply));
    reply({std::nullopt, std::string("unknown op")});
}

void AppDelegate::finishGate() {
    if (finished) return;
    // Set before anything else, so that a second caller returns at once and the log is written one
    // time.
    finished = true;
    // Samples directly rather than through the pool, whose answer would come after the report is
    // written.
    sampleMemory();
    report_["seconds"] = now() - started;
    // The shift turns bytes into whole units of 1048576, rounding down: 157286400 becomes 150.
    report_["peakWebContentFootprintMB"] = peakFootprint >> 20;
    report_["appVersion"] = bundle.appVersion;
    // A result holding NaN or an infinity is replaced by its own JSON text, a string in which such
    // numbers read null.
    if (report_.contains("result") && !isWritableJson(report_["result"]))
        report_["result"] = report_["result"].dump(-1, ' ', false, Json::error_handler_t::replace);
    if (gate && gate->log) {
        try {
            // The replace handler swaps invalid UTF-8 for a substitute character instead of
            // throwing, so one bad line does not cost the whole log.
            std::string text = report_.values().dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
            writeFileAtomically(*gate->log, text);
        } catch (const Json::exception&) {
        }
    }
    // Comes last, after the log is written, and also runs when there is no log or writing its text
    // failed.
    platform_.app.terminate(true);
}

}  // namespace quorvane
