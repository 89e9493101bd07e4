// The method table, the evaluation and event delivery of the automation server.
#include <set>

#include "automation/CDPInput.h"
#include "automation/CDPSessions.h"
#include "automation/CDPServer.h"
#include "automation/Evaluation.h"
#include "automation/Params.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// A name without a dot comes back whole, because substr(0, npos) takes the entire string. handle()
// stores this prefix when a client enables a domain and event() looks it up again, so both must
// cut names the same way: "Network.enable" is stored as "Network", which then matches each event
// whose name starts with "Network.".
std::string domainOf(const std::string& method) { return method.substr(0, method.find('.')); }

// Each of these adds its domain to the socket's enabled set, which event() checks before it sends
// that socket a frame.
const std::set<std::string> kEnable = {"Runtime.enable", "Page.enable",    "DOM.enable",
                                       "Network.enable", "Log.enable",     "Inspector.enable"};
// Answered with an empty object and nothing more when they reach handle(). The descriptor's note
// about missing effects is derived from this set, so a method that gains an effect has to leave
// it.
const std::set<std::string> kNothing = {"Page.handleJavaScriptDialog", "Emulation.setFocusEmulationEnabled",
                                        "Page.bringToFront",           "Target.setDiscoverTargets",
                                        "Target.setAutoAttach",        "Network.setCacheDisabled"};
// The three share one branch in handle(), which removes all website data without reading the
// parameters.
const std::set<std::string> kClearData = {"Storage.clearDataForOrigin", "Network.clearBrowserCookies",
                                          "Network.clearBrowserCache"};

}  // namespace

void CDPServer::reply(WS& ws, int64_t id, Json result) { ws.sendJson({{"id", id}, {"result", std::move(result)}}); }

// Each failure sent from here carries the code -32601, which JSON-RPC uses for an unknown method,
// so only the message tells one failure from another.
void CDPServer::fail(WS& ws, int64_t id, const std::string& message) {
    ws.sendJson({{"id", id}, {"error", {{"code", -32601}, {"message", message}}}});
}

// Replies once `work` hands over its result, if the client and the server are still there.
void CDPServer::replyLater(WS& ws, int64_t id, std::function<void(std::function<void(Json)>)> work) {
    // The result may arrive after the client has disconnected or the server has been destroyed.
    // The weak references keep neither of them alive, and the server's token is tested before
    // `this` is used.
    std::weak_ptr<WS> weak = ws.weak_from_this();
    std::weak_ptr<bool> alive = alive_;
    work([this, weak, alive, id](Json result) {
        if (!alive.lock()) return;
        if (auto client = weak.lock()) reply(*client, id, std::move(result));
    });
}

// The list is both the gate in handle() and an input of the protocol descriptor. A new branch in
// handle(), pageMethod() or printMethod() stays unreachable on the page socket until its name is
// added here.
const std::vector<std::string>& CDPServer::socketMethods() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out(kEnable.begin(), kEnable.end());
        for (const char* name : {"Runtime.evaluate", "Page.reload", "Page.navigate", "Page.addScriptToEvaluateOnNewDocument",
                                 "Browser.setDownloadBehavior", "Page.setDownloadBehavior"})
            out.push_back(name);
        out.insert(out.end(), kNothing.begin(), kNothing.end());
        out.insert(out.end(), kClearData.begin(), kClearData.end());
        out.insert(out.end(), cookieMethods().begin(), cookieMethods().end());
        for (const char* name : {"Browser.close", "Browser.getVersion", "Input.dispatchMouseEvent", "Input.dispatchKeyEvent",
                                 "Emulation.setDeviceMetricsOverride", "Emulation.clearDeviceMetricsOverride",
                                 "Emulation.setDefaultBackgroundColorOverride",
                                 "Page.captureScreenshot", "Input.insertText", "DOM.getDocument", "DOM.querySelector",
                                 "DOM.setFileInputFiles", "Page.printToPDF", "IO.read", "IO.close"})
            out.push_back(name);
        return out;
    }();
    return names;
}

