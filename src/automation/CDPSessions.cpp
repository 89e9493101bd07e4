// Inside a flat session: the frame, its lifecycle, execution contexts per script world, the
// remote-object methods, layout metrics and screenshots.
#include "automation/CDPSessions.h"

#include <algorithm>

#include <glib.h>

#include "automation/Base64Text.h"
#include "automation/CDPRemoteObjects.h"
#include "automation/HttpHead.h"
#include "automation/Params.h"
#include "automation/Screenshot.h"

namespace quorvane {

std::string originOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return "null";
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    std::string out = "null";
    if (scheme && host && *host) {
        out = std::string(scheme) + "://" + host;
        if (g_uri_get_port(uri) > 0) out += ":" + std::to_string(g_uri_get_port(uri));
    }
    g_uri_unref(uri);
    return out;
}

namespace {

double nowMillis() { return static_cast<double>(g_get_real_time()) / 1000.0; }

constexpr double kReplayWait = 2.0;

}  // namespace

std::string randomHex() {
    gchar* uuid = g_uuid_string_random();
    std::string out;
    for (const char* c = uuid; *c; ++c)
        if (*c != '-') out += static_cast<char>(g_ascii_toupper(*c));
    g_free(uuid);
    return out;
}

const std::map<std::string, CDPSessions::Handler>& CDPSessions::sessionTable() {
    static const auto index = methodIndex<Handler>(
        {&runtimeDomain(), &pageDomain(), &domDomain(), &emulationDomain(), &networkDomain(), &logDomain(), &accessibilityDomain()});
    return index;
}

// Asked for on connect by the libraries; none of them changes what the page does, and there is
// nothing here for them to switch on or off.
std::set<std::string> CDPSessions::accepted() {
    std::set<std::string> names;
    for (const auto& [name, handler] : sessionTable())
        if (handler == &CDPSessions::accept) names.insert(name);
    return names;
}

void CDPSessions::handle(CDPServer::WS& ws, int64_t id, const std::string& sessionId, const std::string& method,
                         const Json& params) {
    auto session = sessions_.find(sessionId);
    if (session == sessions_.end() || session->second->ws.lock().get() != &ws) {
        return ws.sendJson({{"id", id},
                            {"sessionId", sessionId},
                            {"error", {{"code", -32001}, {"message", "Session with given id not found."}}}});
    }
    if (auto it = sessionTable().find(method); it != sessionTable().end()) {
        if (it->second == &CDPSessions::enable) {
            std::string domain = method.substr(0, method.find('.'));
            bool was = session->second->enabled.count(domain) > 0;
            session->second->enabled.insert(domain);
            if (domain == "Runtime") {
                ensureContexts();
                for (const auto& c : contexts_)
                    emit(*session->second, "Runtime.executionContextCreated", {{"context", contextDescription(c)}});
                // Before the runtimes are told that someone listens: what they kept is replayed,
                // not said twice, and answered after it, as a browser does.
                if (!was) {
                    std::weak_ptr<CDPServer::WS> client = ws.weak_from_this();
                    replayConsole(session->second, [this, client, id, sessionId] {
                        if (auto c = client.lock()) reply(*c, id, sessionId, Json::object());
                    });
                    updateHearing();
                    return;
                }
                updateHearing();
            }
        }
        return (this->*(it->second))(ws, id, sessionId, params);
    }
    static const auto targets = methodIndex<Handler>({&targetDomain()});
    if (auto it = targets.find(method); it != targets.end()) return (this->*(it->second))(ws, id, sessionId, params);
    // The rest is the connection's own table (input, emulation, browser methods), answered
    // under the session.
    server_.handle(ws, ws.relay(id, sessionId), method, params);
}

// --- frame and lifecycle --------------------------------------------------------------------

Json CDPSessions::frame() const {
    std::string url = pageURL();
    return {{"id", kFrame},
            {"loaderId", loaderId_},
            {"url", url},
            {"domainAndRegistry", ""},
            {"securityOrigin", originOf(url)},
            {"mimeType", "text/html"},
            {"secureContextType", "Secure"},
            {"crossOriginIsolatedContextType", "NotIsolated"},
            {"gatedAPIFeatures", Json::array()}};
}

Json CDPSessions::contextDescription(const Context& c) const {
    std::string url = pageURL();
    if (c.frame)
        for (const auto& f : children_)
            if (f.id == c.frame) url = f.url;
    return {{"id", c.id},
            {"origin", originOf(url)},
            {"name", c.world},
            {"uniqueId", c.uniqueId},
            {"auxData", {{"isDefault", c.world.empty()}, {"type", c.world.empty() ? "default" : "isolated"}, {"frameId", frameIdOf(c.frame)}}}};
}

