// Inside a flat session: the frame, its lifecycle, execution contexts per script world, the
// remote-object methods, layout metrics and screenshots.
#include "automation/CDPSessions.h"

#include <glib.h>

#include "automation/Base64Text.h"
#include "automation/CDPRemoteObjects.h"
#include "automation/HttpHead.h"
#include "automation/Params.h"
#include "automation/Screenshot.h"

namespace quorvane {

namespace {

constexpr const char* kFrame = "page1";

std::optional<double> numberParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<int64_t> integerParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<int64_t>();
}

std::string randomHex() {
    gchar* uuid = g_uuid_string_random();
    std::string out;
    for (const char* c = uuid; *c; ++c)
        if (*c != '-') out += static_cast<char>(g_ascii_toupper(*c));
    g_free(uuid);
    return out;
}

// "scheme://host[:port]", or "null" for addresses without an origin.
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

double nowMillis() { return static_cast<double>(g_get_real_time()) / 1000.0; }

}  // namespace

const std::map<std::string, CDPSessions::Handler>& CDPSessions::sessionTable() {
    static const std::map<std::string, Handler> table = {
        {"Runtime.enable", &CDPSessions::enable},
        {"Page.enable", &CDPSessions::enable},
        {"DOM.enable", &CDPSessions::enable},
        {"Network.enable", &CDPSessions::enable},
        {"Log.enable", &CDPSessions::enable},
        {"Inspector.enable", &CDPSessions::enable},
        {"Runtime.runIfWaitingForDebugger", &CDPSessions::runIfWaiting},
        {"Page.getFrameTree", &CDPSessions::getFrameTree},
        {"Page.setLifecycleEventsEnabled", &CDPSessions::setLifecycleEvents},
        {"Page.navigate", &CDPSessions::navigate},
        {"Page.reload", &CDPSessions::reload},
        {"Page.getLayoutMetrics", &CDPSessions::layoutMetrics},
        {"Page.createIsolatedWorld", &CDPSessions::createIsolatedWorld},
        {"Page.addScriptToEvaluateOnNewDocument", &CDPSessions::addScript},
        {"Page.captureScreenshot", &CDPSessions::screenshot},
        {"Runtime.evaluate", &CDPSessions::evaluate},
        {"Runtime.callFunctionOn", &CDPSessions::callFunctionOn},
        {"Runtime.getProperties", &CDPSessions::getProperties},
        {"Runtime.releaseObject", &CDPSessions::releaseObject},
        {"Runtime.releaseObjectGroup", &CDPSessions::releaseObjectGroup},
        {"Page.getNavigationHistory", &CDPSessions::navigationHistory},
        {"Page.navigateToHistoryEntry", &CDPSessions::historyEntry},
        {"Runtime.addBinding", &CDPSessions::addBinding},
        {"Runtime.removeBinding", &CDPSessions::removeBinding},
        {"DOM.getDocument", &CDPSessions::getDocument},
        {"DOM.describeNode", &CDPSessions::describeNode},
        {"DOM.resolveNode", &CDPSessions::resolveNode},
        {"DOM.getBoxModel", &CDPSessions::getBoxModel},
        {"DOM.getContentQuads", &CDPSessions::getContentQuads},
        {"DOM.scrollIntoViewIfNeeded", &CDPSessions::scrollIntoView},
        {"DOM.querySelector", &CDPSessions::querySelector},
        {"DOM.querySelectorAll", &CDPSessions::querySelectorAll},
        {"Emulation.setTouchEmulationEnabled", &CDPSessions::touchEmulation},
    };
    return table;
}

// Asked for on connect by the libraries; none of them changes what the page does, and there is
// nothing here for them to switch on or off. The engine cannot emulate media either: Playwright
// sends its defaults on connect and counts a refusal as a failed page, whose exposed functions
// then never answer.
const std::set<std::string>& CDPSessions::accepted() {
    static const std::set<std::string> names = {"Performance.enable", "Audits.enable", "Emulation.setEmulatedMedia"};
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
            session->second->enabled.insert(domain);
            if (domain == "Runtime") {
                ensureContexts();
                for (const auto& c : contexts_)
                    emit(*session->second, "Runtime.executionContextCreated", {{"context", contextDescription(c)}});
            }
        }
        return (this->*(it->second))(ws, id, sessionId, params);
    }
    if (auto it = targetTable().find(method); it != targetTable().end())
        return (this->*(it->second))(ws, id, sessionId, params);
    if (accepted().count(method)) return reply(ws, id, sessionId, Json::object());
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
    return {{"id", c.id},
            {"origin", originOf(pageURL())},
            {"name", c.world},
            {"uniqueId", c.uniqueId},
            {"auxData", {{"isDefault", c.world.empty()}, {"type", c.world.empty() ? "default" : "isolated"}, {"frameId", kFrame}}}};
}

