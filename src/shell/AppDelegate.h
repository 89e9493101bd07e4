#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppContext.h"
#include "app/Report.h"
#include "gates/GateRun.h"
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "shell/Bundle.h"
#include "shell/Updates.h"
#include "shell/WindowFrame.h"
#include "shell/WindowLook.h"

namespace quorvane {

class AppFiles;
class CommandMenus;
class Documents;
class HelpSearch;
class CDPServer;
class TavrelLink;

// The hub of the shell: it owns the window, the web view, the app file scheme and the run's
// report, answers the application, the window, the web view and the page's messages, and is
// the context its companions reach the run and each other through.
class AppDelegate : public AppContext, public ApplicationDelegate, public WebViewDelegate, public WindowDelegate {
    Platform& platform_;

public:
    AppDelegate(Platform& platform, Bundle bundle);
    ~AppDelegate() override;

    // ApplicationDelegate
    void applicationDidFinishLaunching() override;
    // Files from the desktop ("Open With", the command line): the first one opens.
    void applicationOpenFiles(const std::vector<std::string>& paths) override;
    // Quitting asks to save and remembers the session; answered later through `decide`.
    void applicationShouldTerminate(std::function<void(bool)> decide) override;
    // "Reopen Without Restoring the Session…": the page again, without its autosave.
    void reopenSafe() override;
    // "Check for Updates…" and the page's "checkForUpdates".
    void checkForUpdates() override;

    // WebViewDelegate: navigation and the page's life
    void didStartProvisionalNavigation() override;
    void didFinishNavigation() override;
    void didFailNavigation(const std::string& description) override;
    void didFailProvisionalNavigation(const std::string& description) override;
    void webContentProcessDidTerminate() override;
    // The page's posts to "native", answered by the bridge.
    void scriptMessage(const Json& body, ReplyFn reply) override;
    // WebViewDelegate: panels, permissions, navigation policy and downloads
    NavigationPolicy decideNavigation(const NavigationAction& action) override;
    void newWindowRequested(const NavigationAction& action) override;
    bool decideResponse(const std::string& url, const std::string& mimeType, bool canShow) override;
    void runAlert(const std::string& message, std::function<void()> done) override;
    void runConfirm(const std::string& message, std::function<void(bool)> done) override;
    bool answerPromptWithNull(const std::string& message) override;
    bool runPrompt(const std::string& message, const std::string& defaultText,
                   std::function<void(std::optional<std::string>)> done) override;
    void requestMediaPermission(const MediaRequest& request, std::function<void(bool)> done) override;
    void runOpenPanel(bool multiple, bool directories,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void downloadStarted(DownloadId download) override;
    void downloadDestination(DownloadId download, const std::string& suggestedName,
                             std::function<void(std::optional<std::string>)> done) override;
    void downloadFinished(DownloadId download) override;
    void downloadFailed(DownloadId download, const std::string& description, bool cancelled) override;

    // The page's state report (the bridge's "state"), and the window look it carries.
    void pageState(const Json& state) override;
    void pageAppearance(const Json& state);
    Json describeWindowLook() override;

    // AppContext
    Platform& platform() override { return platform_; }
    Window* window() override { return window_.get(); }
    WebView* web() override { return web_.get(); }
    void append(const std::string& kind, const std::string& text) override { report_.append(kind, text); }
    Report& report() override { return report_; }
    bool isDevBuild() const override { return bundle.isDevBuild; }
    const std::string& appVersion() const override { return bundle.appVersion; }
    bool pageBooted() const override { return menusStarted; }
    double lastUserInput() const override { return lastUserInput_; }
    const std::string& pageSecret() const override { return bridgeSecret; }
    DocumentActions& documentActions() override;
    RendererLink& renderer() override;
    std::optional<std::string> offerFile(const std::string& path) override;
    std::optional<std::string> offeredFile(const std::string& offered, bool take) override;
    GatePresets& gatePresets() override { return presets; }
    std::optional<std::string> gateData() const override { return gate ? gate->args.data : std::nullopt; }
    void gateCall(const std::string& op, const Json& arg, ReplyFn reply) override;
    bool gateFinished() const override { return gate && gate->finished(); }
    void finishGate() override {
        if (gate) gate->finish();
    }

    // The page boot handshake
    void pageGoing();
    void startMenusWhenBooted(int tries);

    // The automation server serves at the latest this long after its first page was asked for.
    static constexpr double kFirstLoadWait = 10.0;

    bool isGateRun() const override { return gate != nullptr; }
    bool isCdpGate() const override { return gate && gate->args.cdpPort.has_value(); }
    Pasteboard& pasteboard() override;
    double now() const override { return platform_.dispatch.now(); }

    // The host API version this application speaks.
    static constexpr int kHostApiVersion = 1;

    const Bundle bundle;

    // Development gate runs only; none in a user's run.
    const std::unique_ptr<GateRun> gate;
    WindowFrame frame_;
    std::vector<double> recentDeaths;
    std::shared_ptr<AppFiles> files;
    GatePresets presets;
    std::unique_ptr<CDPServer> cdp;  // the automation server, cdp gates only
    // Serves the automation server's clients once the page it was started on has loaded (or
    // failed to).
    void listenForAutomation();
    bool menusStarted = false;
    const double started;
    PageLook pageLook;
    // Sent by the page script with every post; only the top frame's script has it.
    const std::string bridgeSecret;
    bool closeAnswered = false;
    Updates updates;

    // WindowDelegate
    void windowFrameChanged(const Rect& frame) override;
    void menuItemChosen(const MenuItem& item) override;
    void menuTracking(bool open) override;
    std::optional<std::vector<MenuItem>> menuWillOpen(const MenuItem& menu) override;
    // Closing asks to save first; the window closes once the answer is to go ahead.
    void windowShouldClose(std::function<void(bool)> decide) override;
    void windowDidClose() override;
    // One document file dropped on the web view opens as a document.
    void filesDropped(const std::vector<std::string>& paths) override;
    // The one document file of a drag, the rest being the page's.
    std::optional<std::string> documentInDrop(const std::vector<std::string>& uris) override;

    // Companions made on first use; they keep a plain pointer back to the context.
    CommandMenus& menus();
    HelpSearch& helpSearch();
    Documents& documents();

    // The page script injected at document start.
    std::string pageScript() const;

private:
    std::unique_ptr<GateRun> makeGateRun();
    std::unique_ptr<Window> window_;
    std::unique_ptr<WebView> web_;
    Report report_;
    double lastUserInput_ = -1e300;
    std::unique_ptr<TavrelLink> renderer_;
    std::unique_ptr<Pasteboard> pasteboard_;
    std::unique_ptr<CommandMenus> menus_;
    std::unique_ptr<HelpSearch> helpSearch_;
    std::unique_ptr<Documents> documents_;
    // Held weakly by repeating timers, so they stop touching a delegate that is gone.
    Lifetime lifetime_;
    // Counts page loads, so a handshake still polling an earlier page stops.
    uint64_t pageGeneration_ = 0;
    void loadPage();
    // The remembered look, on the window, then on the web view too, which follows the system's
    // appearance from then on.
    void applyWindowLook();
    void applyWebViewLook();
    void showWindow();
    // A cdp gate's window stays off the screen and out of the task bar.
    void hideAutomationWindow();
};

}  // namespace quorvane