CDPSessions::Context CDPSessions::addContext(const std::string& world, uint64_t frame) {
    Context c{nextContext_++, world, randomHex(), frame};
    contexts_.push_back(c);
    emitAll("Runtime", "Runtime.executionContextCreated", {{"context", contextDescription(c)}});
    return c;
}

void CDPSessions::ensureContexts() {
    if (contextIn(0, "")) return;
    addContext("");
    for (const auto& world : worlds_) addContext(world);
}

const CDPSessions::Context* CDPSessions::context(int64_t id) const {
    for (const auto& c : contexts_)
        if (c.id == id) return &c;
    return nullptr;
}

const CDPSessions::Context* CDPSessions::contextForWorld(const std::string& world) const { return contextIn(0, world); }

void CDPSessions::newDocument() {
    // Said at its commit already, as the frame model tells it: now it has loaded.
    if (committed_) {
        committed_ = false;
        return documentLoaded();
    }
    if (pendingLoader_ && navigateFrom_ != navigateTo_ && pageURL() == navigateFrom_) return;
    startDocument();
    documentLoaded();
}

void CDPSessions::startDocument() {
    answerNavigate("");
    ++document_;
    std::erase_if(nodes_, [](const auto& entry) { return entry.second.frame == 0; });
    std::erase_if(nodeByPath_, [](const auto& entry) { return entry.first.find('\n') == std::string::npos; });
    loaderId_ = pendingLoader_ ? *pendingLoader_ : randomHex();
    pendingLoader_.reset();
    contentLoaded_ = false;
    bodies_.newDocument(loaderId_);
    // The old document's worlds, and every object their tables held, are gone with it: so are the
    // answers they still owed.
    dropContexts(0);
    emitAll("Page", "Page.frameNavigated", {{"frame", frame()}, {"type", "Navigation"}});
    ensureContexts();
    emitLifecycle("init", server_.now());
}

void CDPSessions::documentLoaded() {
    // The main document loads once every frame's document has: one that said no load event
    // had its load stopped.
    for (auto& f : children_)
        if (!f.stopped) {
            f.stopped = true;
            emitAll("Page", "Page.frameStoppedLoading", {{"frameId", frameIdOf(f.id)}});
        }
    double seconds = server_.now();
    // In a browser's order: each event of the document comes before the lifecycle step of the
    // same name, so a client whose wait ends with that step has heard the event.
    if (!contentLoaded_) {
        emitAll("Page", "Page.domContentEventFired", {{"timestamp", seconds}});
        emitLifecycle("DOMContentLoaded", seconds);
    }
    contentLoaded_ = false;
    emitAll("Page", "Page.loadEventFired", {{"timestamp", seconds}});
    emitLifecycle("load", seconds);
    emitAll("Page", "Page.frameStoppedLoading", {{"frameId", kFrame}});
    emitTarget("Target.targetInfoChanged", {{"targetInfo", targetInfo()}});
    documentLoaded_ = true;
    for (auto& q : quiet_) q.said = false, q.watch = 0;
    watchQuiet();
}

// The frame model hears the main document's DOMContentLoaded, which comes before its load when
// a late stylesheet or image holds the load back. Only that of the document it said began counts.
void CDPSessions::mainContentLoaded(const std::string& name) {
    if (name != "DOMContentLoaded" || !committed_ || contentLoaded_) return;
    contentLoaded_ = true;
    double seconds = server_.now();
    emitAll("Page", "Page.domContentEventFired", {{"timestamp", seconds}});
    emitLifecycle("DOMContentLoaded", seconds);
}

void CDPSessions::emitLifecycle(const char* name, double seconds) {
    std::vector<std::shared_ptr<Session>> watching;
    for (auto& [id, s] : sessions_)
        if (s->lifecycle) watching.push_back(s);
    for (auto& s : watching)
        emit(*s, "Page.lifecycleEvent", {{"frameId", kFrame}, {"loaderId", loaderId_}, {"name", name}, {"timestamp", seconds}});
}

void CDPSessions::watchQuiet() {
    if (!documentLoaded_) return;
    for (size_t i = 0; i < quiet_.size(); ++i) {
        Quiet& q = quiet_[i];
        if (q.said) continue;
        if (requests_.size() > q.most) {
            q.watch = 0;
            continue;
        }
        if (q.watch) continue;
        q.watch = nextWatch_++;
        auto alive = lifetime_.guard();
        server_.dispatch().after(0.5, [this, alive, i, watch = q.watch, document = document_] {
            if (!alive || document != document_) return;
            Quiet& q = quiet_[i];
            if (q.watch != watch || q.said) return;
            q.said = true;
            emitLifecycle(q.name, server_.now());
        });
    }
}