CDPSessions::Context CDPSessions::addContext(const std::string& world) {
    Context c{nextContext_++, world, randomHex()};
    contexts_.push_back(c);
    emitAll("Runtime", "Runtime.executionContextCreated", {{"context", contextDescription(c)}});
    return c;
}

void CDPSessions::ensureContexts() {
    if (!contexts_.empty()) return;
    addContext("");
    for (const auto& world : worlds_) addContext(world);
}

const CDPSessions::Context* CDPSessions::context(int64_t id) const {
    for (const auto& c : contexts_)
        if (c.id == id) return &c;
    return nullptr;
}

const CDPSessions::Context* CDPSessions::contextForWorld(const std::string& world) const {
    for (const auto& c : contexts_)
        if (c.world == world) return &c;
    return nullptr;
}

void CDPSessions::newDocument() {
    if (pendingLoader_ && navigateFrom_ != navigateTo_ && pageURL() == navigateFrom_) return;
    ++document_;
    nodes_.clear();
    nodeByPath_.clear();
    loaderId_ = pendingLoader_ ? *pendingLoader_ : randomHex();
    pendingLoader_.reset();
    // The old document's worlds, and every object their tables held, are gone with it.
    for (const auto& c : contexts_)
        emitAll("Runtime", "Runtime.executionContextDestroyed",
                {{"executionContextId", c.id}, {"executionContextUniqueId", c.uniqueId}});
    contexts_.clear();
    emitAll("Runtime", "Runtime.executionContextsCleared", Json::object());
    emitAll("Page", "Page.frameNavigated", {{"frame", frame()}, {"type", "Navigation"}});
    ensureContexts();
    double seconds = server_.now();
    for (const char* name : {"init", "DOMContentLoaded", "load"}) emitLifecycle(name, seconds);
    emitAll("Page", "Page.domContentEventFired", {{"timestamp", seconds}});
    emitAll("Page", "Page.loadEventFired", {{"timestamp", seconds}});
    emitAll("Page", "Page.frameStoppedLoading", {{"frameId", kFrame}});
    emitTarget("Target.targetInfoChanged", {{"targetInfo", targetInfo()}});
    documentLoaded_ = true;
    for (auto& q : quiet_) q.said = false, q.watch = 0;
    watchQuiet();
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
        std::weak_ptr<bool> alive = alive_;
        server_.dispatch().after(0.5, [this, alive, i, watch = q.watch, document = document_] {
            if (!alive.lock() || document != document_) return;
            Quiet& q = quiet_[i];
            if (q.watch != watch || q.said) return;
            q.said = true;
            emitLifecycle(q.name, server_.now());
        });
    }
}

void CDPSessions::pageEvent(const std::string& method, const Json& params) {
    if (method == "Page.loadEventFired") return newDocument();
    if (method == "Runtime.exceptionThrown") emitAll("Runtime", method, params);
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
    std::string hook = remote::consoleHook(tableName_, secret_, hookHandler(), world);
    web->addUserScriptInWorld(world, hook);
    // The world's current document too; the hook runs at most once in each.
    web->evaluateInWorld(world, hook, [](ScriptResult) {});
}

void CDPSessions::consoleCalled(const Json& message) {
    if (!message.is_object() || stringParam(message, "secret") != secret_) return;
    auto args = message.find("args");
    if (args == message.end() || !args->is_array()) return;
    ensureContexts();
    const Context* from = contextForWorld(stringParam(message, "world"));
    if (!from) return;
    Json list = *args;
    remote::qualify(list, from->id);
    auto timestamp = numberParam(message, "timestamp");
    emitAll("Runtime", "Runtime.consoleAPICalled",
            {{"type", stringParam(message, "type", "log")},
             {"args", list},
             {"executionContextId", from->id},
             {"timestamp", timestamp ? *timestamp : nowMillis()},
             {"stackTrace", {{"callFrames", Json::array()}}}});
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

}  // namespace

