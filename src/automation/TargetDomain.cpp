// The Target domain: the one page target, discovery events and flat sessions.
#include <glib.h>

#include "automation/CDPRemoteObjects.h"
#include "automation/CDPSessions.h"
#include "automation/Params.h"

namespace quorvane {

namespace {

// The only target id the handlers below accept. The message in createTarget spells it out as text,
// so the two have to change together.
constexpr const char* kPageTarget = "page1";
constexpr const char* kBrowserContext = "quorvane";
// The injected world script is given this name to post to, so it must match the one the message
// handler is registered under.
constexpr const char* kHookHandler = "quorvaneAutomation";

}  // namespace

// Everything is hooked up here, once, and only if the server has a web view by now; without one
// handlerInstalled_ is not set here.
CDPSessions::CDPSessions(CDPServer& server)
    : server_(server), tableName_("__quorvane" + randomHex()), secret_(randomHex()), loaderId_(randomHex()) {
    if (WebView* web = server_.webView()) {
        // The web view keeps the callbacks below, which may outlast this object. Each one holds
        // the guard and checks it before touching any member.
        auto alive = lifetime_.guard();
        web->addMessageHandler(kHookHandler, [this, alive](const Json& message) {
            if (!alive) return;
            auto own = runtimeText(message);
            if (!own) return;
            // The main frame's own: a frame is named by the frame model only.
            own->erase("frame");
            runtimeMessage(*own);
        });
        web->observeFrames([this, alive](const FrameEvent& event) {
            if (alive) frameEvent(event);
        });
        frameStartScripts();
        web->addUserScript(remote::worldScript(tableName_, secret_, kHookHandler));
        web->observeScheme([this, alive](const SchemeRequestEvent& event) {
            if (alive) schemeRequest(event);
        });
        web->observeURL([this, alive](const std::string& url, bool sameDocument) {
            if (alive) urlChanged(url, sameDocument);
        });
        lastURL_ = web->url();
        handlerInstalled_ = true;
    }
}

// Ends the lifetime the guards watch, so callbacks still held elsewhere return without using the
// object.
CDPSessions::~CDPSessions() { lifetime_.end(); }

// The runtimes say console calls only while a session listens for Runtime events: told when that
// changes, and to each runtime that starts (it says hello, and keeps what it would say till told).
void CDPSessions::updateHearing() {
    bool hearing = false;
    for (const auto& [id, s] : sessions_) hearing = hearing || s->enabled.count("Runtime");
    // Only a change is passed on: a second session enabling Runtime tells the runtimes nothing
    // new.
    if (hearing == hearing_) return;
    hearing_ = hearing;
    // Frame 0 stands for the main frame, which tellHearing reaches through evaluateInWorld and not
    // by a frame id.
    std::vector<uint64_t> frames = {0};
    for (const auto& c : children_) frames.push_back(c.id);
    for (uint64_t frame : frames) {
        // Each frame is told in the unnamed world and in every hooked one: two child frames and
        // one hooked world make six calls.
        tellHearing(frame, "");
        for (const auto& world : hookedWorlds_) tellHearing(frame, world);
    }
}

// Sends the current hearing_, so updateHearing has to store the new value before calling. The
// script's result is ignored, and a runtime that cannot be reached is not retried.
void CDPSessions::tellHearing(uint64_t frame, const std::string& world) {
    WebView* web = server_.webView();
    if (!web) return;
    std::string script = remote::callScript(tableName_, "listen", {{"on", hearing_}});
    if (frame) return web->evaluateInFrame(frame, world, script, false, [](const ScriptResult&) {});
    web->evaluateInWorld(world, script, [](const ScriptResult&) {});
}

const char* CDPSessions::hookHandler() { return kHookHandler; }

// Maps protocol names to handlers. A new Target method needs its entry here, since targetMethod
// finds handlers through an index built from this table.
const Domain<CDPSessions::Handler>& CDPSessions::targetDomain() {
    static const Domain<Handler> methods = {
        {"Target.getBrowserContexts", &CDPSessions::getBrowserContexts},
        {"Target.getTargets", &CDPSessions::getTargets},
        {"Target.getTargetInfo", &CDPSessions::getTargetInfo},
        {"Target.setDiscoverTargets", &CDPSessions::setDiscoverTargets},
        {"Target.setAutoAttach", &CDPSessions::setAutoAttach},
        {"Target.attachToTarget", &CDPSessions::attachToTarget},
        {"Target.detachFromTarget", &CDPSessions::detachFromTarget},
        {"Target.activateTarget", &CDPSessions::activateTarget},
        {"Target.createTarget", &CDPSessions::createTarget},
        {"Target.closeTarget", &CDPSessions::closeTarget},
    };
    return methods;
}

// The senders below do not check names against this list, so a new event has to be added to it by
// hand.
const std::vector<std::string>& CDPSessions::events() {
    static const std::vector<std::string> names = {
        "Target.targetCreated",       "Target.targetInfoChanged",         "Target.targetDestroyed",
        "Target.attachedToTarget",    "Target.detachedFromTarget",        "Page.frameNavigated",
        "Page.frameStartedLoading",   "Page.frameStoppedLoading",         "Page.lifecycleEvent",
        "Page.domContentEventFired",  "Page.loadEventFired",              "Runtime.executionContextCreated",
        "Runtime.executionContextDestroyed", "Runtime.executionContextsCleared", "Runtime.consoleAPICalled",
        "Runtime.exceptionThrown",    "Network.requestWillBeSent",         "Network.responseReceived",
        "Network.loadingFinished",    "Network.loadingFailed",           "Runtime.bindingCalled",
        "Page.fileChooserOpened",   "Page.frameAttached",              "Page.frameDetached",
        "Inspector.targetCrashed",
    };
    return names;
}

// Handles Target calls made on the connection itself: handlers get an empty session id, so their
// answers carry none. False means the name is not in the table and nothing was sent, which leaves
// the answer to the caller; true means a handler took it.
bool CDPSessions::targetMethod(CDPServer::WS& ws, int64_t id, const std::string& method, const Json& params) {
    static const auto targets = methodIndex<Handler>({&targetDomain()});
    auto it = targets.find(method);
    if (it == targets.end()) return false;
    (this->*(it->second))(ws, id, "", params);
    return true;
}

// --- plumbing -------------------------------------------------------------------------------

void CDPSessions::send(CDPServer::WS& ws, const std::string& sessionId, Json message) {
    // Flat sessions share one connection and are told apart by this top-level field. It is left
    // out for messages of the connection itself.
    if (!sessionId.empty()) message["sessionId"] = sessionId;
    ws.sendJson(message);
}

void CDPSessions::reply(CDPServer::WS& ws, int64_t id, const std::string& sessionId, Json result) {
    send(ws, sessionId, {{"id", id}, {"result", std::move(result)}});
}

// Failures sent through here share one code, so a client can tell them apart only by the message.
void CDPSessions::fail(CDPServer::WS& ws, int64_t id, const std::string& sessionId, const std::string& message) {
    send(ws, sessionId, {{"id", id}, {"error", {{"code", -32000}, {"message", message}}}});
}

// Makes the callback for a command that is answered later. It holds the connection weakly, so a
// pending answer does not keep it alive, and drops the answer if the connection or this object has
// gone. A result is sent as a reply; without one the error text is sent.
CDPSessions::Done CDPSessions::later(CDPServer::WS& ws, int64_t id, const std::string& sessionId) {
    std::weak_ptr<CDPServer::WS> weak = ws.weak_from_this();
    auto alive = lifetime_.guard();
    return [this, weak, alive, id, sessionId](std::optional<Json> result, const std::string& error) {
        if (!alive) return;
        auto client = weak.lock();
        if (!client) return;
        if (result) reply(*client, id, sessionId, std::move(*result));
        else fail(*client, id, sessionId, error);
    };
}

void CDPSessions::emit(const Session& session, const std::string& method, const Json& params) {
    if (auto ws = session.ws.lock()) send(*ws, session.id, {{"method", method}, {"params", params}});
}

void CDPSessions::emitAll(const std::string& domain, const std::string& method, const Json& params) {
    // The sessions are gathered first and held by shared pointer, so a session removed while the
    // events go out neither upsets the loop nor is freed under it.
    std::vector<std::shared_ptr<Session>> targets;
    for (auto& [id, s] : sessions_)
        if (s->enabled.count(domain)) targets.push_back(s);
    for (auto& s : targets) emit(*s, method, params);
}

// Target events go to connections that asked for discovery, whether or not they have a session,
// and so carry no session id.
void CDPSessions::emitTarget(const std::string& method, const Json& params) {
    std::vector<std::shared_ptr<CDPServer::WS>> targets;
    for (auto& [key, state] : sockets_)
        if (state.discover)
            if (auto ws = state.ws.lock()) targets.push_back(ws);
    for (auto& ws : targets) send(*ws, "", {{"method", method}, {"params", params}});
}

std::string CDPSessions::pageURL() const {
    WebView* web = server_.webView();
    std::string url = web ? web->url() : std::string();
    // Falls back to the server's configured address when there is no web view or it has no URL
    // yet.
    return url.empty() ? server_.pageURL : url;
}

// `attached` is worked out from sessions_ at the moment of the call, so attach and detach must
// change the map before they build an event from this.
Json CDPSessions::targetInfo() const {
    return {{"targetId", kPageTarget},  {"type", "page"},
            {"title", "Quorvane"},      {"url", pageURL()},
            {"attached", !sessions_.empty()}, {"canAccessOpener", false},
            {"browserContextId", kBrowserContext}};
}

Json CDPSessions::version() const {
    WebView* web = server_.webView();
    std::string engine = web ? web->engineVersion() : std::string();
    return {{"product", "QuorvaneShell/WebKit"}, {"protocolVersion", "1.3"},
            {"userAgent", web ? web->userAgent() : std::string()}, {"jsVersion", engine}, {"revision", engine}};
}

// Makes a new session on the connection and announces it there. The event carries no session id of
// its own because the client first learns the id from its parameters. Both callers reply
// afterwards, so the client sees the event before the answer to its command.
std::shared_ptr<CDPSessions::Session> CDPSessions::attach(CDPServer::WS& ws, bool waiting) {
    ensureContexts();
    auto session = std::make_shared<Session>();
    session->id = randomHex();
    session->ws = ws.weak_from_this();
    session->waiting = waiting;
    // Read before the insertion: only going from no session to one changes `attached`, so a second
    // session causes no targetInfoChanged.
    bool first = sessions_.empty();
    sessions_[session->id] = session;
    send(ws, "",
         {{"method", "Target.attachedToTarget"},
          {"params", {{"sessionId", session->id}, {"targetInfo", targetInfo()}, {"waitingForDebugger", waiting}}}});
    if (first) emitTarget("Target.targetInfoChanged", {{"targetInfo", targetInfo()}});
    return session;
}

// Removes the session, then settles what depended on it. `tell` is false when the connection is
// closing. sessionId is read again after the erase, so it must not refer to the map's own key; the
// callers pass copies.
void CDPSessions::detach(const std::string& sessionId, bool tell) {
    auto it = sessions_.find(sessionId);
    if (it == sessions_.end()) return;
    // Keeps the session alive past the erase, as its connection is still needed for the event.
    auto session = it->second;
    sessions_.erase(it);
    // Has to follow the erase, or the departing session would still count as a Runtime listener.
    updateHearing();
    if (tell)
        if (auto ws = session->ws.lock())
            send(*ws, "",
                 {{"method", "Target.detachedFromTarget"}, {"params", {{"sessionId", sessionId}, {"targetId", kPageTarget}}}});
    if (sessions_.empty()) emitTarget("Target.targetInfoChanged", {{"targetInfo", targetInfo()}});
    // With nobody left to answer the page's dialog, it is dismissed so that the page goes on.
    bool followed = false;
    // Only sessions with Page enabled count: a remaining one that has just Runtime does not keep
    // the dialog waiting.
    for (const auto& [id, s] : sessions_) followed = followed || s->enabled.count("Page");
    if (!followed) closeDialog(false, "");
    // Likewise a held file chooser, so the page's input can ask again.
    bool intercepting = false;
    for (const auto& [id, s] : sessions_) intercepting = intercepting || s->fileChooser;
    if (!intercepting) answerChooser(std::nullopt);
}

void CDPSessions::closed(CDPServer::WS& ws) {
    // Goes first, so that the target events detach may send skip this connection, and so that a
    // later connection at the same address does not inherit its flags.
    sockets_.erase(&ws);
    // The ids are collected before detaching because detach erases from the map being walked.
    std::vector<std::string> gone;
    for (auto& [id, s] : sessions_) {
        auto owner = s->ws.lock();
        // A session whose connection has already expired is swept up along with those of this one.
        if (!owner || owner.get() == &ws) gone.push_back(id);
    }
    for (auto& id : gone) detach(id, false);
}

// --- Target methods -------------------------------------------------------------------------

void CDPSessions::getBrowserContexts(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    // The one context is the default one, which the protocol does not list.
    reply(ws, id, sid, {{"browserContextIds", Json::array()}});
}

void CDPSessions::getTargets(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    reply(ws, id, sid, {{"targetInfos", Json::array({targetInfo()})}});
}

// With no targetId the meaning depends on where the call is made: on the connection it is the
// browser, inside a session it is the page.
void CDPSessions::getTargetInfo(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string target = stringParam(params, "targetId");
    if (target.empty() && sid.empty()) {
        return reply(ws, id, sid,
                     {{"targetInfo",
                       {{"targetId", "browser"}, {"type", "browser"}, {"title", ""}, {"url", ""}, {"attached", true},
                        {"canAccessOpener", false}}}});
    }
    if (!target.empty() && target != kPageTarget) return fail(ws, id, sid, "No target with given id found");
    reply(ws, id, sid, {{"targetInfo", targetInfo()}});
}

void CDPSessions::setDiscoverTargets(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    // The first use creates the connection's entry with its flags off; closed() removes it.
    auto& state = sockets_[&ws];
    state.ws = ws.weak_from_this();
    bool was = state.discover;
    state.discover = boolParam(params, "discover");
    reply(ws, id, sid, Json::object());
    // Announces the page only when discovery goes from off to on, so repeating the call sends no
    // second targetCreated. The reply goes out before the event here, the reverse of
    // setAutoAttach.
    if (state.discover && !was)
        send(ws, "", {{"method", "Target.targetCreated"}, {"params", {{"targetInfo", targetInfo()}}}});
}

void CDPSessions::setAutoAttach(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    // Inside a session there is nothing further to attach to: the page has no workers or
    // frames of its own that are targets.
    if (!sid.empty()) return reply(ws, id, sid, Json::object());
    bool autoAttach = boolParam(params, "autoAttach");
    // Flatten is required only for switching on; switching off passes without it.
    if (autoAttach && !boolParam(params, "flatten"))
        return fail(ws, id, sid, "Only flat sessions are supported: pass flatten true");
    auto& state = sockets_[&ws];
    state.ws = ws.weak_from_this();
    bool was = state.autoAttach;
    state.autoAttach = autoAttach;
    // Attaches only on the change from off to on. Switching off leaves the existing session in
    // place, so off and on again adds another one.
    if (autoAttach && !was) attach(ws, boolParam(params, "waitForDebuggerOnStart"));
    reply(ws, id, sid, Json::object());
}

void CDPSessions::attachToTarget(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    if (stringParam(params, "targetId") != kPageTarget) return fail(ws, id, sid, "No target with given id found");
    if (!boolParam(params, "flatten")) return fail(ws, id, sid, "Only flat sessions are supported: pass flatten true");
    // Each call makes a session of its own, even when this connection already has one.
    auto session = attach(ws, false);
    reply(ws, id, sid, {{"sessionId", session->id}});
}

void CDPSessions::detachFromTarget(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string target = stringParam(params, "sessionId");
    if (target.empty()) target = sid;
    auto it = sessions_.find(target);
    // A connection may end only its own sessions. Another client's session gets the same message
    // as an unknown id, and an expired owner locks to null, which does not match either.
    if (it == sessions_.end() || it->second->ws.lock().get() != &ws)
        return fail(ws, id, sid, "No session with given id");
    detach(target, true);
    // When a session detaches itself, this reply still carries its id and comes after the
    // detachedFromTarget event.
    reply(ws, id, sid, Json::object());
}

void CDPSessions::activateTarget(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    if (stringParam(params, "targetId") != kPageTarget) return fail(ws, id, sid, "No target with given id found");
    // Without a web view there is nothing to focus, and the call still succeeds.
    if (WebView* web = server_.webView()) web->focus();
    reply(ws, id, sid, Json::object());
}

void CDPSessions::createTarget(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    fail(ws, id, sid, "Quorvane has one page and opens no new windows: use the existing page target \"page1\"");
}

void CDPSessions::closeTarget(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    fail(ws, id, sid, "Quorvane has one page, which cannot be closed from here: use Browser.close to quit");
}

}  // namespace quorvane
