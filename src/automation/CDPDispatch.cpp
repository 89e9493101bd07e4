// How the page socket's commands reach their handlers, how they are answered, and events.
#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"

namespace quorvane {

namespace {

// "Page.enable" gives "Page". A name without a dot comes back whole, because the npos from find
// makes substr take the rest.
std::string domainOf(const std::string& method) { return method.substr(0, method.find('.')); }

}  // namespace

void CDPServer::reply(WS& ws, int64_t id, Json result) { ws.sendJson({{"id", id}, {"result", std::move(result)}}); }

// Failures sent through here share one code whatever went wrong, so the message is what tells a
// client the reason.
void CDPServer::fail(WS& ws, int64_t id, const std::string& message) {
    ws.sendJson({{"id", id}, {"error", {{"code", -32601}, {"message", message}}}});
}

// Replies once `work` hands over its result, if the client and the server are still there.
void CDPServer::replyLater(WS& ws, int64_t id, const std::function<void(std::function<void(Json)>)>& work) {
    // The weak pointer keeps a waiting answer from holding a closed connection in memory; once the
    // client is gone, lock gives null and the result is dropped.
    std::weak_ptr<WS> weak = ws.weak_from_this();
    work(lifetime_.bind([this, weak, id](Json result) {
        if (auto client = weak.lock()) reply(*client, id, std::move(result));
    }));
}

// The callback takes a result or an error text. A result that is present wins and the text is
// ignored; std::nullopt sends the text as the failure.
std::function<void(std::optional<Json>, const std::string&)> CDPServer::answerLater(WS& ws, int64_t id) {
    std::weak_ptr<WS> weak = ws.weak_from_this();
    return lifetime_.bind([this, weak, id](std::optional<Json> result, const std::string& error) {
        auto client = weak.lock();
        if (!client) return;
        if (result) reply(*client, id, std::move(*result));
        else fail(*client, id, error);
    });
}

// Merged from the domains' lists on the first call and then kept. Dispatch and both name lists
// read this one index, so they agree on what exists.
const std::map<std::string, CDPServer::Handler>& CDPServer::table() {
    static const auto index = methodIndex<Handler>({&runtimeDomain(), &pageDomain(), &domDomain(), &inputDomain(),
                                                    &emulationDomain(), &networkDomain(), &browserDomain(),
                                                    &ioDomain(), &logDomain()});
    return index;
}

std::vector<std::string> CDPServer::socketMethods() {
    std::vector<std::string> names;
    for (const auto& [name, handler] : table()) names.push_back(name);
    return names;
}

// Found by comparing handler pointers: a method that answers an empty object through a handler of
// its own is not listed.
std::set<std::string> CDPServer::noEffectMethods() {
    std::set<std::string> names;
    for (const auto& [name, handler] : table())
        if (handler == &CDPServer::nothing) names.insert(name);
    return names;
}

// The order matters: a session id settles the route at once, then the sessions may claim the
// command by returning true, and only what is left reaches the socket's own table.
void CDPServer::route(WS& ws, const websocket::Command& command) {
    if (command.sessionId) return sessions_->handle(ws, command.id, *command.sessionId, command.method, command.params);
    if (sessions_->targetMethod(ws, command.id, command.method, command.params)) return;
    handle(ws, command.id, command.method, command.params);
}

void CDPServer::handle(WS& ws, int64_t id, const std::string& method, const Json& params) {
    auto it = table().find(method);
    // Only what the tables list is dispatched, so the protocol descriptor cannot promise more.
    if (it == table().end()) return fail(ws, id, "QuorvaneShell CDP: " + method + " not supported");
    // Noted before the handler runs. "Page.enable" adds "Page", and event() sends Page events only
    // to sockets holding that name.
    if (it->second == &CDPServer::enable) ws.enabled.insert(domainOf(method));
    (this->*(it->second))(ws, id, params);
}

void CDPServer::enable(WS& ws, int64_t id, const Json&) { reply(ws, id, Json::object()); }

void CDPServer::nothing(WS& ws, int64_t id, const Json&) { reply(ws, id, Json::object()); }

void CDPServer::event(const std::string& method, const Json& params) {
    std::string text;
    try {
        // dump throws on text that is not valid UTF-8. The event is then dropped for sessions and
        // sockets alike, since neither has been told yet.
        text = Json{{"method", method}, {"params", params}}.dump();
    } catch (const Json::exception&) {
        return;
    }
    if (sessions_) sessions_->pageEvent(method, params);
    std::string domain = domainOf(method);
    // The shared pointers are gathered before anything is sent, so the clients stay alive and the
    // sockets map may change during the sending loop.
    std::vector<std::shared_ptr<WS>> clients;
    for (auto& [key, ws] : sockets)
        if (ws->enabled.count(domain)) clients.push_back(ws);
    for (auto& ws : clients) ws->frame(websocket::text, text);
}

}  // namespace quorvane
