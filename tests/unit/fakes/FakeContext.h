/*
 * Gives code written against AppContext something to run on in a unit test, with most answers read
 * from public members the test sets beforehand. Calls land in vectors and flags that the test
 * inspects afterwards, and callbacks are answered before the call returns. Time and platform
 * services come from the FakePlatform passed in, while the window and web view are built here and
 * owned privately. Raw pointers to those two expose their fake-only fields, and the remove methods
 * clear owner and pointer together.
 */
#pragma once
// A fake of the run's context for companions tested on their own: the fake platform, a fake
// window and web view the test may replace or remove, a report, and switches for the kind of
// run. What the companions ask of the shell is recorded, not carried out.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakePlatform.h"
#include "app/AppContext.h"

namespace quorvane::fakes {

class FakeDocumentActions : public DocumentActions {
public:
    std::vector<Json> identities;
    std::vector<std::string> actions;  // menu actions, "save", "openPanel"
    std::vector<Json> expected;
    void pageIdentity(const Json& record) override { identities.push_back(record); }
    // Nothing is saved, so a caller that passes `done` hears false before this returns; an empty
    // `done` is allowed.
    void save(bool asNew, std::function<void(bool)> done) override {
        actions.push_back(asNew ? "saveAs" : "save");
        if (done) done(false);
    }
    void openPanelForPage() override { actions.push_back("openPanel"); }
    void expectDownload(const Json& info) override { expected.push_back(info); }
    void menuAction(const MenuItem& item) override { actions.push_back(item.action); }
};

class FakeRendererLink : public RendererLink {
public:
    bool isInstalled = false;
    bool installed() override { return isInstalled; }
    // The link refuses whatever `isInstalled` says: setting it to true changes the answer of
    // installed() and nothing else, so writeEnvelope still throws.
    std::optional<Send> sendPaths(const Json&) override { return std::nullopt; }
    std::string writeEnvelope(const std::string&, const Json&) override { throw std::runtime_error("no renderer"); }
    void open(const std::string&, std::function<void(bool, std::string)> done) override { done(false, "no renderer"); }
};

class FakeContext : public AppContext {
public:
    // The raw pointers are taken before the moves, because a moved-from unique_ptr is null. These
    // two objects are not the ones `fake.app` makes, so `fake.app.window` and `fake.app.web` stay
    // as they were.
    explicit FakeContext(FakePlatform& fake) : fake(fake) {
        auto view = std::make_unique<FakeWebView>();
        webView = view.get();
        web_ = std::move(view);
        auto win = std::make_unique<FakeWindow>();
        fakeWindow = win.get();
        window_ = std::move(win);
    }

    Platform& platform() override { return fake.platform; }
    Window* window() override { return window_.get(); }
    WebView* web() override { return web_.get(); }
    Pasteboard& pasteboard() override { return board; }
    // Follows the dispatch clock, so time here passes only when the test moves that clock.
    double now() const override { return fake.dispatch.now(); }
    void append(const std::string& kind, const std::string& text) override { report_.append(kind, text); }
    Report& report() override { return report_; }
    bool isGateRun() const override { return gateRun; }
    bool isCdpGate() const override { return cdpGate; }
    bool isDevBuild() const override { return devBuild; }
    const std::string& appVersion() const override { return version; }
    bool pageBooted() const override { return booted; }
    double lastUserInput() const override { return lastInput; }
    const std::string& pageSecret() const override { return secret; }
    DocumentActions& documentActions() override { return documents; }
    RendererLink& renderer() override { return rendererLink; }
    // Puts a fixed prefix before the path as given: "a.txt" becomes "/__open/TEST/a.txt", and an
    // absolute "/tmp/a" keeps its slash, giving "/__open/TEST//tmp/a".
    std::optional<std::string> offerFile(const std::string& path) override { return "/__open/TEST/" + path; }
    void pageState(const Json& state) override { pageStates.push_back(state); }
    Json describeWindowLook() override { return nullptr; }
    void reopenSafe() override { shellCalls.push_back("reopenSafe"); }
    void checkForUpdates() override { shellCalls.push_back("checkForUpdates"); }
    void menuItemChosen(const MenuItem& item) override { shellCalls.push_back("menuItemChosen " + item.action); }
    // Agrees to close at once, without consulting `documents`.
    void windowShouldClose(std::function<void(bool)> decide) override { decide(true); }
    void filesDropped(const std::vector<std::string>& paths) override { dropped.push_back(paths); }
    std::optional<std::string> documentInDrop(const std::vector<std::string>&) override { return std::nullopt; }
    GatePresets& gatePresets() override { return presets; }
    std::optional<std::string> gateData() const override { return data; }
    void gateCall(const std::string& op, const Json&, ReplyFn reply) override { reply({std::nullopt, "unknown op"}); }
    void finishGate() override { finished = true; }
    bool gateFinished() const override { return finished; }

    // Replaces or removes the window and the web view.
    void removeWindow() { window_.reset(); fakeWindow = nullptr; }
    // The raw pointer is cleared with its owner so it cannot dangle; web() returns null from here
    // on.
    void removeWeb() { web_.reset(); webView = nullptr; }

    // Held by reference, so the FakePlatform must outlive this context.
    FakePlatform& fake;
    FakeWebView* webView = nullptr;
    FakeWindow* fakeWindow = nullptr;
    FakePasteboard board;
    FakeDocumentActions documents;
    FakeRendererLink rendererLink;
    Report report_;
    GatePresets presets;
    bool gateRun = false, cdpGate = false, devBuild = true, booted = false, finished = false;
    std::string version = "1.0";
    std::string secret = "secret";
    // So far in the past that now() minus this is huge: a fresh context looks as if the user has
    // long been idle.
    double lastInput = -1e300;
    std::optional<std::string> data;
    std::vector<Json> pageStates;
    std::vector<std::string> shellCalls;
    // One entry per drop, each holding all the paths of that drop.
    std::vector<std::vector<std::string>> dropped;

private:
    std::unique_ptr<Window> window_;
    std::unique_ptr<WebView> web_;
};

}  // namespace quorvane::fakes
