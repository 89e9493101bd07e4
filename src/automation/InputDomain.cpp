// The Input domain: presses, moves, wheel turns and keys as the input synthesis makes them, and
// text typed into the focused field.
#include "automation/CDPInput.h"
#include "automation/CDPServer.h"
#include "automation/Params.h"
#include "app/AppContext.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::inputDomain() {
    static const Domain<Handler> methods = {
        {"Input.dispatchMouseEvent", &CDPServer::dispatchMouseEvent},
        {"Input.dispatchKeyEvent", &CDPServer::dispatchKeyEvent},
        {"Input.insertText", &CDPServer::insertText},
    };
    return methods;
}

namespace {

// Answered from a page call issued after the input was handed over, so the page has seen it.
void afterThePageSawIt(AppContext& app, std::function<void(Json)> done) {
    app.web()->callAsync("return 0", Json::object(), [done](ScriptResult) { done(Json::object()); });
}

}  // namespace

void CDPServer::dispatchMouseEvent(WS& ws, int64_t id, const Json& params) {
    Input::mouse(app_, params);
    if (!app_.web()) return;
    replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
}

void CDPServer::dispatchKeyEvent(WS& ws, int64_t id, const Json& params) {
    Input::key(app_, params);
    if (!app_.web()) return;
    replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
}

void CDPServer::insertText(WS& ws, int64_t id, const Json& params) {
    std::string expression = "document.execCommand('insertText', false, " + jsString(stringParam(params, "text")) + ")";
    replyLater(ws, id, [this, expression](std::function<void(Json)> done) {
        evaluate(expression, false, true, [done](Json) { done(Json::object()); });
    });
}

}  // namespace quorvane