void CDPSessions::schemeRequest(const SchemeRequestEvent& event) {
    // Nothing is built for requests no session listens to.
    bool listened = false;
    for (const auto& [id, s] : sessions_) listened = listened || s->enabled.count("Network");
    if (!listened) {
        requests_.erase(event.id);
        return;
    }
    double monotonic = static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
    if (!event.answered) {
        // The document a session's navigation asked for carries the navigation's loader id as
        // its request id, as the clients expect of a navigation request.
        bool document = pendingLoader_ && event.url == navigateTo_ && !requests_.count(event.id);
        for (const auto& [id, known] : requests_)
            if (pendingLoader_ && known.first == *pendingLoader_) document = false;
        std::string requestId = document ? *pendingLoader_ : "app." + std::to_string(event.id);
        std::string type = document ? "Document" : resourceType(event.url);
        requests_[event.id] = {requestId, type};
        std::string loader = pendingLoader_ ? *pendingLoader_ : loaderId_;
        emitAll("Network", "Network.requestWillBeSent",
                {{"requestId", requestId},
                 {"loaderId", loader},
                 {"documentURL", document ? event.url : pageURL()},
                 {"request", {{"url", event.url}, {"method", "GET"}, {"headers", Json::object()},
                              {"initialPriority", "High"}, {"referrerPolicy", "strict-origin-when-cross-origin"}}},
                 {"timestamp", monotonic},
                 {"wallTime", server_.now()},
                 {"initiator", {{"type", "other"}}},
                 {"redirectHasExtraInfo", false},
                 {"type", type},
                 {"frameId", kFrame},
                 {"hasUserGesture", false}});
        return watchQuiet();
    }
    auto it = requests_.find(event.id);
    if (it == requests_.end()) return;
    auto [requestId, type] = it->second;
    requests_.erase(it);
    watchQuiet();
    if (event.stopped) {
        emitAll("Network", "Network.loadingFailed",
                {{"requestId", requestId}, {"timestamp", monotonic}, {"type", type},
                 {"errorText", "net::ERR_ABORTED"}, {"canceled", true}});
        return;
    }
    Json headers = Json::object();
    std::string mimeType;
    for (const auto& [name, value] : event.headers) {
        headers[name] = value;
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) mimeType = value.substr(0, value.find(';'));
    }
    const char* statusText = event.status == 200 ? "OK" : event.status == 404 ? "Not Found" : "";
    emitAll("Network", "Network.responseReceived",
            {{"requestId", requestId},
             {"loaderId", pendingLoader_ ? *pendingLoader_ : loaderId_},
             {"timestamp", monotonic},
             {"type", type},
             {"response", {{"url", event.url}, {"status", event.status}, {"statusText", statusText}, {"headers", headers},
                           {"mimeType", mimeType}, {"connectionReused", false}, {"connectionId", 0},
                           {"encodedDataLength", event.size}, {"securityState", "secure"}}},
             {"hasExtraInfo", false},
             {"frameId", kFrame}});
    emitAll("Network", "Network.loadingFinished",
            {{"requestId", requestId}, {"timestamp", monotonic}, {"encodedDataLength", event.size}});
}

// --- running in a world ---------------------------------------------------------------------