// The app's own line for a page error is not passed on: the page world's hook tells sessions of
// every uncaught error with the error itself, and a second, bare one reads as an error of nothing.
void CDPSessions::pageEvent(const std::string& method, const Json&) {
    if (method == "Page.loadEventFired") return newDocument();
}

// A document written anew in place loads again, as far as a client waiting for its load can tell:
// the same document and loader, so no new contexts.
void CDPSessions::documentRewritten() {
    double seconds = server_.now();
    for (const char* name : {"DOMContentLoaded", "load"}) emitLifecycle(name, seconds);
    for (auto& q : quiet_) q.said = false, q.watch = 0;
    watchQuiet();
}

void CDPSessions::hookWorld(const std::string& world) {
    WebView* web = server_.webView();
    if (world.empty() || !web || !handlerInstalled_ || !hookedWorlds_.insert(world).second) return;
    web->addMessageHandlerInWorld(hookHandler(), world);
    std::string hook = remote::worldScript(tableName_, secret_, hookHandler(), world);
    web->addUserScriptInWorld(world, hook);
    // The world's current document too; the hook runs at most once in each.
    web->evaluateInWorld(world, hook, [](const ScriptResult&) {});
}

namespace {

// The page's call frames as the protocol has them: known fields only, of the right kinds.
Json callFramesOf(const Json& message, const char* key) {
    Json frames = Json::array();
    auto list = message.find(key);
    if (list == message.end() || !list->is_array()) return frames;
    for (const auto& f : *list) {
        if (!f.is_object()) continue;
        frames.push_back({{"functionName", stringParam(f, "functionName")},
                          {"scriptId", "0"},
                          {"url", stringParam(f, "url")},
                          {"lineNumber", integerParam(f, "lineNumber").value_or(0)},
                          {"columnNumber", integerParam(f, "columnNumber").value_or(0)}});
    }
    return frames;
}

}  // namespace

Json CDPSessions::consoleEvent(const Json& call, int64_t contextId) const {
    auto args = call.find("args");
    auto timestamp = numberParam(call, "timestamp");
    return {{"type", stringParam(call, "type", "log")},
            {"args", args != call.end() && args->is_array() ? *args : Json::array()},
            {"executionContextId", contextId},
            {"timestamp", timestamp ? *timestamp : nowMillis()},
            {"stackTrace", {{"callFrames", callFramesOf(call, "callFrames")}}}};
}

void CDPSessions::consoleCalled(const Json& message) {
    if (!message.is_object() || stringParam(message, "secret") != secret_) return;
    if (auto exception = message.find("exception"); exception != message.end() && exception->is_object())
        return pageException(message, *exception);
    auto args = message.find("args");
    if (args == message.end() || !args->is_array()) return;
    ensureContexts();
    const Context* from = contextIn(message.value("frame", uint64_t(0)), stringParam(message, "world"));
    if (!from) return;
    Json call = message;
    remote::qualify(call["args"], from->id);
    Json event = consoleEvent(call, from->id);
    std::vector<std::shared_ptr<Session>> targets;
    for (auto& [id, s] : sessions_)
        if (s->enabled.count("Runtime")) targets.push_back(s);
    for (auto& s : targets) {
        if (s->replaying) s->heldConsole.push_back(event);
        else emit(*s, "Runtime.consoleAPICalled", event);
    }
}

void CDPSessions::replayConsole(const std::shared_ptr<Session>& session, std::function<void()> replayed) {
    std::weak_ptr<Session> weak = session;
    session->replayed = std::move(replayed);
    if (contexts_.empty()) return endReplay(*session);
    for (const auto& c : contexts_) {
        ++session->replaying;
        int64_t contextId = c.id;
        run(c, "replay", Json::object(), [this, weak, contextId](const std::optional<Json>& result, const std::string&) {
            auto s = weak.lock();
            if (!s || !s->replaying) return;
            if (result)
                if (auto calls = result->find("calls"); calls != result->end() && calls->is_array())
                    for (const auto& call : *calls)
                        if (call.is_object()) emit(*s, "Runtime.consoleAPICalled", consoleEvent(call, contextId));
            if (--s->replaying == 0) endReplay(*s);
        });
    }
    // A document that never answers (busy in a loop) holds back nothing for long.
    auto alive = lifetime_.guard();
    server_.dispatch().after(kReplayWait, [this, alive, weak] {
        auto s = weak.lock();
        if (alive && s && s->replaying) endReplay(*s);
    });
}

