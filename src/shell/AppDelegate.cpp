/*
 * Starts the application: it decides whether this is a gate run, finds the page's folder, builds
 * the window and web view, and loads the page. The decision falls in the constructor, where `gate`
 * is set once or stays null, and the later steps branch on it. Launching then runs in a fixed
 * order, because the web view needs the file scheme and the window needs the web view as its
 * content. In a cdp gate the automation server asks for the first page instead, and its clients
 * wait until that load is over or a time limit passes.
 */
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
#include "renderer/TavrelLink.h"
#include "shell/Entry.h"

namespace quorvane {

namespace {

// Random for each process, so no page can know it ahead.
std::string newBridgeSecret() {
    // GLib hands over a newly allocated string, so it is copied before being freed with g_free.
    gchar* uuid = g_uuid_string_random();
    std::string secret = uuid;
    g_free(uuid);
    return secret;
}
}

// Members are built in the order the header declares them, not the order listed here. `gate` reads
// `platform_` and `bundle`, and `frame_` reads `gate`, so moving those declarations would use
// members not yet built.
AppDelegate::AppDelegate(Platform& host, Bundle info)
    : platform_(host),
      bundle(std::move(info)),
      gate(makeGateRun()),
      frame_(host, gate != nullptr),
      started(host.dispatch.now()),
      bridgeSecret(newBridgeSecret()) {}

std::unique_ptr<GateRun> AppDelegate::makeGateRun() {
    auto args = GateArgs::parse(platform_.arguments, bundle.isDevBuild, platform_.currentDirectory);
    if (!args) return nullptr;
    // The companions go in as a function because `gate` is built before the pointers that hold
    // them. It must not be called until the delegate's constructor has ended.
    return std::make_unique<GateRun>(*this, std::move(*args), platform_.dispatch.now(), [this] {
        return GateRun::Companions{documents(), menus(), helpSearch()};
    });
}

void AppDelegate::gateCall(const std::string& op, const Json& arg, ReplyFn reply) {
    if (!gate) return reply({std::nullopt, std::string("unknown op")});
    gate->call(op, arg, std::move(reply));
}

// Defined here because the header only forward-declares several classes held by unique_ptr, and
// deleting them needs their full types.
AppDelegate::~AppDelegate() = default;

Pasteboard& AppDelegate::pasteboard() {
    if (!pasteboard_) {
        // Process 4321, for example, uses "korrin.quorvane.gate.4321", so gates running side by
        // side don't share a pasteboard or touch the general one.
        if (isGateRun()) {
            pasteboard_ = std::make_unique<PrivatePasteboard>("korrin.quorvane.gate." + std::to_string(getpid()));
        } else {
            pasteboard_ = platform_.generalPasteboard();
        }
    }
    return *pasteboard_;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (isCdpGate()) writeTimeLine("launched: ", now());

    // The launch menu bar lives in the window on this desktop, so it is installed as soon as the
    // window exists (below).
    updates.onCheck = lifetime_.bind([this] { append("updateChecks", "asked"); });
    // Comes after `onCheck` is set, so a check made while starting would be reported too.
    updates.start(isGateRun(), platform_, bundle.info, bundle.appVersion);

    platform_.app.installInputMonitor([this] { lastUserInput_ = now(); });
    platform_.app.setItemSearchHandler(&helpSearch());

    auto root = webRoot(bundle, platform_.environment, platform_.currentDirectory);
    struct stat st {};
    // `root` is tested first because the path is built from it. A folder with the page's name
    // counts as missing too.
    if (!root || ::stat((*root + "/quorvane3d.html").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Alert alert{"Quorvane's page is missing from the app", "Reinstall Quorvane.", {}};
        // A gate run waits on nobody: it says why on standard error and quits.
        if (gate) std::fprintf(stderr, "%s. %s\n", alert.message.c_str(), alert.informativeText.c_str());
        else platform_.dialogs.runModal(alert);
        platform_.app.terminate(true);
        return;
    }

    files = std::make_shared<AppFiles>(*root, platform_.dispatch);
    WebViewConfig config;
    config.schemeHandler = files;
    config.ephemeral = isGateRun();
    config.developerExtras = bundle.isDevBuild;
    config.frameModel = isCdpGate();
    config.messageHandlerName = "native";
    config.pageScript = pageScript();

    window_ = platform_.app.makeWindow(1440, 900);
    window_->setTitle("Quorvane");
    // A user sees the window as it comes up, so it takes its look first. A gate asks for its page
    // first: the web process then starts while the window is dressed and shown.
    if (!gate) applyWindowLook();
    menus().install(MainMenu::build());
    // Restored before the delegate is set, so the restored frame isn't reported back as a change.
    frame_.restore(*window_);
    window_->setDelegate(this);

    web_ = platform_.app.makeWebView(config);
    web_->setDelegate(this);
    window_->setContent(*web_);
    Rect frame = window_->frame();
    // An origin of exactly 0, 0 is taken to mean the window has no place yet.
    if (frame.x == 0 && frame.y == 0) window_->center();

    if (gate) {
        loadPage();
        applyWindowLook();
        applyWebViewLook();
        showWindow();
        if (isCdpGate()) hideAutomationWindow();
        gate->launched();
        return;
    }
    applyWebViewLook();
    showWindow();
    loadPage();
}

void AppDelegate::applyWindowLook() {
    // Fills `pageLook`, which applyWebViewLook reads, so this has to run first. In a user's run
    // there is no web view yet, hence the null.
    pageLook = WindowLook::remembered(isGateRun(), platform_.defaults, platform_.workspace);
    WindowLook::apply(pageLook.theme, pageLook.pref, *window_, nullptr, platform_.workspace);
}

void AppDelegate::applyWebViewLook() {
    WindowLook::apply(pageLook.theme, pageLook.pref, *window_, web_.get(), platform_.workspace);
    if (gate) report_["launchLook"] = WindowLook::describe(*window_, web_.get(), platform_.workspace);
    auto lookAlive = lifetime_.guard();
    platform_.workspace.observeSystemAppearance([this, lookAlive] {
        platform_.dispatch.async([this, lookAlive] {
            // Tested when the queued block runs, since the delegate, the preference or the window
            // may have changed after it was queued. The guard comes first because the other tests
            // read members.
            if (!lookAlive || pageLook.pref != "system" || !window_) return;
            WindowLook::apply(pageLook.theme, "system", *window_, web_.get(), platform_.workspace);
        });
    });
}

void AppDelegate::showWindow() {
    if (isCdpGate()) {
        window_->showWithoutFocus();
    } else {
        window_->present();
        platform_.app.activate();
    }
}

void AppDelegate::hideAutomationWindow() {
    platform_.app.setAccessory(true);
    // Keeps the width and height, so the page's layout size doesn't change with the move.
    window_->setFrame({-20000, -20000, window_->frame().width, window_->frame().height});
}

void AppDelegate::loadPage() {
    if (isCdpGate()) {
        cdp = std::make_unique<CDPServer>(*gate->args.cdpPort, *this);
        report_.onLine = [this](const std::string& kind, const std::string& text) {
            if (!cdp) return;
            if (kind == "errors") {
                cdp->event("Runtime.exceptionThrown",
                           {{"timestamp", now()}, {"exceptionDetails", {{"text", text}, {"exception", {{"description", text}}}}}});
            } else if (kind == "console") {
                cdp->event("Runtime.consoleAPICalled",
                           {{"type", "error"}, {"args", Json::array({{{"type", "string"}, {"value", text}}})}});
            }
        };
        // Clients are served once the first page is in: one served while it loaded could take
        // that load's end for the end of the first navigation it asked for itself. They may
        // connect meanwhile, so their connection is made by then.
        cdp->navigate(gate->args.cdpURL.value_or("about:blank"));
        // Set before the server starts, so no client can connect and be served early.
        cdp->holdUntilServed();
        cdp->start();
        // The fallback for a first page that never reports its end: clients are then served after
        // 10 seconds.
        platform_.dispatch.after(kFirstLoadWait, lifetime_.bind([this] { listenForAutomation(); }));
        return;
    }
    // A gate gets "?blank=1" even with Shift held; only a user's run can ask for "?safe=1".
    std::string query;
    if (gate) query = "?blank=1";
    else if (platform_.app.shiftHeld()) query = "?safe=1";
    web_->load("quorvane-app://app/quorvane3d.html" + query, 60.0);
}

void AppDelegate::listenForAutomation() {
    if (cdp) cdp->serve();
}

void AppDelegate::windowFrameChanged(const Rect&) {
    if (window_) frame_.changed(*window_);
}

std::string AppDelegate::pageScript() const {
    return Bridge::pageScript(bundle.appVersion, bundle.isDevBuild, bridgeSecret);
}

void AppDelegate::checkForUpdates() { updates.checkForUpdates(platform_); }

}  // namespace quorvane
