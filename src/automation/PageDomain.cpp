// The Page domain: loading, scripts for new documents, screenshots and printing; in a session
// also the frame tree, lifecycle events, history, layout metrics and isolated worlds.
#include <glib.h>

#include <utility>

#include "automation/Base64Text.h"
#include "automation/CDPRemoteObjects.h"
#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"
#include "automation/HttpHead.h"
#include "automation/Params.h"
#include "automation/PrintToPDF.h"
#include "automation/Screenshot.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {


}  // namespace

// The Page methods of both protocol front ends are matched to handlers by two tables, the page
// socket's first and the attached sessions' second, with the handlers after them in the same
// order. A handler replies at once when it can; where the engine answers later, the callback
// checks that its owner still lives before touching it. In a session, navigate, reload and
// historyEntry leave the expected loader and the addresses before and after in shared members. A
// main-frame navigation that loads a document also keeps its reply waiting in navigateReply_, and
// a dialog waits in dialog_ until closeDialog hands its answer back.
const Domain<CDPServer::Handler>& CDPServer::pageDomain() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. When methodIndex joins the domains, a name listed twice keeps the handler that came
    // first.
    static const Domain<Handler> methods = {
        {"Page.enable", &CDPServer::enable},
        {"Page.reload", &CDPServer::pageReload},
        {"Page.navigate", &CDPServer::pageNavigate},
        {"Page.addScriptToEvaluateOnNewDocument", &CDPServer::pageAddScript},
        {"Page.setDownloadBehavior", &CDPServer::setDownloadBehavior},
        {"Page.handleJavaScriptDialog", &CDPServer::nothing},
        {"Page.bringToFront", &CDPServer::nothing},
        {"Page.captureScreenshot", &CDPServer::captureScreenshot},
        {"Page.printToPDF", &CDPServer::printToPDF},
    };
    return methods;
}

// Page.handleJavaScriptDialog really answers a dialog here, while the page socket accepts it
// without effect. Printing and the download folder are in the page socket's table and not in this
// one.
const Domain<CDPSessions::Handler>& CDPSessions::pageDomain() {
    static const Domain<Handler> methods = {
        {"Page.enable", &CDPSessions::enable},
        {"Page.getFrameTree", &CDPSessions::getFrameTree},
        {"Page.setLifecycleEventsEnabled", &CDPSessions::setLifecycleEvents},
        {"Page.navigate", &CDPSessions::navigate},
        {"Page.reload", &CDPSessions::reload},
        {"Page.crash", &CDPSessions::crash},
        {"Page.getLayoutMetrics", &CDPSessions::layoutMetrics},
        {"Page.createIsolatedWorld", &CDPSessions::createIsolatedWorld},
        {"Page.addScriptToEvaluateOnNewDocument", &CDPSessions::addScript},
        {"Page.removeScriptToEvaluateOnNewDocument", &CDPSessions::removeScript},
        {"Page.captureScreenshot", &CDPSessions::screenshot},
        {"Page.getNavigationHistory", &CDPSessions::navigationHistory},
        {"Page.navigateToHistoryEntry", &CDPSessions::historyEntry},
        {"Page.setInterceptFileChooserDialog", &CDPSessions::setInterceptFileChooser},
        {"Page.handleJavaScriptDialog", &CDPSessions::handleDialog},
    };
    return methods;
}

// --- page socket ----------------------------------------------------------------------------

void CDPServer::pageReload(WS& ws, int64_t id, const Json&) {
    // With no web view there is nothing to reload, and the client still gets the empty success
    // reply.
    if (app_.web()) app_.web()->reload();
    reply(ws, id, Json::object());
}

void CDPServer::pageNavigate(WS& ws, int64_t id, const Json& params) {
    // The reply below does not wait for the load or report on it: it follows the request at once
    // and carries a fixed frame id.
    navigate(stringParam(params, "url"), stringParam(params, "referrer"));
    reply(ws, id, {{"frameId", "page1"}});
}

void CDPServer::pageAddScript(WS& ws, int64_t id, const Json& params) {
    if (app_.web()) app_.web()->addUserScript(stringParam(params, "source"));
    // Each script gets the same identifier. The page socket's table has no method to remove one,
    // so nothing here has to tell them apart.
    reply(ws, id, {{"identifier", "1"}});
}