void CDPSessions::endReplay(Session& session) {
    session.replaying = 0;
    std::vector<Json> held = std::move(session.heldConsole);
    session.heldConsole.clear();
    if (auto replayed = std::move(session.replayed)) replayed();
    session.replayed = nullptr;
    for (const auto& event : held) emit(session, "Runtime.consoleAPICalled", event);
}

// The place of a page error is its first frame's; without frames, the line and column the page
// reports, which count from 1 where the protocol's count from 0.
void CDPSessions::pageException(const Json& message, const Json& exception) {
    ensureContexts();
    const Context* from = contextIn(message.value("frame", uint64_t(0)), "");
    if (!from) return;
    Json thrown = exception;
    remote::qualify(thrown, from->id);
    auto timestamp = numberParam(message, "timestamp");
    auto line = integerParam(message, "line").value_or(0) - 1, column = integerParam(message, "column").value_or(0) - 1;
    Json frames = callFramesOf(message, "frames");
    if (!frames.empty()) line = frames[0]["lineNumber"].get<int64_t>(), column = frames[0]["columnNumber"].get<int64_t>();
    emitAll("Runtime", "Runtime.exceptionThrown",
            {{"timestamp", timestamp ? *timestamp : nowMillis()},
             {"exceptionDetails",
              {{"exceptionId", nextException_++},
               {"text", stringParam(message, "text", "Uncaught")},
               {"lineNumber", std::max<int64_t>(line, 0)},
               {"columnNumber", std::max<int64_t>(column, 0)},
               {"url", stringParam(message, "url")},
               {"exception", thrown},
               {"stackTrace", {{"callFrames", frames}}},
               {"executionContextId", from->id}}}});
}

namespace {

// The protocol's resource type of an app file, from its extension.
std::string resourceType(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string ext = path.substr(path.find_last_of('.') + 1);
    for (char& c : ext) c = static_cast<char>(g_ascii_tolower(c));
    if (ext == "html" || ext == "htm") return "Document";
    if (ext == "js" || ext == "mjs") return "Script";
    if (ext == "css") return "Stylesheet";
    if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "svg" || ext == "webp" || ext == "ico")
        return "Image";
    if (ext == "woff" || ext == "woff2" || ext == "ttf" || ext == "otf") return "Font";
    return "Other";
}

// Where a loopback http(s) response came from, as far as its URL tells: the address and port.
std::pair<std::string, int> remoteAddress(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {"", 0};
    std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    int port = g_uri_get_port(uri);
    g_uri_unref(uri);
    if (scheme != "http" && scheme != "https") return {"", 0};
    if (port < 0) port = scheme == "https" ? 443 : 80;
    if (host == "localhost") host = "127.0.0.1";
    if (!g_hostname_is_ip_address(host.c_str())) return {"", 0};
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return {host, port};
}

// The protocol's form of an answer to a request.
Json responseJson(const std::string& url, int status, const std::string& text,
                  const std::vector<std::pair<std::string, std::string>>& fields, size_t size) {
    Json headers = Json::object();
    std::string mimeType;
    for (const auto& [name, value] : fields) {
        headers[name] = value;
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) mimeType = value.substr(0, value.find(';'));
    }
    std::string statusText = !text.empty() ? text : status == 200 ? "OK" : status == 404 ? "Not Found" : "";
    Json response = {{"url", url}, {"status", status}, {"statusText", statusText}, {"headers", headers},
                     {"mimeType", mimeType}, {"connectionReused", false}, {"connectionId", 0},
                     {"encodedDataLength", size}, {"securityState", "secure"}};
    if (auto [address, port] = remoteAddress(url); !address.empty()) {
        response["remoteIPAddress"] = address;
        response["remotePort"] = port;
        response["securityState"] = g_str_has_prefix(url.c_str(), "https:") ? "secure" : "insecure";
    }
    return response;
}

}  // namespace

void CDPSessions::schemeRequest(const SchemeRequestEvent& event) {
    // A navigation the page started itself gets a loader of its own, as one a client asked for.
    if (event.mainDocument && !event.answered && !event.redirect && !(pendingLoader_ && event.url == navigateTo_)) {
        pendingLoader_ = randomHex();
        navigateFrom_ = pageURL();
        navigateTo_ = event.url;
        emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
    }
    reportRequest(event);
    // The navigation a session asked for is answered once its document has an answer.
    if (!navigateReply_) return;
    if (!event.answered) {
        if (!navigateReply_->request && event.url == navigateTo_) navigateReply_->request = event.id;
    } else if (event.id == navigateReply_->request) {
        answerNavigate(event.stopped ? (event.errorText.empty() ? "net::ERR_ABORTED" : event.errorText) : "");
    }
}

