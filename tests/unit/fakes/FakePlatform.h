#pragma once
// Fakes of the platform layer: the core runs against these in unit tests. Time is manual,
// the page's answers are scripted, dialogs answer with the button the test chose.
#include <algorithm>
#include <cctype>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/DesktopMenus.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "platform/Window.h"

namespace quorvane::fakes {

// A main queue with a clock the test moves.
class FakeDispatch : public Dispatch {
public:
    // In seconds, the unit that after and every add to it.
    double clock = 1'000'000.0;

    // Does not run the work at once: it queues behind timers already due at this same time and
    // waits for runDue or advance.
    void async(std::function<void()> fn) override { after(0, std::move(fn)); }
    void after(double seconds, std::function<void()> fn) override {
        // A negative delay counts as zero, so nothing is dated before the present. The rising
        // sequence number keeps equal times in the order they were asked for.
        timers.push_back({clock + std::max(0.0, seconds), seq++, 0, std::move(fn)});
    }
    void every(double seconds, std::function<void()> fn) override {
        // The first firing comes one interval from now. The stored interval is what marks a timer
        // as repeating; with 0 it would fire once.
        timers.push_back({clock + seconds, seq++, seconds, std::move(fn)});
    }
    void background(std::function<void()> work, std::function<void()> done) override {
        // The work runs before this returns, but done is queued, so a caller still sees its result
        // arrive later, as with a real background thread.
        work();
        async(std::move(done));
    }
    double now() const override { return clock; }

    // Runs everything due now, including work that due work schedules for now.
    void runDue();
    // Moves the clock forward, firing timers in order at their own times.
    void advance(double seconds);
    size_t pending() const { return timers.size(); }

private:
    struct Timer {
        double at;
        // Breaks ties between equal times, lowest first.
        uint64_t order;
        double interval;
        std::function<void()> fn;
    };
    std::vector<Timer>::iterator earliest();
    std::vector<Timer>::iterator nextDue();
    std::vector<Timer> timers;
    uint64_t seq = 0;
};

// A web view whose page is a set of scripted answers: the first handler whose key the body
// contains answers the call. Calls without a handler fail like a page without a host object.
class FakeWebView : public WebView {
public:
    struct Call {
        std::string body;
        Json args;
        std::string world;  // empty for the page world
    };
    using Answer = std::function<ScriptResult(const Json& args)>;

    std::vector<Call> calls;
    std::vector<std::pair<std::string, Answer>> answers;
    std::vector<std::string> loads;
    std::vector<std::string> userScripts;
    std::vector<std::pair<std::string, std::string>> worldScripts;  // world, source
    std::map<std::string, std::function<void(const Json&)>> messageHandlers;
    SchemeObserver schemeObserver;  // told of app scheme requests by the test
    std::function<void(const std::string&, bool)> urlObserver;  // told of address changes by the test
    std::optional<std::string> userAgentSet;
    std::optional<bool> pageScriptsEnabled;
    std::vector<std::pair<std::string, std::string>> removedScripts;  // world, source
    std::vector<std::string> editingCommands;
    std::vector<std::string> evaluations;
    std::vector<std::string> evaluationWorlds;  // of those run with evaluateInWorld
    int reloads = 0;
    std::string currentURL;
    std::optional<int32_t> pid;
    std::optional<std::string> snapshot;
    WebViewDelegate* delegate = nullptr;
    std::optional<Color> under;
    std::optional<std::string> look;
    std::string windowLook = "dark";
    bool deferAnswers = false;            // when set, answers wait in `deferred`
    // When set, answers scripts run with `evaluate` (otherwise they give no value at once).
    std::function<ScriptResult(const std::string& script)> evaluationAnswer;
    std::deque<std::function<void()>> deferred;

    void answer(const std::string& key, Answer fn) { answers.emplace_back(key, std::move(fn)); }
    void answerValue(const std::string& key, Json value) {
        answer(key, [value](const Json&) { return ScriptResult{value, std::nullopt}; });
    }
    void answerError(const std::string& key, std::string error) {
        answer(key, [error](const Json&) { return ScriptResult{std::nullopt, error}; });
    }
    size_t callsContaining(const std::string& key) const;
    void flushDeferred();