// Also the Browser domain's: where the gates' downloads go.
void CDPServer::setDownloadBehavior(WS& ws, int64_t id, const Json& params) {
    auto path = params.find("downloadPath");
    // A missing or non-string path leaves the folder as it was, and the client is still told of
    // success.
    if (path != params.end() && path->is_string()) app_.gatePresets().downloadDir = path->get<std::string>();
    reply(ws, id, Json::object());
}

void CDPServer::captureScreenshot(WS& ws, int64_t id, const Json& params) {
    if (!app_.web()) return fail(ws, id, "snapshot failed");
    std::string error;
    auto request = screenshotRequestFrom(params, error);
    if (!request) return fail(ws, id, error);
    request->ground = snapshotGround();
    auto answer = answerLater(ws, id);
    // Looks the web view up again rather than keeping the pointer, because with a clip this runs
    // after a script has answered, and the page may have gone by then.
    auto capture = [this, answer](const ScreenshotRequest& request) {
        if (!app_.web()) return answer(std::nullopt, "snapshot failed");
        // The namespace is spelled out because the member function of the same name would
        // otherwise hide the free one.
        quorvane::captureScreenshot(*app_.web(), request, [answer](std::optional<std::string> image, const std::string& error) {
            if (!image) return answer(std::nullopt, error);
            answer(Json{{"data", base64(*image)}}, "");
        });
    };
    // Without a clip no scroll position is needed, so the capture starts without asking the page
    // anything.
    if (!request->clip) return capture(*request);
    // A clip is in the document's coordinates: where the view is scrolled to, asked in a world of
    // the app's own so that the page's scripts cannot move it.
    auto alive = lifetime_.guard();
    app_.web()->evaluateInWorld(
        "quorvane-capture", "[window.scrollX, window.scrollY, window.innerWidth, window.innerHeight, window.devicePixelRatio]",
        [alive, request = *request, capture](ScriptResult outcome) mutable {
            if (!alive) return;
            // If the script failed or gave anything but five values, the capture still goes ahead
            // with the view fields as they were parsed.
            if (outcome.value && outcome.value->is_array() && outcome.value->size() == 5) {
                const Json& v = *outcome.value;
                // A value that is not a number counts as 0.
                auto number = [&](size_t i) { return v[i].is_number() ? v[i].get<double>() : 0; };
                request.scrollX = number(0);
                request.scrollY = number(1);
                request.viewportWidth = number(2);
                request.viewportHeight = number(3);
                request.deviceScale = number(4);
            }
            capture(request);
        });
}

void CDPServer::printToPDF(WS& ws, int64_t id, const Json& params) {
    std::string mode = stringParam(params, "transferMode", "ReturnAsBase64");
    if (mode != "ReturnAsBase64" && mode != "ReturnAsStream")
        return fail(ws, id, "transferMode must be \"ReturnAsBase64\" or \"ReturnAsStream\"");
    std::string error;
    auto request = printRequestFrom(params, error);
    if (!request) return fail(ws, id, error);
    if (!app_.web()) return fail(ws, id, "the page is gone");
    bool stream = mode == "ReturnAsStream";
    // Answered once: by the engine, or by the time limit when the engine never finishes.
    auto answered = std::make_shared<bool>(false);
    // Printing can outlast the client. Holding the socket weakly lets it close meanwhile, and
    // finish then drops the result.
    std::weak_ptr<WS> weak = ws.weak_from_this();
    auto alive = lifetime_.guard();
    // The engine and the timer each hold a copy of this callback. The copies share one answered
    // flag, so whichever calls first replies and the other returns at once.
    auto finish = [this, weak, alive, id, stream, answered](std::optional<std::string> pdf, const std::string& error) {
        if (*answered || !alive) return;
        *answered = true;
        auto client = weak.lock();
        if (!client) return;
        if (!pdf) return fail(*client, id, error.empty() ? "printing failed" : error);
        // The PDF is moved into the client's own streams and the reply carries the handle to read
        // it by, with data left empty.
        if (stream) return reply(*client, id, {{"data", ""}, {"stream", client->streams.open(std::move(*pdf))}});
        reply(*client, id, {{"data", base64(*pdf)}});
    };
    // Armed before printing starts and not cancelled afterwards: when the print has finished in
    // time, the timer finds the flag set and does nothing.
    app_.platform().dispatch.after(kPrintLimit, [finish] {
        finish(std::nullopt, "the print did not finish within " + std::to_string(static_cast<int>(kPrintLimit)) + " seconds");
    });
    app_.web()->printPDF(*request, finish);
}

// --- session --------------------------------------------------------------------------------

