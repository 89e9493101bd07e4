// The fakes' behaviour; FakePlatform.h says what each one is for.
#include "fakes/FakePlatform.h"

#include <algorithm>
#include <cctype>

namespace quorvane::fakes {

// Looks up the next timer afresh on each pass, since a callback may add timers and so invalidate
// iterators. Work that keeps queueing itself for now would keep this from returning.
void FakeDispatch::runDue() {
    for (;;) {
        auto it = nextDue();
        if (it == timers.end()) return;
        Timer t = std::move(*it);
        timers.erase(it);
        // The next firing counts from the planned time, not from the clock, so repeats do not
        // drift: an interval of 5 due at 1,000,005 comes next at 1,000,010. It is queued before
        // the callback runs, with a copy of the function. An interval of 0 fires once.
        if (t.interval > 0) timers.push_back({t.at + t.interval, seq++, t.interval, t.fn});
        t.fn();
    }
}

// Each callback sees its own due time in now(). With the clock at 1,000,000 and timers 3 and 12
// seconds ahead, advance(10) runs the first at 1,000,003, stops at 1,000,010 and leaves the second
// pending. A timer due exactly at the end still fires.
void FakeDispatch::advance(double seconds) {
    double end = clock + seconds;
    for (;;) {
        runDue();
        auto it = earliest();
        if (it == timers.end() || it->at > end) break;
        clock = it->at;
    }
    clock = end;
    runDue();
}

// The list is unsorted, so this scans it all. Equal times are settled by `order`, which makes work
// queued for the same moment run in the order it was queued. Returns end() when there are no
// timers.
std::vector<FakeDispatch::Timer>::iterator FakeDispatch::earliest() {
    auto best = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
        if (best == timers.end() || it->at < best->at || (it->at == best->at && it->order < best->order)) best = it;
    return best;
}

std::vector<FakeDispatch::Timer>::iterator FakeDispatch::nextDue() {
    auto it = earliest();
    return (it != timers.end() && it->at <= clock) ? it : timers.end();
}

size_t FakeWebView::callsContaining(const std::string& key) const {
    size_t n = 0;
    for (const auto& c : calls)
        if (c.body.find(key) != std::string::npos) ++n;
    return n;
}

// Each answer leaves the queue before it runs, so its callback may make further calls; answers
// those defer are delivered in this same flush.
void FakeWebView::flushDeferred() {
    while (!deferred.empty()) {
        auto fn = std::move(deferred.front());
        deferred.pop_front();
        fn();
    }
}

void FakeWebView::load(const std::string& url, double) {
    loads.push_back(url);
    currentURL = url;
}

// Keys are tried in the order they were added, so a broad key hides a narrower one added later:
// "get" before "getAll" answers both. A body that matches no key gets a result with neither value
// nor error.
void FakeWebView::callAsync(const std::string& body, const Json& args, ScriptDone done) {
    calls.push_back({body, args, {}});
    ScriptResult result{std::nullopt, std::nullopt};
    for (auto& [key, fn] : answers) {
        if (body.find(key) != std::string::npos) {
            result = fn(args);
            break;
        }
    }
    // The handler has already run by now; only delivery waits, so a deferred answer reflects the
    // state at the time of the call.
    if (deferAnswers) deferred.push_back([done, result] { done(result); });
    else done(result);
}

void FakeWebView::evaluate(const std::string& script, ScriptDone done) {
    evaluations.push_back(script);
    // Without a scripted answer the empty result is delivered at once, even when `deferAnswers` is
    // set.
    if (!evaluationAnswer) return done({});
    ScriptResult result = evaluationAnswer(script);
    if (deferAnswers) deferred.push_back([done, result] { done(result); });
    else done(result);
}

void FakeWebView::callAsyncInWorld(const std::string& world, const std::string& body, const Json& args, ScriptDone done) {
    callAsync(body, args, std::move(done));
    calls.back().world = world;
}

void FakeWebView::addUserScriptInWorld(const std::string& world, const std::string& source) {
    // An empty name means the page's own world, so the script is listed in `userScripts` and not
    // in `worldScripts`.
    if (world.empty()) return addUserScript(source);
    worldScripts.emplace_back(world, source);
}

// Moves the index and the address together. An unknown id changes nothing, and a visit is not
// added to `loads`.
bool FakeWebView::goToHistoryEntry(int64_t id) {
    for (size_t i = 0; i < historyEntries.size(); ++i)
        if (historyEntries[i].id == id) {
            historyVisits.push_back(id);
            historyIndex = static_cast<int>(i);
            currentURL = historyEntries[i].url;
            return true;
        }
    return false;
}

void FakeWebView::cookies(const std::optional<std::string>& url, CookiesDone done) {
    cookieReads.push_back(url);
    if (cookieStoreBroken) return done(std::nullopt);
    // An address is looked up in `cookiesFor` alone and is not matched against `cookieStore`, so a
    // cookie passed to addCookie shows up here only if the test lists it. An address with no entry
    // answers with an empty list.
    done(url ? cookiesFor[*url] : cookieStore);
}

void FakeWebView::addCookie(const Cookie& cookie, std::function<void(bool)> done) {
    if (cookieStoreBroken) return done(false);
    // Removing the old cookie first keeps one per identity; a replaced cookie therefore moves to
    // the end of the store.
    deleteCookie(cookie, [](bool) {});
    cookieStore.push_back(cookie);
    done(true);
}

void FakeWebView::deleteCookie(const Cookie& cookie, std::function<void(bool)> done) {
    // The value is not part of the identity, so a cookie with a new value still matches the old
    // one.
    auto same = [&](const Cookie& c) { return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path; };
    cookieStore.erase(std::remove_if(cookieStore.begin(), cookieStore.end(), same), cookieStore.end());
    done(!cookieStoreBroken);
}

void FakeWebView::printPDF(const PrintRequest& request, PrintDone done) {
    prints.push_back(request);
    // Holding takes precedence over both outcomes: the test must call the stored callback itself,
    // with whatever result it wants.
    if (holdPrints) return heldPrints.push_back(std::move(done));
    if (printed) return done(printed, "");
    done(std::nullopt, printFailure);
}

void FakeWindow::setMenuBar(const MenuItem& b) {
    bar = b;
    ++menuBarsInstalled;
}

// Leaves `frameRect` alone; a test that wants the frame to follow does so in `onContentSize`.
void FakeWindow::setContentSize(double w, double h) {
    contentSize = {w, h};
    if (onContentSize) onContentSize(w, h);
}

// Counts repeats of the same colour too, so a test can spot needless writes.
void FakeWindow::setBackgroundColor(const Color& c) {
    background = c;
    ++backgroundWrites;
}

void FakeWindow::setAppearance(const std::string& a) {
    look = a;
    ++appearanceWrites;
}

std::string FakeWindow::gateKeyLabel(const MenuItem& item) const {
    const std::string& key = item.accelerator;
    if (key.empty()) return "";
    // Checked before the general rule, which would merge the two modifiers and give "Ctrl+F".
    if (key == "f" && (item.modifiers & ModControl) && (item.modifiers & ModCommand)) return "F11";
    std::string label;
    if (item.modifiers & ModShift) label += "Shift+";
    // Command and Control both become one "Ctrl+", so "s" with Shift and Command reads
    // "Shift+Ctrl+S".
    if (item.modifiers & (ModCommand | ModControl)) label += "Ctrl+";
    if (item.modifiers & ModOption) label += "Alt+";
    if (key == "\b") return label + "Backspace";
    // The cast matters because toupper is undefined for negative char values.
    return label + std::string(1, char(std::toupper(static_cast<unsigned char>(key[0]))));
}

// Walks one title per level: "File ▸ Save" finds "File" in the bar, then "Save" in its submenu.
// Separators, alternates and items hidden on this desktop are passed over, and the first matching
// title wins. Returns false, telling the delegate nothing, when any step fails.
bool FakeWindow::gateChooseMenuItem(const std::string& path) {
    const std::vector<MenuItem>* items = &bar.submenu;
    const MenuItem* found = nullptr;
    size_t start = 0;
    for (bool top = true;; top = false) {
        size_t end = path.find(" \u25B8 ", start);
        std::string title = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        found = nullptr;
        for (const auto& item : *items)
            if (!item.separator && !item.alternate && shownOnThisDesktop(item) && item.title == title) {
                found = &item;
                break;
            }
        // A top-level menu that renders empty offers nothing to click, so it fails here just as
        // describe() shows it without items.
        if (!found || (top && emptyMenus.count(title))) return false;
        if (end == std::string::npos) break;
        items = &found->submenu;
        start = end + std::string(" \u25B8 ").size();
    }
    // An item with a submenu only opens it, so a path must end on a leaf.
    if (found->hasSubmenu || !delegate) return false;
    // Copied because the delegate may install a new bar while handling the choice, which would
    // replace the items `found` points into.
    MenuItem chosen = *found;
    delegate->menuItemChosen(chosen);
    return true;
}

Json FakeWindow::describe(const std::vector<MenuItem>& items, bool top) const {
    Json out = Json::array();
    for (const auto& item : items) {
        if (item.separator) {
            out.push_back("---");
            continue;
        }
        if (item.alternate || !shownOnThisDesktop(item)) continue;
        Json entry = {{"title", item.title}};
        if (std::string key = gateKeyLabel(item); !key.empty()) entry["key"] = key;
        if (item.payload.is_string()) entry["command"] = item.payload;
        // `emptyMenus` applies to the top level only; the recursion passes false, so a nested menu
        // of the same title keeps its items.
        if (item.hasSubmenu) entry["items"] = top && emptyMenus.count(item.title) ? Json::array() : describe(item.submenu, false);
        out.push_back(std::move(entry));
    }
    return out;
}

void FakeDialogs::sheet(const Alert& alert, std::function<void(int)> done) {
    sheets.push_back(alert);
    // The button is taken when the sheet is asked for, even if its answer is held. With 1 and 0
    // queued, a held sheet keeps 1 and a modal shown meanwhile returns 0.
    int button = nextButton();
    if (holdSheets) heldSheets.push_back([done, button] { done(button); });
    else done(button);
}

int FakeDialogs::runModal(const Alert& alert) {
    modals.push_back(alert);
    return nextButton();
}

void FakeDialogs::openPanel(const FilePanel& panel, std::function<void(std::optional<std::vector<std::string>>)> done) {
    openPanels.push_back(panel);
    auto answer = openAnswers.empty() ? std::nullopt : openAnswers.front();
    // Popped before the callback, so a panel opened from inside it gets the next answer. With
    // nothing queued the answer is nullopt, the same as a queued nullopt.
    if (!openAnswers.empty()) openAnswers.pop_front();
    done(answer);
}

void FakeDialogs::savePanel(const FilePanel& panel, std::function<void(std::optional<std::string>)> done) {
    savePanels.push_back(panel);
    auto answer = saveAnswers.empty() ? std::nullopt : saveAnswers.front();
    if (!saveAnswers.empty()) saveAnswers.pop_front();
    done(answer);
}

int FakeDialogs::nextButton() {
    if (buttons.empty()) return 0;
    int b = buttons.front();
    buttons.pop_front();
    return b;
}

std::optional<Json> FakeDefaults::get(const std::string& key) const {
    auto it = values.find(key);
    // Only a missing key gives nullopt; a stored JSON null comes back as a value.
    if (it == values.end()) return std::nullopt;
    return *it;
}

void FakeDefaults::set(const std::string& key, const Json& value) {
    values[key] = value;
    ++writes;
}

void FakeDefaults::remove(const std::string& key) {
    values.erase(key);
    // Counted even when the key was not there.
    ++writes;
}

bool FakeWorkspace::openURL(const std::string& url) {
    opened.push_back(url);
    return true;
}

bool FakeWorkspace::openFileWithApplication(const std::string& file, const std::string& app, std::string* error) {
    openedWith.emplace_back(file, app);
    // The attempt is recorded even when it fails, and `error` may be null; it is written only on
    // failure.
    if (openFails && error) *error = *openFails;
    return !openFails;
}

void FakePasteboard::clear() {
    text.reset();
    ++clears;
}

bool FakePasteboard::writeText(const std::string& t) {
    text = t;
    return true;
}

// There is no event loop: this returns once the launch callback does, and work queued meanwhile
// waits until the test runs the dispatch.
int FakeApplication::run(ApplicationDelegate& d) {
    delegate = &d;
    d.applicationDidFinishLaunching();
    return 0;
}

void FakeApplication::terminate(bool force) {
    terminated = true;
    // Once forced, it stays forced; a later unforced request does not undo it.
    forced = forced || force;
}

std::unique_ptr<Window> FakeApplication::makeWindow(double w, double h) {
    auto win = std::make_unique<FakeWindow>();
    win->frameRect = {0, 0, w, h};
    // The caller owns the window; this pointer follows the latest one made and is valid only while
    // the caller keeps it.
    window = win.get();
    return win;
}

std::unique_ptr<WebView> FakeApplication::makeWebView(const WebViewConfig& c) {
    config = c;
    auto view = std::make_unique<FakeWebView>();
    web = view.get();
    // Runs before the caller receives the view, so scripted answers are in place before its first
    // load.
    if (onWebView) onWebView(*view);
    return view;
}

// `platform` is declared last, so the fakes it is wired to already exist. The lambdas capture
// `this`, so the object must stay where it was built: a copy's lambdas would still reach the
// original.
FakePlatform::FakePlatform()
    : platform{app,
               dispatch,
               dialogs,
               defaults,
               workspace,
               [this] {
                   auto p = std::make_unique<FakePasteboard>();
                   // Points at the latest pasteboard made, and stays null until the platform is
                   // asked for one.
                   general = p.get();
                   return p;
               },
               {"quorvane"},
               "/tmp",
               [this](const std::string& name) -> std::optional<std::string> {
                   auto it = env.find(name);
                   // Unset and empty differ: a missing name gives nullopt, a name set to "" gives
                   // an empty string.
                   if (it == env.end()) return std::nullopt;
                   return it->second;
               },
               std::nullopt,
               nullptr} {}  // no network: tests that fetch script their own answers

}  // namespace quorvane::fakes