    void setDelegate(WebViewDelegate* d) override { delegate = d; }
    void load(const std::string& url, double) override;
    void reload() override { ++reloads; }
    int reloadsFromOrigin = 0;
    void reloadFromOrigin() override { ++reloadsFromOrigin; }
    std::string url() const override { return currentURL; }
    void callAsync(const std::string& body, const Json& args, ScriptDone done) override;
    void evaluateInWorld(const std::string& world, const std::string& script, ScriptDone done) override {
        evaluationWorlds.push_back(world);
        evaluate(script, std::move(done));
    }
    void evaluate(const std::string& script, ScriptDone done) override;
    // Every text compiles, unless a test says which do not.
    std::function<bool(const std::string&)> compilesAnswer;
    bool compiles(const std::string& script) const override { return !compilesAnswer || compilesAnswer(script); }
    void addUserScript(const std::string& source) override { userScripts.push_back(source); }
    void callAsyncInWorld(const std::string& world, const std::string& body, const Json& args, ScriptDone done) override;
    void addUserScriptInWorld(const std::string& world, const std::string& source) override;
    void observeScheme(SchemeObserver observer) override { schemeObserver = std::move(observer); }
    void observeURL(std::function<void(const std::string&, bool)> observer) override { urlObserver = std::move(observer); }
    void setUserAgent(const std::string& userAgent) override { userAgentSet = userAgent; }
    void setPageScriptsEnabled(bool enabled) override { pageScriptsEnabled = enabled; }
    void setCacheEnabled(bool enabled) override { cacheEnabled = enabled; }
    bool cacheEnabled = true;
    void removeUserScriptInWorld(const std::string& world, const std::string& source) override {
        removedScripts.emplace_back(world, source);
    }
    std::vector<HistoryEntry> historyEntries;
    int historyIndex = -1;
    std::vector<int64_t> historyVisits;  // the entries gone to
    std::pair<std::vector<HistoryEntry>, int> history() const override { return {historyEntries, historyIndex}; }
    bool goToHistoryEntry(int64_t id) override;
    void addMessageHandler(const std::string& name, std::function<void(const Json&)> received) override {
        messageHandlers[name] = std::move(received);
    }
    // A cookie store that keeps one cookie per name, domain and path; `cookiesFor` answers what
    // a request to an address would carry (set by a test); a broken store answers nothing.
    std::vector<Cookie> cookieStore;
    std::map<std::string, std::vector<Cookie>> cookiesFor;
    std::vector<std::optional<std::string>> cookieReads;
    bool cookieStoreBroken = false;
    void cookies(const std::optional<std::string>& url, CookiesDone done) override;
    void addCookie(const Cookie& cookie, std::function<void(bool)> done) override;
    void deleteCookie(const Cookie& cookie, std::function<void(bool)> done) override;
    std::vector<std::pair<std::string, std::string>> worldHandlers;  // (name, world)
    void addMessageHandlerInWorld(const std::string& name, const std::string& world) override {
        worldHandlers.emplace_back(name, world);
    }
    std::string userAgent() const override { return "FakeWebKit/605.1.15"; }
    std::string engineVersion() const override { return "2.50.6"; }
    void snapshotPNG(std::function<void(std::optional<std::string>)> done) override { done(snapshot); }
    std::optional<std::string> documentSnapshot;
    void snapshotDocumentPNG(std::function<void(std::optional<std::string>)> done) override { done(documentSnapshot); }
    std::optional<Color> snapshotBackground;
    void setSnapshotBackground(const std::optional<Color>& color) override { snapshotBackground = color; }
    // Prints answer `printed`, or fail with `printFailure` when it is none; held ones wait in `heldPrints`.
    std::vector<PrintRequest> prints;
    std::optional<std::string> printed;
    std::string printFailure = "the printer is out of paper";
    bool holdPrints = false;
    std::vector<PrintDone> heldPrints;
    void printPDF(const PrintRequest& request, PrintDone done) override;
    void removeAllWebsiteData(std::function<void()> done) override { done(); }
    std::optional<int32_t> webProcessIdentifier() const override { return pid; }
    void terminateWebProcess() override { ++terminations; }
    int terminations = 0;
    void executeEditingCommand(const std::string& command) override { editingCommands.push_back(command); }
    int focuses = 0;
    void focus() override { ++focuses; }
    void setUnderPageColor(const std::optional<Color>& color) override { under = color; }
    std::optional<Color> underPageColor() const override { return under; }
    void setAppearance(const std::optional<std::string>& a) override { look = a; }
    std::optional<std::string> appearance() const override { return look; }
    std::string effectiveAppearance() const override { return look ? *look : windowLook; }
    std::vector<NativeMouseEvent> mice;
    std::vector<NativeKeyEvent> keys;
    void sendMouse(const NativeMouseEvent& event) override { mice.push_back(event); }
    void sendKey(const NativeKeyEvent& event) override { keys.push_back(event); }
    std::vector<NativeTouchEvent> touches;
    bool touchable = true;  // false: a display whose view takes no touches
    bool sendTouch(const NativeTouchEvent& event) override {
        if (touchable) touches.push_back(event);
        return touchable;
    }
    std::function<void(bool)> dragObserver;  // told of the page's drags by the test
    int dragsCancelled = 0;
    void observeDrags(std::function<void(bool)> observer) override { dragObserver = std::move(observer); }
    void cancelDrag() override { ++dragsCancelled; }
    std::optional<double> deviceScale;
    std::pair<int, int> viewSize{1440, 900};
    // Whole scales only, as on the desktop.
    bool setDeviceScale(double scale) override {
        if (scale != static_cast<int>(scale)) return false;
        deviceScale = scale;
        return true;
    }
    std::pair<int, int> size() const override { return viewSize; }
    void setSize(int, int) override {}
    // A frame model, when `framesModelled`: the test tells of frames through `frameObserver`
    // and scripts the owners' answers; the calls with an owner are kept.
    struct OwnerCall {
        uint64_t frame = 0, owned = 0;
        std::string world, function;
    };
    bool framesModelled = false;
    std::function<void(const FrameEvent&)> frameObserver;
    ScriptResult frameOwnerAnswer{std::nullopt, std::string("no such frame")};
    std::function<ScriptResult(const OwnerCall&)> ownerCallAnswer;
    std::vector<OwnerCall> ownerCalls;
    bool modelsFrames() const override { return framesModelled; }
    void observeFrames(std::function<void(const FrameEvent&)> observer) override { frameObserver = std::move(observer); }
    void frameOwner(uint64_t, ScriptDone done) override { done(frameOwnerAnswer); }
    void callWithFrameOwner(uint64_t frame, const std::string& world, uint64_t owned, const std::string& function,
                            ScriptDone done) override {
        ownerCalls.push_back({frame, owned, world, function});
        done(ownerCallAnswer ? ownerCallAnswer(ownerCalls.back()) : ScriptResult{});
    }
};

class FakeWindow : public Window {
public:
    WindowDelegate* delegate = nullptr;
    std::string titleText;
    bool edited = false;
    std::optional<std::string> represented;
    Rect frameRect{0, 0, 1440, 900};
    bool centered = false, key = false, front = false, closed = false;
    std::optional<Color> background;
    std::string look = "light";
    MenuItem bar;
    int menuBarsInstalled = 0;
    // Count every write, also one that repeats the present value, so a test can tell that nothing
    // needless was set.
    int backgroundWrites = 0, appearanceWrites = 0;