// Works on a copy because handle() and socketMethods() still read the two erased names from
// kNothing.
const std::set<std::string>& CDPServer::noEffectMethods() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out = kNothing;
        // The Target domain's own table answers these for real.
        out.erase("Target.setDiscoverTargets");
        out.erase("Target.setAutoAttach");
        return out;
    }();
    return names;
}

// A session id decides first. Without one the Target table sees the command before handle(), and a
// true result means it was taken. In the opposite order kNothing would answer Target.setAutoAttach
// with an empty object and the table would never see it.
void CDPServer::route(WS& ws, const websocket::Command& command) {
    if (command.sessionId) return sessions_->handle(ws, command.id, *command.sessionId, command.method, command.params);
    if (sessions_->targetMethod(ws, command.id, command.method, command.params)) return;
    handle(ws, command.id, command.method, command.params);
}

void CDPServer::handle(WS& ws, int64_t id, const std::string& method, const Json& params) {
    // Built once from the list, so that each command costs a set lookup instead of a scan.
    static const std::set<std::string> known(socketMethods().begin(), socketMethods().end());
    // Only what the table lists is dispatched, so the protocol descriptor cannot promise more.
    if (!known.count(method)) return fail(ws, id, "QuorvaneShell CDP: " + method + " not supported");
    if (kEnable.count(method)) {
        ws.enabled.insert(domainOf(method));
        reply(ws, id, Json::object());
    } else if (method == "Runtime.evaluate") {
        std::string expression = stringParam(params, "expression");
        bool awaitPromise = boolParam(params, "awaitPromise");
        bool byValue = boolParam(params, "returnByValue");
        replyLater(ws, id, [this, expression, awaitPromise, byValue](std::function<void(Json)> done) {
            evaluate(expression, awaitPromise, byValue, std::move(done));
        });
    } else if (method == "Page.reload") {
        // The reply says that the reload was requested, not that the page has finished loading.
        if (app_.web()) app_.web()->reload();
        reply(ws, id, Json::object());
    } else if (method == "Page.navigate") {
        navigate(stringParam(params, "url"));
        reply(ws, id, {{"frameId", "page1"}});
    } else if (method == "Page.addScriptToEvaluateOnNewDocument") {
        if (app_.web()) app_.web()->addUserScript(stringParam(params, "source"));
        reply(ws, id, {{"identifier", "1"}});
    } else if (method == "Browser.setDownloadBehavior" || method == "Page.setDownloadBehavior") {
        auto path = params.find("downloadPath");
        // A missing or non-string path keeps the directory set earlier, and the command still
        // succeeds.
        if (path != params.end() && path->is_string()) app_.gatePresets().downloadDir = path->get<std::string>();
        reply(ws, id, Json::object());
    } else if (kNothing.count(method)) {
        reply(ws, id, Json::object());
    } else if (kClearData.count(method)) {
        // With no page there is nothing to clear, so the command succeeds at once. The check also
        // covers the use of web() below, because replyLater() runs its work before it returns.
        if (!app_.web()) return reply(ws, id, Json::object());
        replyLater(ws, id, [this](std::function<void(Json)> done) {
            app_.web()->removeAllWebsiteData([done] { done(Json::object()); });
        });
    } else if (method == "Browser.close") {
        reply(ws, id, Json::object());
        std::weak_ptr<bool> alive = alive_;
        // The delay gives the reply time to leave the socket before the application ends. The
        // token is tested because the server may be gone when the timer fires.
        app_.platform().dispatch.after(0.2, [this, alive] {
            if (alive.lock()) app_.platform().app.terminate(false);
        });
    } else if (method == "Browser.getVersion") {
        reply(ws, id, sessions_->version());
    } else if (method == "Input.dispatchMouseEvent" || method == "Input.dispatchKeyEvent") {
        if (method == "Input.dispatchMouseEvent") Input::mouse(app_, params);
        else Input::key(app_, params);
        if (!app_.web()) return;
        // Answered from a page call issued after the input was handed over, so the page has seen it.
        replyLater(ws, id, [this](std::function<void(Json)> done) {
            app_.web()->callAsync("return 0", Json::object(), [done](ScriptResult) { done(Json::object()); });
        });
    } else if (pageMethod(ws, id, method, params)) {
    } else if (cookieMethod(ws, id, method, params)) {
    } else {
        // Reached when a name is listed in socketMethods() but no branch or helper takes it, so
        // that the client still gets an answer.
        fail(ws, id, "QuorvaneShell CDP: " + method + " not supported");
    }
}