void CDPSessions::run(const Context& c, const std::string& op, Json args, Done done) {
    WebView* web = server_.webView();
    if (!web) return done(std::nullopt, "the page is gone");
    Json call = {{"name", tableName_}, {"secret", secret_}, {"op", op}, {"p", std::move(args)}};
    std::weak_ptr<bool> alive = alive_;
    int64_t contextId = c.id;
    // Takes an answer already read with remote::answerOf.
    auto finish = [alive, contextId, done = std::move(done)](ScriptResult outcome) {
        if (!alive.lock()) return;
        if (outcome.error) return done(std::nullopt, *outcome.error);
        if (!outcome.value || !outcome.value->is_object()) return done(std::nullopt, "Execution context was destroyed.");
        Json value = std::move(*outcome.value);
        if (auto error = value.find("error"); error != value.end() && error->is_string())
            return done(std::nullopt, error->get<std::string>());
        if (value.value("install", false)) return done(std::nullopt, "Execution context was destroyed.");
        remote::qualify(value, contextId);
        done(std::move(value), "");
    };
    std::string world = c.world;
    // Through the runtime's call body, installing the runtime first when the world has none.
    auto wrapped = [this, alive, world, finish](Json call) {
        WebView* web = server_.webView();
        if (!web) return finish({std::nullopt, std::string("the page is gone")});
        web->callAsyncInWorld(world, remote::runtimeCallBody(), call,
                              [this, alive, world, call, finish](ScriptResult answer) {
                                  if (!alive.lock()) return;
                                  ScriptResult outcome = remote::answerOf(std::move(answer));
                                  bool install = !outcome.error && outcome.value && outcome.value->is_object() &&
                                                 outcome.value->value("install", false);
                                  if (!install) return finish(std::move(outcome));
                                  // The world has no runtime yet: the whole of it goes along this once.
                                  WebView* web = server_.webView();
                                  if (!web) return finish({std::nullopt, std::string("the page is gone")});
                                  web->callAsyncInWorld(world, remote::runtimeBody(), call, [finish](ScriptResult answer) {
                                      finish(remote::answerOf(std::move(answer)));
                                  });
                              });
    };
    if (op != "call" && op != "evaluate") return wrapped(std::move(call));
    // Evaluations and calls go straight to the runtime; only a thenable to await takes a second trip.
    web->evaluateInWorld(world, remote::runNowScript(tableName_, secret_, op, call["p"]),
                         [alive, call, finish, wrapped](ScriptResult answer) {
                             if (!alive.lock()) return;
                             ScriptResult outcome = remote::answerOf(std::move(answer));
                             const Json* value = !outcome.error && outcome.value && outcome.value->is_object()
                                 ? &*outcome.value : nullptr;
                             if (value && value->value("install", false)) return wrapped(call);
                             auto later = value ? value->find("later") : Json::const_iterator();
                             if (!value || later == value->end() || !later->is_string()) return finish(std::move(outcome));
                             Json settle = call;
                             settle["op"] = "settle";
                             settle["p"] = {{"id", *later}, {"op", call["op"]}, {"byValue", call["p"].value("byValue", false)},
                                            {"group", call["p"].value("group", "")}};
                             wrapped(std::move(settle));
                         });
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
static const CDPSessions::Context* chosenContext(const std::vector<CDPSessions::Context>& contexts, const Json& params,
                                                 const char* idKey, bool& named) {
    auto id = params.find(idKey);
    auto unique = params.find("uniqueContextId");
    named = (id != params.end() && id->is_number_integer()) || (unique != params.end() && unique->is_string());
    for (const auto& c : contexts) {
        if (id != params.end() && id->is_number_integer() && c.id == id->get<int64_t>()) return &c;
        if (unique != params.end() && unique->is_string() && c.uniqueId == unique->get<std::string>()) return &c;
        if (!named && c.world.empty()) return &c;
    }
    return nullptr;
}

// --- Page -----------------------------------------------------------------------------------

// The domain was switched on by `handle`, which knows the method's name.
void CDPSessions::enable(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    reply(ws, id, sid, Json::object());
}

void CDPSessions::getFrameTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    reply(ws, id, sid, {{"frameTree", {{"frame", frame()}, {"childFrames", Json::array()}}}});
}

void CDPSessions::setLifecycleEvents(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    sessions_.at(sid)->lifecycle = boolParam(params, "enabled");
    reply(ws, id, sid, Json::object());
}

void CDPSessions::navigate(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string url = stringParam(params, "url");
    if (!isLoadableURL(url))
        return reply(ws, id, sid, {{"frameId", kFrame}, {"errorText", "Cannot navigate to invalid URL"}});
    std::string loader = randomHex();
    pendingLoader_ = loader;
    navigateFrom_ = pageURL();
    navigateTo_ = url;
    server_.navigate(url);
    reply(ws, id, sid, {{"frameId", kFrame}, {"loaderId", loader}});
    emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
}

void CDPSessions::reload(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    pendingLoader_ = randomHex();
    navigateFrom_ = navigateTo_ = pageURL();
    web->reload();
    reply(ws, id, sid, Json::object());
    emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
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
    std::string url;
    for (const auto& e : web->history().first)
        if (e.id == entryId->get<int64_t>()) url = e.url;
    std::string from = pageURL();
    if (url.empty() || !web->goToHistoryEntry(entryId->get<int64_t>())) return fail(ws, id, sid, "No entry with passed id");
    pendingLoader_ = randomHex();
    navigateFrom_ = from;
    navigateTo_ = url;
    reply(ws, id, sid, Json::object());
    emitAll("Page", "Page.frameStartedLoading", {{"frameId", kFrame}});
}