    void setDelegate(WindowDelegate* d) override { delegate = d; }
    void setTitle(const std::string& t) override { titleText = t; }
    std::string title() const override { return titleText; }
    void setEdited(bool e) override { edited = e; }
    bool isEdited() const override { return edited; }
    void setRepresentedFile(const std::optional<std::string>& p) override { represented = p; }
    std::optional<std::string> representedFile() const override { return represented; }
    void setContent(WebView&) override {}
    void setMenuBar(const MenuItem& b) override;
    Rect frame() const override { return frameRect; }
    void setFrame(const Rect& f) override { frameRect = f; }
    std::optional<std::pair<double, double>> contentSize;
    std::function<void(double, double)> onContentSize;  // lets a test play the desktop's resize
    void setContentSize(double w, double h) override;
    void center() override { centered = true; }
    void present() override { key = front = true; }
    void showWithoutFocus() override { front = true; }
    void close() override { closed = true; }
    bool isVisible() const override { return front && !closed; }
    int minimized = 0, zoomed = 0, fullScreenToggles = 0;
    void minimize() override { ++minimized; }
    void zoom() override { ++zoomed; }
    void toggleFullScreen() override { ++fullScreenToggles; }
    void setBackgroundColor(const Color& c) override;
    std::optional<Color> backgroundColor() const override { return background; }
    void setAppearance(const std::string& a) override;
    std::string appearance() const override { return look; }