// An expression that is not awaited goes straight to the document's evaluator: one short script,
// with no function to build and no arguments to pass, and when it surely reads as one expression
// not even the evaluator's own compile of it. The first in each document goes through the
// wrapper, which leaves the evaluator there.
void CDPServer::evaluate(const std::string& expression, bool awaitPromise, bool byValue, std::function<void(Json)> done) {
    if (!app_.web()) return;
    // Of the three routes only the wrapper is given a wait flag, so an awaited expression skips
    // the two shorter ones.
    if (awaitPromise) return evaluateInWrapper(expression, true, byValue, std::move(done));
    std::weak_ptr<bool> alive = alive_;
    if (auto script = evaluation::expressionScript(evaluatorName_, expression)) {
        app_.web()->evaluate(*script, [this, alive, expression, byValue, done = std::move(done)](ScriptResult outcome) {
            if (!alive.lock()) return;
            // The next route is tried only when the outcome says that the script did not run.
            // Retrying after it had run would repeat its side effects: `i++` would count twice.
            if (!evaluation::expressionScriptDidNotRun(outcome, evaluatorName_)) return done(evaluation::answer(outcome, byValue));
            if (app_.web()) evaluateDirectly(expression, byValue, done);
        });
        // `done` now belongs to the callback above, so falling through would hand an empty
        // function to evaluateDirectly().
        return;
    }
    evaluateDirectly(expression, byValue, std::move(done));
}

// Callers must have checked web(), which is used here without a test. When the document has no
// evaluator yet, the expression moves on to the wrapper; any other outcome is the answer.
void CDPServer::evaluateDirectly(const std::string& expression, bool byValue, std::function<void(Json)> done) {
    std::weak_ptr<bool> alive = alive_;
    app_.web()->evaluate(evaluation::directScript(evaluatorName_, expression),
                         [this, alive, expression, byValue, done = std::move(done)](ScriptResult outcome) {
                             if (!alive.lock()) return;
                             if (!evaluation::evaluatorMissing(outcome)) return done(evaluation::answer(outcome, byValue));
                             // The view may have gone during the round trip, hence the new check.
                             // The wait flag is false because evaluate() sends awaited expressions
                             // straight to the wrapper.
                             if (app_.web()) evaluateInWrapper(expression, false, byValue, done);
                         });
}

// The last route, so its outcome is the answer whatever it is. The expression travels as an
// argument and not as script text, so it needs no quoting here. evaluatorName_ is the name that
// the direct scripts are built with, so both sides must use the same one. Callers must have
// checked web().
void CDPServer::evaluateInWrapper(const std::string& expression, bool awaitPromise, bool byValue,
                                  std::function<void(Json)> done) {
    std::weak_ptr<bool> alive = alive_;
    app_.web()->callAsync(evaluation::wrapper(), {{"expr", expression}, {"wait", awaitPromise}, {"name", evaluatorName_}},
                          [alive, byValue, done = std::move(done)](ScriptResult outcome) {
                              if (alive.lock()) done(evaluation::answer(outcome, byValue));
                          });
}

void CDPServer::event(const std::string& method, const Json& params) {
    std::string text;
    try {
        // dump() throws on strings that are not valid UTF-8. Because it runs before anything is
        // sent, such an event is dropped for sessions and sockets alike instead of reaching only
        // some of them.
        text = Json{{"method", method}, {"params", params}}.dump();
    } catch (const Json::exception&) {
        return;
    }
    if (sessions_) sessions_->pageEvent(method, params);
    std::string domain = domainOf(method);
    // Recipients are collected before sending, so a change to `sockets` during a send cannot
    // invalidate the iteration, and the shared pointers keep each client alive until the loop is
    // over.
    std::vector<std::shared_ptr<WS>> clients;
    for (auto& [key, ws] : sockets)
        if (ws->enabled.count(domain)) clients.push_back(ws);
    for (auto& ws : clients) ws->frame(websocket::text, text);
}

}  // namespace quorvane