void CDPSessions::layoutMetrics(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    ensureContexts();
    Done done = later(ws, id, sid);
    run(*contextForWorld(""), "view", Json::object(), [done](std::optional<Json> v, std::string error) {
        if (!v) return done(std::nullopt, error);
        double x = v->value("scrollX", 0.0), y = v->value("scrollY", 0.0), dpr = v->value("dpr", 1.0);
        double w = v->value("clientWidth", 0.0), h = v->value("clientHeight", 0.0);
        double cw = v->value("contentWidth", 0.0), ch = v->value("contentHeight", 0.0);
        Json layout = {{"pageX", x}, {"pageY", y}, {"clientWidth", w}, {"clientHeight", h}};
        Json visual = {{"offsetX", 0}, {"offsetY", 0}, {"pageX", x}, {"pageY", y}, {"clientWidth", w},
                       {"clientHeight", h}, {"scale", 1}, {"zoom", 1}};
        Json content = {{"x", 0}, {"y", 0}, {"width", cw}, {"height", ch}};
        Json deviceLayout = {{"pageX", x * dpr}, {"pageY", y * dpr}, {"clientWidth", w * dpr}, {"clientHeight", h * dpr}};
        Json deviceVisual = visual;
        deviceVisual["clientWidth"] = w * dpr;
        deviceVisual["clientHeight"] = h * dpr;
        Json deviceContent = {{"x", 0}, {"y", 0}, {"width", cw * dpr}, {"height", ch * dpr}};
        done(Json{{"layoutViewport", deviceLayout}, {"visualViewport", deviceVisual}, {"contentSize", deviceContent},
                  {"cssLayoutViewport", layout}, {"cssVisualViewport", visual}, {"cssContentSize", content}},
             "");
    });
}

void CDPSessions::createIsolatedWorld(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string frameId = stringParam(params, "frameId", kFrame);
    if (frameId != kFrame) return fail(ws, id, sid, "No frame for given id found");
    std::string world = stringParam(params, "worldName");
    if (world.empty()) world = "isolated" + std::to_string(nextContext_);
    ensureContexts();
    worlds_.insert(world);
    hookWorld(world);
    const Context* existing = contextForWorld(world);
    int64_t contextId = existing ? existing->id : addContext(world).id;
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
    if (boolParam(params, "runImmediately"))
        web->callAsyncInWorld(world, "(0, eval)(source);", {{"source", source}}, [](ScriptResult) {});
    reply(ws, id, sid, {{"identifier", std::to_string(nextScript_++)}});
}

void CDPSessions::screenshot(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "snapshot failed");
    ScreenshotRequest request;
    request.format = stringParam(params, "format", "png");
    if (request.format != "png" && request.format != "jpeg")
        return fail(ws, id, sid, "Unsupported image format: " + request.format + " (png and jpeg are)");
    if (auto quality = integerParam(params, "quality")) {
        if (*quality < 0 || *quality > 100) return fail(ws, id, sid, "quality must be between 0 and 100");
        request.quality = static_cast<int>(*quality);
    }
    auto clip = params.find("clip");
    bool clipped = clip != params.end() && clip->is_object();
    if (clipped) {
        auto x = numberParam(*clip, "x"), y = numberParam(*clip, "y");
        auto w = numberParam(*clip, "width"), h = numberParam(*clip, "height");
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return fail(ws, id, sid, "clip needs x, y and a positive width and height");
        request.clip = ScreenshotRequest::Rect{*x, *y, *w, *h};
        request.scale = numberParam(*clip, "scale").value_or(1.0);
        if (request.scale <= 0) return fail(ws, id, sid, "clip scale must be positive");
    }
    ensureContexts();
    Done done = later(ws, id, sid);
    std::weak_ptr<bool> alive = alive_;
    run(*contextForWorld(""), "view", Json::object(), [this, alive, request, done](std::optional<Json> v, std::string error) mutable {
        if (!alive.lock()) return;
        if (!v) return done(std::nullopt, error);
        request.scrollX = v->value("scrollX", 0.0);
        request.scrollY = v->value("scrollY", 0.0);
        request.viewportWidth = v->value("width", 0.0);
        WebView* web = server_.webView();
        if (!web) return done(std::nullopt, "snapshot failed");
        web->snapshotPNG([request, done](std::optional<std::string> png) {
            if (!png) return done(std::nullopt, "snapshot failed");
            std::string error;
            auto image = encodeScreenshot(*png, request, error);
            if (!image) return done(std::nullopt, error);
            done(Json{{"data", base64(*image)}}, "");
        });
    });
}

