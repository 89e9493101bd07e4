#include "shell/AppDelegate.h"

#include <cstdio>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "automation/CDPServer.h"
#include "documents/Documents.h"
#include "hosting/AppFiles.h"
#include "hosting/Bridge.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "menus/MainMenu.h"
#include "platform/PrivatePasteboard.h"
#include "renderer/Tavrel.h"
#include "shell/Entry.h"

namespace quorvane {

namespace {
const char* const kFrameKey = "windowFrame QuorvaneMain";

// Random for each process, so no page can know it ahead.
std::string newBridgeSecret() {
    gchar* uuid = g_uuid_string_random();
    std::string secret = uuid;
    g_free(uuid);
    return secret;
}
}

AppDelegate::AppDelegate(Platform& platform_, Bundle bundle_)
    : platform(platform_),
      bundle(std::move(bundle_)),
      gate(GateArgs::parse(platform_.arguments, bundle.isDevBuild, platform_.currentDirectory)),
      started(platform_.dispatch.now()),
      bridgeSecret(newBridgeSecret()) {}

AppDelegate::~AppDelegate() = default;

Pasteboard& AppDelegate::pasteboard() {
    if (!pasteboard_) {
        if (isGateRun()) {
            pasteboard_ = std::make_unique<PrivatePasteboard>("korrin.quorvane.gate." + std::to_string(getpid()));
        } else {
            pasteboard_ = platform.generalPasteboard();
        }
    }
    return *pasteboard_;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (isCdpGate()) writeTimeLine("launched: ", now());

    // The launch menu bar lives in the window on this desktop, so it is installed as soon as the
    // window exists (below).
    std::weak_ptr<bool> checksAlive = alive_;
    updates.onCheck = [this, checksAlive] {
        if (checksAlive.lock()) append("updateChecks", "asked");
    };
    updates.start(isGateRun(), platform, bundle.info, bundle.appVersion);

    platform.app.installInputMonitor([this] { lastUserInput = now(); });
    platform.app.setItemSearchHandler(&helpSearch());

    auto root = webRoot(bundle, platform.environment, platform.currentDirectory);
    struct stat st {};
    if (!root || ::stat((*root + "/quorvane3d.html").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Alert alert{"Quorvane's page is missing from the app", "Reinstall Quorvane.", {}};
        // A gate run waits on nobody: it says why on standard error and quits.
        if (gate) std::fprintf(stderr, "%s. %s\n", alert.message.c_str(), alert.informativeText.c_str());
        else platform.dialogs.runModal(alert);
        platform.app.terminate(true);
        return;
    }

    files = std::make_shared<AppFiles>(*root, platform.dispatch);
    WebViewConfig config;
    config.schemeHandler = files;
    config.ephemeral = isGateRun();
    config.developerExtras = bundle.isDevBuild;
    config.messageHandlerName = "native";
    config.pageScript = pageScript();

    window = platform.app.makeWindow(1440, 900);
    window->setTitle("Quorvane");
    pageLook = WindowLook::remembered(isGateRun(), platform.defaults, platform.workspace);
    WindowLook::apply(pageLook.theme, pageLook.pref, *window, nullptr, platform.workspace);
    menus().install(MainMenu::build());
    restoreWindowFrame();
    window->setDelegate(this);

    web = platform.app.makeWebView(config);
    web->setDelegate(this);
    window->setContent(*web);
    WindowLook::apply(pageLook.theme, pageLook.pref, *window, web.get(), platform.workspace);
    if (gate) report["launchLook"] = WindowLook::describe(*window, web.get(), platform.workspace);
    std::weak_ptr<bool> lookAlive = alive_;
    platform.workspace.observeSystemAppearance([this, lookAlive] {
        platform.dispatch.async([this, lookAlive] {
            if (!lookAlive.lock() || pageLook.pref != "system" || !window) return;
            WindowLook::apply(pageLook.theme, "system", *window, web.get(), platform.workspace);
        });
    });
    Rect frame = window->frame();
    if (frame.x == 0 && frame.y == 0) window->center();

    if (isCdpGate()) {
        window->orderFront();
    } else {
        window->makeKeyAndOrderFront();
        platform.app.activate();
    }

    loadPage();

    if (!gate) return;
    report["gate"] = gate->kind();
    auto tavrel = Tavrel::installedPath(platform.workspace, bundle.isDevBuild);
    report["tavrelInstalled"] = tavrel ? Json(*tavrel) : Json(nullptr);
    std::weak_ptr<bool> alive = alive_;
    platform.dispatch.every(1.0, [this, alive] {
        if (alive.lock()) sampleMemory();
    });
    platform.dispatch.after(gate->autoSeconds, [this] {
        report["timedOut"] = true;
        finishGate();
    });
}

void AppDelegate::loadPage() {
    if (isCdpGate()) {
        platform.app.setAccessory(true);
        window->setFrame({-20000, -20000, window->frame().width, window->frame().height});
        cdp = std::make_unique<CDPServer>(*gate->cdpPort, *this);
        report.onLine = [this](const std::string& kind, const std::string& text) {
            if (!cdp) return;
            if (kind == "errors") {
                cdp->event("Runtime.exceptionThrown",
                           {{"timestamp", now()}, {"exceptionDetails", {{"text", text}, {"exception", {{"description", text}}}}}});
            } else if (kind == "console") {
                cdp->event("Runtime.consoleAPICalled",
                           {{"type", "error"}, {"args", Json::array({{{"type", "string"}, {"value", text}}})}});
            }
        };
        cdp->start();
        cdp->navigate(gate->cdpURL.value_or("about:blank"));
        return;
    }
    std::string query;
    if (gate) query = "?blank=1";
    else if (platform.app.shiftHeld()) query = "?safe=1";
    web->load("quorvane-app://app/quorvane3d.html" + query, 60.0);
}

void AppDelegate::restoreWindowFrame() {
    auto saved = platform.defaults.get(kFrameKey);
    if (!saved || !saved->is_array() || saved->size() != 4) return;
    for (const auto& v : *saved)
        if (!v.is_number()) return;
    Rect frame{(*saved)[0].get<double>(), (*saved)[1].get<double>(), (*saved)[2].get<double>(),
               (*saved)[3].get<double>()};
    if (frame.width < 100 || frame.height < 100) return;
    window->setFrame(frame);
}

void AppDelegate::windowFrameChanged(const Rect& frame) {
    // Gate runs leave the user's remembered frame alone; a drag writes once it settles.
    if (gate || frameSavePending_) return;
    frameSavePending_ = true;
    std::weak_ptr<bool> alive = alive_;
    platform.dispatch.after(0.5, [this, alive] {
        if (!alive.lock()) return;
        frameSavePending_ = false;
        Rect now = window->frame();
        platform.defaults.set(kFrameKey, Json::array({now.x, now.y, now.width, now.height}));
    });
}

std::string AppDelegate::pageScript() const {
    return Bridge::pageScript(bundle.appVersion, bundle.isDevBuild, bridgeSecret);
}

std::optional<int32_t> AppDelegate::webPID() const {
    if (!web) return std::nullopt;
    return web->webProcessIdentifier();
}

void AppDelegate::checkForUpdates() { updates.checkForUpdates(platform); }

}  // namespace quorvane
