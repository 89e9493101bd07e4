// Bindings: a function the client names is put in a script world (the page's own, or the one an
// execution context's name stands for), in this document and every later one, in every frame, or
// in one execution context's document only; each call of it with one string reaches the sessions that asked for it as
// Runtime.bindingCalled, from the context it was called in. Puppeteer's and Playwright's exposed
// functions are built on them, and so are Puppeteer's query handlers in its own world.
#include "automation/CDPSessions.h"
#include "automation/Params.h"
#include "automation/CDPRemoteObjects.h"

namespace quorvane {

void CDPSessions::addBinding(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    std::string name = stringParam(params, "name");
    if (name.empty()) return fail(ws, id, sid, "Invalid parameters: name: string value expected");
    ensureContexts();
    if (auto contextId = params.find("executionContextId"); contextId != params.end() && contextId->is_number()) {
        const Context* c = context(contextId->get<int64_t>());
        if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
        sessions_.at(sid)->bindings.insert(name);
        // As in Chromium: that context's document only, not the world's later ones.
        Done done = later(ws, id, sid);
        std::string script = remote::bindingScript(tableName_, name);
        return call(c->frame, c->world, "ready", Json::object(), [this, frame = c->frame, world = c->world, script, done](const ScriptResult&) {
            WebView* web = server_.webView();
            if (!web) return done(std::nullopt, "the page is gone");
            auto answer = [done](const ScriptResult&) { done(Json::object(), ""); };
            if (frame) return web->evaluateInFrame(frame, world, script, false, answer);
            web->evaluateInWorld(world, script, answer);
        });
    }
    std::string world = stringParam(params, "executionContextName");
    sessions_.at(sid)->bindings.insert(name);
    // Once for the whole page: the function stays for later documents, and every session that
    // asks for the name hears its calls.
    if (!bindings_.insert({world, name}).second) return reply(ws, id, sid, Json::object());
    // The binding posts through the world's runtime, which comes first.
    hookWorld(world);
    std::string script = remote::bindingScript(tableName_, name);
    web->addUserScriptInWorld(world, script);
    frameStartScripts();
    Done done = later(ws, id, sid);
    // The child frames' documents have it too, before the answer.
    for (const auto& f : children_)
        call(f.id, world, "ready", Json::object(), [this, frame = f.id, world, script](const ScriptResult&) {
            if (WebView* web = server_.webView()) web->evaluateInFrame(frame, world, script, false, [](const ScriptResult&) {});
        });
    web->evaluateInWorld(world, script, [done](const ScriptResult&) { done(Json::object(), ""); });
}

void CDPSessions::removeBinding(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    // As in Chromium: the page keeps the function; this session no longer hears its calls.
    sessions_.at(sid)->bindings.erase(stringParam(params, "name"));
    reply(ws, id, sid, Json::object());
}

void CDPSessions::bindingCalled(const Json& message) {
    std::string name = stringParam(message, "binding");
    auto payload = message.find("payload");
    if (name.empty() || payload == message.end() || !payload->is_string()) return;
    ensureContexts();
    const Context* from = contextIn(message.value("frame", uint64_t(0)), stringParam(message, "world"));
    if (!from) return;
    Json params = {{"name", name}, {"payload", *payload}, {"executionContextId", from->id}};
    std::vector<std::shared_ptr<Session>> hearing;
    for (auto& [sid, s] : sessions_)
        if (s->bindings.count(name)) hearing.push_back(s);
    for (auto& s : hearing) emit(*s, "Runtime.bindingCalled", params);
}

}  // namespace quorvane