// A load the network failed, or that its server answered with an error status, is said in the
// Log as a browser says it.
void CDPSessions::logFailedLoad(const SchemeRequestEvent& event) {
    std::string text;
    if (event.stopped && !event.canceled && !event.errorText.empty()) {
        text = "Failed to load resource: " + event.errorText;
    } else if (!event.stopped && event.status >= 400) {
        std::string reason = !event.statusText.empty() ? event.statusText
                             : event.status == 404     ? "Not Found"
                                                       : "";
        text = "Failed to load resource: the server responded with a status of " + std::to_string(event.status) +
               (reason.empty() ? "" : " (" + reason + ")");
    }
    if (text.empty()) return;
    Json entry = {{"source", "network"}, {"level", "error"}, {"text", text}, {"timestamp", nowMillis()}, {"url", event.url}};
    if (auto it = requests_.find(event.id); it != requests_.end()) entry["networkRequestId"] = it->second.requestId;
    emitAll("Log", "Log.entryAdded", {{"entry", entry}});
}

void CDPSessions::answerNavigate(const std::string& errorText) {
    if (!navigateReply_) return;
    NavigateReply pending = std::move(*navigateReply_);
    navigateReply_.reset();
    auto ws = pending.ws.lock();
    if (!ws) return;
    Json result = {{"frameId", kFrame}, {"loaderId", pending.loader}};
    if (!errorText.empty()) {
        result["errorText"] = errorText;
        // No document comes of it: the page stays what it was.
        pendingLoader_.reset();
    }
    reply(*ws, pending.id, pending.sessionId, std::move(result));
    if (!errorText.empty()) emitAll("Page", "Page.frameStoppedLoading", {{"frameId", kFrame}});
}

void CDPSessions::navigationRefused(const std::string& url) {
    if (navigateReply_ && url == navigateTo_ && !navigateReply_->request) answerNavigate("net::ERR_BLOCKED_BY_CLIENT");
}

void CDPSessions::urlChanged(const std::string& url, bool sameDocument) {
    if (!sameDocument) {
        if (!url.empty()) addressBeforeLoad_ = lastURL_, lastURL_ = url;
        return;
    }
    // A step that moved the address with a load first is told against where it moved from.
    std::string before = lastURL_ == url && !addressBeforeLoad_.empty() ? addressBeforeLoad_ : lastURL_;
    lastURL_ = url;
    addressBeforeLoad_.clear();
    if (url.empty() || url == before) return;
    // No document comes of a step within this one.
    if (pendingLoader_ && url == navigateTo_ && !navigateReply_) pendingLoader_.reset();
    auto withoutFragment = [](const std::string& u) { return u.substr(0, u.find('#')); };
    const char* type = withoutFragment(url) == withoutFragment(before) ? "fragment" : "historyApi";
    emitAll("Page", "Page.navigatedWithinDocument", {{"frameId", kFrame}, {"url", url}, {"navigationType", type}});
    emitTarget("Target.targetInfoChanged", {{"targetInfo", targetInfo()}});
}

