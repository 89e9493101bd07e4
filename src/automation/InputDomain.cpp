// The Input domain: presses, moves, wheel turns and keys as the input synthesis makes them, and
// text typed into the focused field.
#include <deque>

#include "automation/CDPInput.h"
#include "automation/CDPServer.h"
#include "scripts/automation/InputSeen.js.h"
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
void afterThePageSawIt(AppContext& app, const std::function<void(Json)>& done) {
    app.web()->callAsync("return 0", Json::object(), [done](const ScriptResult&) { done(Json::object()); });
}

// The watches live in a world of their own, out of the page's reach.
constexpr const char* kInputWorld = "quorvane-input";

// The DOM event a mouse command's native event becomes, if any.
const char* domEventOf(const Json& params) {
    auto type = params.find("type");
    if (type == params.end() || !type->is_string()) return nullptr;
    if (*type == "mousePressed") return "mousedown";
    if (*type == "mouseReleased") return "mouseup";
    if (*type == "mouseMoved") return "mousemove";
    return nullptr;
}

// Mouse commands run one after another, each once the page has seen the one before: clients
// send a click's presses and releases without waiting, and a watch armed for a later release
// must not take an earlier one for its own.
void runInTurn(std::function<void(std::function<void()>)> job) {
    static std::deque<std::function<void(std::function<void()>)>> waiting;
    static bool busy = false;
    waiting.push_back(std::move(job));
    if (busy) return;
    busy = true;
    static std::function<void()> next = [] {
        if (waiting.empty()) {
            busy = false;
            return;
        }
        auto job = std::move(waiting.front());
        waiting.pop_front();
        job(next);
    };
    next();
}

}  // namespace

void CDPServer::dispatchMouseEvent(WS& ws, int64_t id, const Json& params) {
    if (!app_.web()) return Input::mouse(app_, params);
    const char* seen = domEventOf(params);
    if (!seen) {
        Input::mouse(app_, params);
        return replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
    }
    static int64_t nextWatch = 0;
    replyLater(ws, id, [this, params, seen](const std::function<void(Json)>& done) {
        runInTurn([this, params, seen, done](const std::function<void()>& next) {
            auto finish = [done, next] {
                done(Json::object());
                next();
            };
            if (!app_.web()) return finish();
            int64_t watch = ++nextWatch;
            std::string arm = "return (" + std::string(scripts::automation::InputSeen) + ")(n, type, x, y);";
            Json args = {{"n", watch}, {"type", seen}, {"x", numberParam(params, "x").value_or(0)}, {"y", numberParam(params, "y").value_or(0)}};
            app_.web()->callAsyncInWorld(kInputWorld, arm, args, [this, params, watch, finish](const ScriptResult&) {
                if (!app_.web()) return finish();
                Input::mouse(app_, params);
                const std::string wait =
                    "const w = globalThis.__inputSeen; const p = w && w.get(n); if (w) w.delete(n); return p ? await p : false;";
                app_.web()->callAsyncInWorld(kInputWorld, wait, {{"n", watch}}, [finish](const ScriptResult&) { finish(); });
            });
        });
    });
}

void CDPServer::dispatchKeyEvent(WS& ws, int64_t id, const Json& params) {
    Input::key(app_, params);
    if (!app_.web()) return;
    replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
}

void CDPServer::insertText(WS& ws, int64_t id, const Json& params) {
    std::string expression = "document.execCommand('insertText', false, " + jsString(stringParam(params, "text")) + ")";
    std::string text = stringParam(params, "text");
    replyLater(ws, id, [this, expression, text](const std::function<void(Json)>& done) {
        evaluate(expression, false, true, [this, done, text](const Json& answer) {
            // Nothing took it in the main frame's document: the focus may be in a child frame's.
            WebView* web = app_.web();
            bool taken = answer.contains("result") && answer["result"].value("value", Json()) == Json(true);
            if (taken || !web || !web->modelsFrames()) return done(Json::object());
            web->insertTextInFocusedFrame(text, [done](const ScriptResult&) { done(Json::object()); });
        });
    });
}

}  // namespace quorvane