// The view takes no touch input of its own, so only "off" can be had.
void CDPSessions::touchEmulation(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    if (boolParam(params, "enabled")) return fail(ws, id, sid, "Touch emulation is not available in this application");
    reply(ws, id, sid, Json::object());
}

// --- Runtime --------------------------------------------------------------------------------

void CDPSessions::evaluate(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    ensureContexts();
    bool named = false;
    const Context* c = chosenContext(contexts_, params, "contextId", named);
    if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
    run(*c, "evaluate",
        {{"expression", stringParam(params, "expression")},
         {"byValue", boolParam(params, "returnByValue")},
         {"wait", boolParam(params, "awaitPromise")},
         {"group", stringParam(params, "objectGroup")}},
        later(ws, id, sid));
}

void CDPSessions::callFunctionOn(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    ensureContexts();
    const Context* c = nullptr;
    Json call = {{"decl", stringParam(params, "functionDeclaration")},
                 {"byValue", boolParam(params, "returnByValue")},
                 {"wait", boolParam(params, "awaitPromise")},
                 {"group", stringParam(params, "objectGroup")}};
    if (params.contains("objectId")) {
        std::string error;
        auto object = objectOf(params, error);
        if (!object) return fail(ws, id, sid, error);
        c = object->first;
        call["thisId"] = object->second;
    } else {
        bool named = false;
        c = chosenContext(contexts_, params, "executionContextId", named);
        if (!named) return fail(ws, id, sid, "Either ObjectId or executionContextId or uniqueContextId must be specified");
        if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
    }
    Json args = Json::array();
    if (auto list = params.find("arguments"); list != params.end() && list->is_array()) {
        for (const auto& a : *list) {
            if (!a.is_object()) return fail(ws, id, sid, "Invalid call argument");
            if (auto object = a.find("objectId"); object != a.end()) {
                std::string local = object->is_string() ? remote::localId(object->get<std::string>(), c->id) : "";
                if (local.empty())
                    return fail(ws, id, sid, "Argument should belong to the same JavaScript world as target object");
                args.push_back({{"id", local}});
            } else if (a.contains("unserializableValue")) {
                args.push_back({{"unserializableValue", a["unserializableValue"]}});
            } else if (a.contains("value")) {
                args.push_back({{"value", a["value"]}});
            } else {
                args.push_back(Json::object());
            }
        }
    }
    call["args"] = std::move(args);
    run(*c, "call", std::move(call), later(ws, id, sid));
}

void CDPSessions::getProperties(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string error;
    auto object = objectOf(params, error);
    if (!object) return fail(ws, id, sid, error);
    run(*object->first, "props",
        {{"id", object->second},
         {"own", boolParam(params, "ownProperties")},
         {"accessorOnly", boolParam(params, "accessorPropertiesOnly")},
         {"group", stringParam(params, "objectGroup")}},
        later(ws, id, sid));
}

void CDPSessions::releaseObject(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string error;
    auto object = objectOf(params, error);
    // An object of a document that is gone was released with it.
    if (!object) return reply(ws, id, sid, Json::object());
    Done done = later(ws, id, sid);
    run(*object->first, "release", {{"id", object->second}},
        [done](std::optional<Json>, std::string) { done(Json::object(), ""); });
}

void CDPSessions::releaseObjectGroup(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string group = stringParam(params, "objectGroup");
    Done done = later(ws, id, sid);
    if (contexts_.empty()) return done(Json::object(), "");
    auto left = std::make_shared<size_t>(contexts_.size());
    for (const auto& c : contexts_)
        run(c, "releaseGroup", {{"group", group}}, [done, left](std::optional<Json>, std::string) {
            if (--*left == 0) done(Json::object(), "");
        });
}

}  // namespace quorvane