void CDPSessions::reportRequest(const SchemeRequestEvent& event, bool held) {
    if (event.answered) logFailedLoad(event);
    // Nothing is built for requests no session listens to.
    bool listened = false;
    for (const auto& [id, s] : sessions_) listened = listened || s->enabled.count("Network");
    if (!listened) {
        requests_.erase(event.id);
        std::erase_if(heldForFrame_, [&event](const SchemeRequestEvent& held) { return held.id == event.id; });
        return;
    }
    if (!held && !event.answered && !event.redirect && holdForFrame(event)) return;
    // A later word of a request held for its frame: its start is told first.
    releaseHeld(event.id);
    double monotonic = static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
    if (!event.answered) {
        // The document a session's navigation asked for carries the navigation's loader id as
        // its request id, as the clients expect of a navigation request.
        bool document = pendingLoader_ && (event.mainDocument || event.url == navigateTo_) && !requests_.count(event.id);
        for (const auto& [id, known] : requests_)
            if (pendingLoader_ && known.requestId == *pendingLoader_) document = false;
        auto known = requests_.find(event.id);
        // The next hop of a redirect is the same request, sent on with the answer that redirected it.
        if (event.redirect && known == requests_.end()) return;
        const ChildNavigation* child = document ? nullptr : childNavigationOf(event);
        std::string loader = child ? child->loaderId : pendingLoader_ ? *pendingLoader_ : loaderId_;
        InFlight sending = known != requests_.end() && event.redirect
                               ? known->second
                               : InFlight{document ? *pendingLoader_
                                          : child  ? child->loaderId
                                                   : "app." + std::to_string(event.id),
                                          document || child ? "Document" : resourceType(event.url),
                                          child ? frameIdOf(child->frame) : std::string(kFrame), loader};
        requests_[event.id] = sending;
        const std::string& requestId = sending.requestId;
        const std::string& type = sending.type;
        Json requestHeaders = Json::object();
        for (const auto& [name, value] : event.requestHeaders) requestHeaders[name] = value;
        Json sent = {{"requestId", requestId},
                     {"loaderId", loader},
                     {"documentURL", type == "Document" ? event.url : pageURL()},
                     {"request", {{"url", event.url}, {"method", event.method}, {"headers", requestHeaders},
                                  {"initialPriority", "High"}, {"referrerPolicy", "strict-origin-when-cross-origin"}}},
                     {"timestamp", monotonic},
                     {"wallTime", server_.now()},
                     {"initiator", {{"type", "other"}}},
                     {"redirectHasExtraInfo", false},
                     {"type", type},
                     {"frameId", sending.frameId},
                     {"hasUserGesture", false}};
        if (event.redirect)
            sent["redirectResponse"] = responseJson(event.redirect->redirectedFrom, event.redirect->status,
                                                    event.redirect->statusText, event.redirect->headers, 0);
        emitAll("Network", "Network.requestWillBeSent", sent);
        return watchQuiet();
    }
    auto it = requests_.find(event.id);
    if (it == requests_.end()) return;
    InFlight sent = std::move(it->second);
    const std::string& requestId = sent.requestId;
    const std::string& type = sent.type;
    requests_.erase(it);
    watchQuiet();
    if (event.stopped) {
        bool canceled = event.canceled || event.errorText.empty();
        emitAll("Network", "Network.loadingFailed",
                {{"requestId", requestId}, {"timestamp", monotonic}, {"type", type},
                 {"errorText", event.errorText.empty() ? "net::ERR_ABORTED" : event.errorText}, {"canceled", canceled}});
        return;
    }
    Json response = responseJson(event.url, event.status, event.statusText, event.headers, event.size);
    keepBody(requestId, type, sent.loaderId, event);
    emitAll("Network", "Network.responseReceived",
            {{"requestId", requestId},
             {"loaderId", sent.loaderId},
             {"timestamp", monotonic},
             {"type", type},
             {"response", response},
             {"hasExtraInfo", false},
             {"frameId", sent.frameId}});
    emitAll("Network", "Network.loadingFinished",
            {{"requestId", requestId}, {"timestamp", monotonic}, {"encodedDataLength", event.size}});
}

// --- child frames' document requests -------------------------------------------------------

namespace {

// A request for a child frame's document, as the engine marks one it sends.
bool forFrame(const SchemeRequestEvent& event) {
    for (const auto& [name, value] : event.requestHeaders)
        if (g_ascii_strcasecmp(name.c_str(), "Sec-Fetch-Dest") == 0) return value == "iframe" || value == "frame";
    return false;
}

}  // namespace

// The frame model says which child frame asks for a document only once the request has gone:
// such a request waits a moment for that word, so that it is told as its frame's.
bool CDPSessions::holdForFrame(const SchemeRequestEvent& event) {
    WebView* web = server_.webView();
    if (!web || !web->modelsFrames() || event.mainDocument || !forFrame(event)) return false;
    for (const auto& n : childNavigations_)
        if (!n.request && n.url == event.url) return false;  // its frame is known already
    if (heldForFrame_.size() >= kHeldForFrameMost) releaseHeld(heldForFrame_.front().id);
    heldForFrame_.push_back(event);
    server_.dispatch().after(kFrameWordWait, [this, alive = lifetime_.guard(), id = event.id] {
        if (alive) releaseHeld(id);
    });
    return true;
}

void CDPSessions::releaseHeld(uint64_t id) {
    auto it = std::find_if(heldForFrame_.begin(), heldForFrame_.end(), [id](const SchemeRequestEvent& e) { return e.id == id; });
    if (it == heldForFrame_.end()) return;
    SchemeRequestEvent event = std::move(*it);
    heldForFrame_.erase(it);
    reportRequest(event, true);
}

void CDPSessions::releaseHeldFor(const std::string& url) {
    for (const auto& held : heldForFrame_)
        if (held.url == url) return releaseHeld(held.id);
}

// --- response bodies ------------------------------------------------------------------------