    // The desktop's rendering of the installed bar, as the GTK one reports it; the top-level
    // menus named in `emptyMenus` render with nothing in them (a renderer that lost them).
    std::set<std::string> emptyMenus;
    Json render(const MenuItem& menuBar) const { return describe(arrangedForThisDesktop(menuBar).submenu, true); }
    Json gateMenuBar() const override { return render(bar); }
    std::string gateKeyLabel(const MenuItem& item) const override;
    // Chooses the shown item at a " ▸ "-joined path of titles, as a click would.
    bool gateChooseMenuItem(const std::string& path) override;

private:
    Json describe(const std::vector<MenuItem>& items, bool top) const;
};

// Dialogs answer with the next queued button index (0, the default, when none is queued).
class FakeDialogs : public Dialogs {
public:
    std::vector<Alert> sheets, modals;
    std::vector<FilePanel> openPanels, savePanels;
    std::deque<int> buttons;
    std::deque<std::optional<std::vector<std::string>>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    bool holdSheets = false;  // when set, sheet answers wait in `heldSheets` (a user taking their time)
    std::deque<std::function<void()>> heldSheets;
    bool holdSavePanels = false;  // when set, save panels wait in `heldSavePanels` for their answer
    std::deque<std::function<void()>> heldSavePanels;

    void sheet(const Alert& alert, std::function<void(int)> done) override;
    int runModal(const Alert& alert) override;
    void openPanel(const FilePanel& panel, std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void savePanel(const FilePanel& panel, std::function<void(std::optional<std::string>)> done) override;

private:
    int nextButton();
};

class FakeDefaults : public Defaults {
public:
    Json values = Json::object();
    int writes = 0;
    std::optional<Json> get(const std::string& key) const override;
    void set(const std::string& key, const Json& value) override;
    void remove(const std::string& key) override;
};

class FakeWorkspace : public Workspace {
public:
    bool dark = false;
    std::vector<std::string> opened;
    std::map<std::string, std::vector<std::string>> applications;
    std::vector<std::pair<std::string, std::string>> openedWith;
    std::vector<std::string> recents;
    std::function<void()> appearanceChanged;

    bool openURL(const std::string& url) override;
    std::vector<std::string> findApplications(const std::string& id) override { return applications[id]; }
    std::optional<std::string> openFails;  // when set, opening with an application fails with it
    bool openFileWithApplication(const std::string& file, const std::string& app, std::string* error = nullptr) override;
    void noteRecentDocument(const std::string& path) override { recents.push_back(path); }
    void clearRecentDocuments() override { recents.clear(); }
    bool systemIsDark() const override { return dark; }
    void observeSystemAppearance(std::function<void()> changed) override { appearanceChanged = std::move(changed); }
};

class FakePasteboard : public Pasteboard {
public:
    std::optional<std::string> text;
    int clears = 0;
    void clear() override;
    bool writeText(const std::string& t) override;
    void readText(std::function<void(std::optional<std::string>)> done) override { done(text); }
};

class FakeApplication : public Application {
public:
    bool terminated = false, forced = false, accessory = false, activated = false, shift = false;
    std::function<void()> inputMonitor;
    FakeWindow* window = nullptr;
    FakeWebView* web = nullptr;
    std::optional<WebViewConfig> config;
    ApplicationDelegate* delegate = nullptr;

    int run(ApplicationDelegate& d) override;
    void terminate(bool force) override;
    void setAccessory(bool a) override { accessory = a; }
    void activate() override { activated = true; }
    void installInputMonitor(std::function<void()> fn) override { inputMonitor = std::move(fn); }
    bool shiftHeld() const override { return shift; }
    ItemSearchHandler* searchHandler = nullptr;
    std::vector<std::string> aboutsShown;
    void showAbout(const std::string& version) override { aboutsShown.push_back(version); }
    void setItemSearchHandler(ItemSearchHandler* h) override { searchHandler = h; }
    struct Notification {
        std::string id, title, body;
    };
    std::vector<Notification> notifications;
    void notify(const std::string& id, const std::string& title, const std::string& body) override {
        notifications.push_back({id, title, body});
    }
    std::unique_ptr<Window> makeWindow(double w, double h) override;
    std::unique_ptr<WebView> makeWebView(const WebViewConfig& c) override;
    // Lets a test script the page before the launch loads it.
    std::function<void(FakeWebView&)> onWebView;
};

// All the fakes, wired into one Platform.
struct FakePlatform {
    FakeApplication app;
    FakeDispatch dispatch;
    FakeDialogs dialogs;
    FakeDefaults defaults;
    FakeWorkspace workspace;
    FakePasteboard* general = nullptr;
    std::map<std::string, std::string> env;
    Platform platform;
    FakePlatform();
};

}  // namespace quorvane::fakes