void CDPSessions::getFrameTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    // 0 is the main frame, as in navigate, where any other number goes to navigateChild.
    reply(ws, id, sid, {{"frameTree", treeOf(0)}});
}

void CDPSessions::setLifecycleEvents(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    // at() throws for an unknown id, so sid must already belong to an attached session.
    sessions_.at(sid)->lifecycle = boolParam(params, "enabled");
    reply(ws, id, sid, Json::object());
}

void CDPSessions::navigate(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string url = stringParam(params, "url");
    // Chromium's debug address for a renderer crash, which clients use to test crash handling.
    if (url == "chrome://crash") return crash(ws, id, sid, params);
    // A bad address is a successful reply with an errorText, not a protocol error.
    if (!isLoadableURL(url))
        return reply(ws, id, sid, {{"frameId", kFrame}, {"errorText", "Cannot navigate to invalid URL"}});
    // Three outcomes: an unknown id fails, a number other than 0 is a child frame and goes to
    // navigateChild, and 0 carries on below as the main frame.
    if (auto frame = engineFrame(stringParam(params, "frameId", kFrame)); !frame || *frame)
        return frame ? navigateChild(ws, id, sid, *frame, url) : fail(ws, id, sid, "No frame with given id found");
    std::string from = pageURL();
    // Only the fragment changes: the document stays, and no loader comes of it.
    if (url.find('#') != std::string::npos && url.substr(0, url.find('#')) == from.substr(0, from.find('#'))) {
        server_.navigate(url);
        reply(ws, id, sid, {{"frameId", kFrame}});
        return urlChanged(url, true);  // the engine's own word may come later: it is said once
    }
    // An earlier navigation still waiting is superseded by this one.
    if (navigateReply_) answerNavigate("net::ERR_ABORTED");
    std::string loader = randomHex();
    pendingLoader_ = loader;
    navigateFrom_ = from;
    navigateTo_ = url;
    // Numbers this navigation so that its timer can tell it from a later one.
    uint64_t watch = nextNavigateWatch_++;
    // The reply is kept back here and sent by answerNavigate. The socket is held weakly, so a
    // waiting navigation does not keep a closed connection alive.
    navigateReply_ = NavigateReply{ws.weak_from_this(), id, sid, loader, 0, watch};
    emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
    // Called once the loader, the addresses and the waiting reply are in place, so whatever the
    // load sets off finds them.
    server_.navigate(url, stringParam(params, "referrer"));
    // A load that reports nothing of itself is answered when its document arrives or, at the
    // latest, as the clients' own navigation timeout would.
    auto alive = lifetime_.guard();
    server_.dispatch().after(30.0, [this, alive, watch] {
        // If navigation 5 is replaced by 6 after ten seconds, the timer of 5 finds watch 6 and
        // leaves it alone; 6 has its own thirty seconds. An empty text means no error is reported.
        if (alive && navigateReply_ && navigateReply_->watch == watch) answerNavigate("");
    });
}

// Offers a page's dialog to the sessions. True means the answer is kept until closeDialog calls
// it. False means that no session has enabled Page, or that another dialog is still open, and the
// answer was not kept.
bool CDPSessions::dialogOpening(const std::string& type, const std::string& message, const std::string& defaultPrompt,
                                DialogAnswer answer) {
    bool followed = false;
    for (const auto& [id, s] : sessions_) followed = followed || s->enabled.count("Page");
    // One dialog at a time: the engine runs a page's dialogs one after the other.
    if (!followed || dialog_) return false;
    // Stored before the event goes out, so a client's handleDialog finds it.
    dialog_ = std::move(answer);
    emitAll("Page", "Page.javascriptDialogOpening",
            {{"url", pageURL()}, {"frameId", kFrame}, {"message", message}, {"type", type},
             {"hasBrowserHandler", false}, {"defaultPrompt", defaultPrompt}});
    return true;
}

void CDPSessions::closeDialog(bool accept, const std::string& promptText) {
    if (!dialog_) return;
    // The answer is taken out and dialog_ cleared before it is called: the call may let the page
    // run on and open its next dialog, which dialogOpening would refuse while dialog_ was still
    // set.
    DialogAnswer answer = std::move(dialog_);
    dialog_ = nullptr;
    emitAll("Page", "Page.javascriptDialogClosed", {{"frameId", kFrame}, {"result", accept}, {"userInput", promptText}});
    answer(accept, promptText);
}