namespace {

// The user's own files, offered to the page for one fetch under the app scheme's "/__open/":
// their bytes are the page's to read once, never a client's.
bool offeredFile(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    bool app = g_strcmp0(g_uri_get_scheme(uri), "quorvane-app") == 0;
    std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    g_uri_unref(uri);
    size_t first = path.find_first_not_of('/');
    return app && first != std::string::npos && path.compare(first, 7, "__open/") == 0;
}

}  // namespace

void CDPSessions::keepBody(const std::string& requestId, const std::string& type, const std::string& loader,
                           const SchemeRequestEvent& event) {
    ResponseBodies::Entry entry;
    entry.body = offeredFile(event.url) ? nullptr : event.body;
    entry.loaderId = loader;
    entry.type = type;
    entry.size = event.size;
    for (const auto& [name, value] : event.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") != 0) continue;
        entry.mimeType = value.substr(0, value.find(';'));
        while (!entry.mimeType.empty() && entry.mimeType.back() == ' ') entry.mimeType.pop_back();
        if (auto at = value.find("charset="); at != std::string::npos) {
            std::string charset = value.substr(at + 8);
            charset = charset.substr(0, charset.find(';'));
            std::erase(charset, '"');
            entry.charset = charset;
        }
    }
    bodies_.keep(requestId, std::move(entry));
}

void CDPSessions::responseBody(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto param = params.find("requestId");
    if (param == params.end() || !param->is_string())
        return fail(ws, id, sid, "Invalid parameters: requestId must be a string");
    const std::string& requestId = param->get_ref<const std::string&>();
    std::string error;
    const ResponseBodies::Entry* entry = bodies_.find(requestId, error);
    if (!entry) {
        // A request still on its way has no data yet.
        for (const auto& [engineId, known] : requests_)
            if (known.requestId == requestId) error = ResponseBodies::kNoData;
        return fail(ws, id, sid, error);
    }
    Done done = later(ws, id, sid);
    entry->body->read([alive = lifetime_.guard(), done, kept = *entry, most = bodies_.oneMost()](std::optional<std::string> bytes) {
        if (!alive) return;
        if (!bytes || bytes->size() > most) return done(std::nullopt, ResponseBodies::kNoData);
        done(ResponseBodies::bodyJson(*bytes, kept), "");
    });
}

// --- running in a world ---------------------------------------------------------------------

void CDPSessions::run(const Context& c, const std::string& op, Json args, Done done, const std::string& code,
                      const std::string& statements) {
    if (!server_.webView()) return done(std::nullopt, "the page is gone");
    call(c.frame, c.world, op, std::move(args), answering(c, std::move(done)), code, statements);
}

CDPSessions::Settle CDPSessions::answering(const Context& c, Done done) {
    auto alive = lifetime_.guard();
    int64_t contextId = c.id;
    // Takes an answer already read with remote::answerOf.
    return [alive, contextId, done = std::move(done)](ScriptResult outcome) {
        if (!alive) return;
        if (outcome.error) return done(std::nullopt, *outcome.error);
        if (!outcome.value || !outcome.value->is_object()) return done(std::nullopt, "Execution context was destroyed.");
        Json value = std::move(*outcome.value);
        if (auto error = value.find("error"); error != value.end() && error->is_string())
            return done(std::nullopt, error->get<std::string>());
        if (value.value("install", false)) return done(std::nullopt, "Execution context was destroyed.");
        remote::qualify(value, contextId);
        done(std::move(value), "");
    };
}

void CDPSessions::call(uint64_t frame, const std::string& world, const std::string& op, const Json& args,
                       const Settle& finish, const std::string& code, const std::string& statements) {
    WebView* web = server_.webView();
    if (!web) return finish({std::nullopt, std::string("the page is gone")});
    auto alive = lifetime_.guard();
    std::string script = remote::callScript(tableName_, op, args, code);
    std::string key = worldKey(frame, world);
    // A child frame's worlds are reached through the frame model; its runtime reports through
    // the poster it is made with.
    auto evaluate = [this, frame, world](const std::string& text, bool install, ScriptDone done) {
        WebView* web = server_.webView();
        if (!web) return done({std::nullopt, std::string("the page is gone")});
        if (frame) return web->evaluateInFrame(frame, world, text, install, std::move(done));
        web->evaluateInWorld(world, text, std::move(done));
    };
    if (!statements.empty()) {
        // The statements run before the script looks for the runtime: it is made first, and the
        // script is not run again, so they run once.
        return call(frame, world, "ready", Json::object(), [this, alive, key, evaluate, script = statements + script, finish](ScriptResult ready) {
            if (!alive) return;
            if (ready.error) return finish(std::move(ready));
            evaluate(script, false, [this, alive, key, finish](ScriptResult answer) {
                if (alive) received(key, remote::answerOf(std::move(answer)), finish);
            });
        });
    }
    evaluate(script, false, [this, alive, frame, world, key, script, finish, evaluate](ScriptResult answer) {
        if (!alive) return;
        ScriptResult outcome = remote::answerOf(std::move(answer));
        bool install = !outcome.error && outcome.value && outcome.value->is_object() && outcome.value->value("install", false);
        if (!install) return received(key, std::move(outcome), finish);
        // The world has no runtime yet: it is made, and the call made again, this once.
        evaluate(frame ? remote::frameWorldScript(tableName_, secret_, world)
                       : remote::worldScript(tableName_, secret_, hookHandler(), world),
                 true, [](const ScriptResult&) {});
        evaluate(script, false, [this, alive, key, finish](ScriptResult again) {
            if (alive) received(key, remote::answerOf(std::move(again)), finish);
        });
    });
}