void CDPSessions::handleDialog(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    if (!dialog_) return fail(ws, id, sid, "No dialog is showing");
    // Sent before closing, so the client sees its reply ahead of the javascriptDialogClosed event.
    reply(ws, id, sid, Json::object());
    closeDialog(boolParam(params, "accept"), stringParam(params, "promptText"));
}

void CDPSessions::reload(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    pendingLoader_ = randomHex();
    // A reload starts and ends at the same address, so both are the current one.
    navigateFrom_ = navigateTo_ = pageURL();
    // With the cache switched off, nothing is revalidated from it either.
    if (boolParam(params, "ignoreCache") || cacheDisabled_) web->reloadFromOrigin();
    else web->reload();
    reply(ws, id, sid, Json::object());
    emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
}

// The web process ends as in a crash; the app then deals with it as with any other.
void CDPSessions::crash(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    // The reply goes out first, ahead of anything the end of the process sets off.
    reply(ws, id, sid, Json::object());
    web->terminateWebProcess();
}

void CDPSessions::targetCrashed() {
    // Told whatever the session enabled, as browsers tell it.
    std::vector<std::shared_ptr<Session>> all;
    // The events go out over a copy that shares ownership, so a session removed during an emit
    // neither breaks the loop nor is destroyed while in use.
    for (auto& [sid, s] : sessions_) all.push_back(s);
    for (auto& s : all) emit(*s, "Inspector.targetCrashed", Json::object());
}

// The history is the engine's back-forward list; the libraries' goBack and goForward go to one
// of its entries by id.
void CDPSessions::navigationHistory(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    auto [entries, current] = web->history();
    Json list = Json::array();
    for (const auto& e : entries)
        list.push_back({{"id", e.id}, {"url", e.url}, {"userTypedURL", e.url}, {"title", e.title}, {"transitionType", "link"}});
    if (list.empty()) {
        // Nothing loaded yet: the page as it stands is the one entry.
        list.push_back({{"id", 0}, {"url", pageURL()}, {"userTypedURL", pageURL()}, {"title", ""}, {"transitionType", "typed"}});
        current = 0;
    }
    reply(ws, id, sid, {{"currentIndex", current}, {"entries", list}});
}

void CDPSessions::historyEntry(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    auto entryId = params.find("entryId");
    if (entryId == params.end() || !entryId->is_number_integer()) return fail(ws, id, sid, "No entry with passed id");
    // Stays empty when no entry has the id, which is refused below without asking the engine to
    // move. The entry with id 0 that navigationHistory makes up for an empty history is refused
    // this way too.
    std::string url;
    for (const auto& e : web->history().first)
        if (e.id == entryId->get<int64_t>()) url = e.url;
    // Read before the engine is told to move, since the page's address may change with that call.
    std::string from = pageURL();
    if (url.empty() || !web->goToHistoryEntry(entryId->get<int64_t>())) return fail(ws, id, sid, "No entry with passed id");
    pendingLoader_ = randomHex();
    navigateFrom_ = from;
    navigateTo_ = url;
    reply(ws, id, sid, Json::object());
    emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
}

void CDPSessions::layoutMetrics(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    // Contexts have to exist before contextForWorld is dereferenced below.
    ensureContexts();
    Done done = later(ws, id, sid);
    run(*contextForWorld(""), "view", Json::object(), [done](std::optional<Json> v, std::string error) {
        if (!v) return done(std::nullopt, std::move(error));
        // A missing ratio counts as 1, which leaves the device sizes equal to the CSS ones.
        double x = v->value("scrollX", 0.0), y = v->value("scrollY", 0.0), dpr = v->value("dpr", 1.0);
        double w = v->value("clientWidth", 0.0), h = v->value("clientHeight", 0.0);
        double cw = v->value("contentWidth", 0.0), ch = v->value("contentHeight", 0.0);
        Json layout = {{"pageX", x}, {"pageY", y}, {"clientWidth", w}, {"clientHeight", h}};
        Json visual = {{"offsetX", 0}, {"offsetY", 0}, {"pageX", x}, {"pageY", y}, {"clientWidth", w},
                       {"clientHeight", h}, {"scale", 1}, {"zoom", 1}};
        Json content = {{"x", 0}, {"y", 0}, {"width", cw}, {"height", ch}};
        // Device pixels are CSS pixels times the ratio: at a ratio of 2, a client width of 800
        // becomes 1600.
        Json deviceLayout = {{"pageX", x * dpr}, {"pageY", y * dpr}, {"clientWidth", w * dpr}, {"clientHeight", h * dpr}};
        Json deviceVisual = visual;
        deviceVisual["clientWidth"] = w * dpr;
        deviceVisual["clientHeight"] = h * dpr;
        Json deviceContent = {{"x", 0}, {"y", 0}, {"width", cw * dpr}, {"height", ch * dpr}};
        // The names with the css prefix carry CSS pixels; contentSize and layoutViewport carry the
        // scaled values.
        done(Json{{"layoutViewport", deviceLayout}, {"visualViewport", deviceVisual}, {"contentSize", deviceContent},
                  {"cssLayoutViewport", layout}, {"cssVisualViewport", visual}, {"cssContentSize", content}},
             "");
    });
}

void CDPSessions::createIsolatedWorld(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto frame = engineFrame(stringParam(params, "frameId", kFrame));
    if (!frame) return fail(ws, id, sid, "No frame for given id found");
    std::string world = stringParam(params, "worldName");
    // An unnamed world is named after the next context number, such as isolated7 when that number
    // is 7.
    if (world.empty()) world = "isolated" + std::to_string(nextContext_);
    ensureContexts();
    worlds_.insert(world);
    hookWorld(world);
    const Context* existing = contextIn(*frame, world);
    // Asking again for the same world in the same frame gives back the context it already has.
    int64_t contextId = existing ? existing->id : addContext(world, *frame).id;
    reply(ws, id, sid, {{"executionContextId", contextId}});
}

void CDPSessions::addScript(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    std::string source = stringParam(params, "source");
    std::string world = stringParam(params, "worldName");
    if (!world.empty()) worlds_.insert(world);
    hookWorld(world);
    web->addUserScriptInWorld(world, source);
    // The script added above is for documents to come; this also runs it in the present one. The
    // source travels as an argument, so it needs no quoting, and the indirect eval runs it in
    // global scope, so its top-level functions become globals as in an ordinary script. Its result
    // is ignored.
    if (boolParam(params, "runImmediately"))
        web->callAsyncInWorld(world, "(0, eval)(source);", {{"source", source}}, [](const ScriptResult&) {});
    std::string identifier = std::to_string(nextScript_++);
    // World and source are both kept because removeScript hands the engine that pair, not the
    // identifier.
    scripts_[identifier] = {world, source};
    // Called after each change to scripts_, here and in removeScript, so that it works from the
    // current list.
    frameStartScripts();
    reply(ws, id, sid, {{"identifier", identifier}});
}

void CDPSessions::removeScript(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto it = scripts_.find(stringParam(params, "identifier"));
    // An unknown identifier removes nothing and still gets a success reply.
    if (it != scripts_.end()) {
        // With the page gone there is nothing to take out of the engine, but the entry is still
        // dropped.
        if (WebView* web = server_.webView()) web->removeUserScriptInWorld(it->second.first, it->second.second);
        scripts_.erase(it);
        frameStartScripts();
    }
    reply(ws, id, sid, Json::object());
}

// Unlike the page socket's version, this asks for the view's position with or without a clip, and
// a failed reading ends the screenshot with that error.
void CDPSessions::screenshot(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "snapshot failed");
    std::string error;
    auto asked = screenshotRequestFrom(params, error);
    if (!asked) return fail(ws, id, sid, error);
    ScreenshotRequest request = *asked;
    request.ground = server_.snapshotGround();
    ensureContexts();
    Done done = later(ws, id, sid);
    auto alive = lifetime_.guard();
    run(*contextForWorld(""), "view", Json::object(), [this, alive, request, done](std::optional<Json> v, std::string error) mutable {
        if (!alive) return;
        if (!v) return done(std::nullopt, std::move(error));
        request.scrollX = v->value("scrollX", 0.0);
        request.scrollY = v->value("scrollY", 0.0);
        request.viewportWidth = v->value("width", 0.0);
        request.viewportHeight = v->value("height", 0.0);
        request.deviceScale = v->value("dpr", 0.0);
        // Looked up afresh, since the page may have gone while the script ran; the pointer tested
        // at the start is not carried over.
        WebView* web = server_.webView();
        if (!web) return done(std::nullopt, "snapshot failed");
        captureScreenshot(*web, request, [done](std::optional<std::string> image, const std::string& error) {
            if (!image) return done(std::nullopt, error);
            done(Json{{"data", base64(*image)}}, "");
        });
    });
}

}  // namespace quorvane