void CDPSessions::awaitForSocket(const std::string& expression, const std::string& evaluator, const std::string& thunk,
                                 const std::string& statements, Settle done) {
    // The evaluator is a script-level constant of the page's world: the script names it.
    call(0, "", "socket", {{"expression", expression}}, std::move(done),
         "typeof " + evaluator + " === \"function\" ? " + evaluator + " : undefined" + (thunk.empty() ? "" : ", " + thunk),
         statements);
}

void CDPSessions::received(const std::string& where, ScriptResult outcome, const Settle& finish) {
    const Json* value = !outcome.error && outcome.value && outcome.value->is_object() ? &*outcome.value : nullptr;
    auto later = value ? value->find("later") : Json::const_iterator();
    if (!value || later == value->end() || !later->is_string()) return finish(std::move(outcome));
    std::pair<std::string, std::string> key = {where, later->get<std::string>()};
    // The thenable may have settled, and said so, before this answer arrived.
    if (auto early = settledEarly_.find(key); early != settledEarly_.end()) {
        Json answer = std::move(early->second);
        settledEarly_.erase(early);
        return finish({std::move(answer), std::nullopt});
    }
    // A child frame's answers go with its own document (dropContexts), not the main frame's.
    settles_[key] = {where.find('\n') == std::string::npos ? document_ : UINT64_MAX, finish};
}

void CDPSessions::settled(const Json& message) {
    std::pair<std::string, std::string> key = {worldKey(message.value("frame", uint64_t(0)), stringParam(message, "world")),
                                               stringParam(message, "settled")};
    auto answer = message.find("answer");
    Json value = answer != message.end() ? *answer : Json(nullptr);
    auto pending = settles_.find(key);
    if (pending == settles_.end()) {
        if (settledEarly_.size() < kSettledEarlyMost) settledEarly_[key] = std::move(value);
        return;
    }
    Settle finish = std::move(pending->second.second);
    settles_.erase(pending);
    finish({std::move(value), std::nullopt});
}

std::optional<std::pair<const CDPSessions::Context*, std::string>> CDPSessions::objectOf(const Json& params,
                                                                                           std::string& error) const {
    std::string objectId = stringParam(params, "objectId");
    const Context* c = context(remote::contextOf(objectId));
    if (objectId.empty() || !c) {
        error = objectId.empty() ? "objectId must be specified" : "Could not find object with given id";
        return std::nullopt;
    }
    return std::make_pair(c, remote::localId(objectId, c->id));
}

// The context named by executionContextId or uniqueContextId, else the page's own.
const CDPSessions::Context* CDPSessions::chosenContext(const std::vector<Context>& contexts, const Json& params,
                                                      const char* idKey, bool& named) {
    auto id = params.find(idKey);
    auto unique = params.find("uniqueContextId");
    named = (id != params.end() && id->is_number_integer()) || (unique != params.end() && unique->is_string());
    for (const auto& c : contexts) {
        if (id != params.end() && id->is_number_integer() && c.id == id->get<int64_t>()) return &c;
        if (unique != params.end() && unique->is_string() && c.uniqueId == unique->get<std::string>()) return &c;
        if (!named && c.world.empty() && c.frame == 0) return &c;
    }
    return nullptr;
}

// --- Page -----------------------------------------------------------------------------------

// The domain was switched on by `handle`, which knows the method's name.
void CDPSessions::enable(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    reply(ws, id, sid, Json::object());
}

void CDPSessions::accept(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    reply(ws, id, sid, Json::object());
}

// --- Runtime --------------------------------------------------------------------------------

}  // namespace quorvane
