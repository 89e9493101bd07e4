// The Input domain: presses, moves, wheel turns, keys and touches as the input synthesis makes
// them, text typed into the focused field, and the page's drags for clients that intercept them.
#include <deque>

#include "automation/CDPInput.h"
#include "automation/CDPServer.h"
#include "scripts/automation/DragData.js.h"
#include "scripts/automation/DragEvents.js.h"
#include "scripts/automation/InputSeen.js.h"
#include "automation/Params.h"
#include "app/AppContext.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::inputDomain() {
    static const Domain<Handler> methods = {
        {"Input.dispatchMouseEvent", &CDPServer::dispatchMouseEvent},
        {"Input.dispatchKeyEvent", &CDPServer::dispatchKeyEvent},
        {"Input.dispatchTouchEvent", &CDPServer::dispatchTouchEvent},
        {"Input.insertText", &CDPServer::insertText},
        {"Input.setInterceptDrags", &CDPServer::setInterceptDrags},
        {"Input.dispatchDragEvent", &CDPServer::dispatchDragEvent},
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

// A move during the page's drag is given again until the page has seen it over its point:
// the engine enters a new target on one move and goes over it on the next.
constexpr int kDragMoves = 6;

void CDPServer::dispatchMouseEvent(WS& ws, int64_t id, const Json& params) {
    if (!app_.web()) return Input::mouse(app_, params);
    if (mouseTouches_ && stringParam(params, "type") != "mouseWheel") return mouseAsTouch(ws, id, params);
    const char* seen = domEventOf(params);
    if (!seen) {
        Input::mouse(app_, params);
        return replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
    }
    replyLater(ws, id, [this, params, seen](const std::function<void(Json)>& done) {
        runInTurn([this, params, seen, done](const std::function<void()>& next) {
            auto finish = [done, next] {
                done(Json::object());
                next();
            };
            giveUntilSeen(params, seen, kDragMoves, finish);
        });
    });
}

void CDPServer::giveUntilSeen(const Json& params, const char* seen, int tries, const std::function<void()>& finish) {
    static int64_t nextWatch = 0;
    if (!app_.web()) return finish();
    int64_t watch = ++nextWatch;
    std::string arm = "return (" + std::string(scripts::automation::InputSeen) + ")(n, type, x, y);";
    Json args = {{"n", watch}, {"type", seen}, {"x", numberParam(params, "x").value_or(0)}, {"y", numberParam(params, "y").value_or(0)}};
    app_.web()->callAsyncInWorld(kInputWorld, arm, args, [this, params, seen, tries, watch, finish](const ScriptResult&) {
        if (!app_.web()) return finish();
        Input::mouse(app_, params);
        const std::string wait =
            "const w = globalThis.__inputSeen; const p = w && w.get(n); if (w) w.delete(n); return p ? await p : false;";
        app_.web()->callAsyncInWorld(kInputWorld, wait, {{"n", watch}}, [this, params, seen, tries, finish](const ScriptResult& r) {
            bool dragging = r.value && r.value->is_string() && *r.value == "dragging";
            if (dragging && tries > 1) return giveUntilSeen(params, seen, tries - 1, finish);
            finish();
        });
    });
}

void CDPServer::dispatchKeyEvent(WS& ws, int64_t id, const Json& params) {
    Input::key(app_, params);
    if (!app_.web()) return;
    replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
}

void CDPServer::dispatchTouchEvent(WS& ws, int64_t id, const Json& params) {
    if (auto error = Input::touch(app_, touches_, params)) return fail(ws, id, *error);
    replyLater(ws, id, [this](std::function<void(Json)> done) { afterThePageSawIt(app_, std::move(done)); });
}

// --- the mouse as a finger ---------------------------------------------------------------------
//
// A client that has the mouse emit touches gets its left button as a finger: a press puts it
// down, moves while it is down move it, the release lifts it, and the engine makes its clicks of
// taps. What else a mouse does has no touch to become and is dropped, as in Chromium; the wheel
// still scrolls.

namespace {

constexpr long long kMouseFinger = 1LL << 32;  // no client's touch id: theirs are 32-bit

}  // namespace

void CDPServer::emitTouchesForMouse(WS& ws, int64_t id, const Json& params) {
    auto enabled = params.find("enabled");
    if (enabled == params.end() || !enabled->is_boolean())
        return fail(ws, id, "Invalid parameters: enabled: boolean value expected");
    auto configuration = params.find("configuration");
    if (configuration != params.end() && *configuration != "mobile" && *configuration != "desktop")
        return fail(ws, id, "Invalid parameters: configuration: \"mobile\" or \"desktop\" expected");
    mouseTouches_ = enabled->get<bool>() ? &ws : nullptr;
    if (!mouseTouches_) liftMouseFinger();
    reply(ws, id, Json::object());
}

void CDPServer::liftMouseFinger() {
    auto finger = touches_.down.find(kMouseFinger);
    if (finger == touches_.down.end()) return;
    Input::TouchPoint at{kMouseFinger, finger->second.x, finger->second.y};
    Input::touchPoints(app_, touches_, "touchEnd", {{kMouseFinger, at}}, 0);
}

// A client that goes takes its mouse's finger with it, and the last one every finger left down:
// the next client starts on a screen nobody touches.
void CDPServer::releaseTouches(const WS& gone) {
    if (mouseTouches_ == &gone) {
        mouseTouches_ = nullptr;
        liftMouseFinger();
    }
    if (sockets.empty() && !touches_.down.empty()) Input::touchPoints(app_, touches_, "touchCancel", {}, 0);
}

void CDPServer::mouseAsTouch(WS& ws, int64_t id, const Json& params) {
    std::string type = stringParam(params, "type");
    bool left = stringParam(params, "button") == "left", down = touches_.down.count(kMouseFinger) > 0;
    const char* touch = nullptr;
    if (type == "mousePressed" && left && !down) touch = "touchStart";
    else if (type == "mouseMoved" && down) touch = "touchMove";
    else if (type == "mouseReleased" && left && down) touch = "touchEnd";
    if (touch) {
        Input::TouchPoint at{kMouseFinger, numberParam(params, "x").value_or(0), numberParam(params, "y").value_or(0)};
        if (auto error = Input::touchPoints(app_, touches_, touch, {{kMouseFinger, at}}, Input::modifierFlags(params)))
            return fail(ws, id, *error);
    }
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

// --- drags --------------------------------------------------------------------------------------
//
// A client that intercepts drags gets the page's drag as data when it starts; the desktop's drag
// is cancelled then, and the client's drag events come to the page with that data (or any other).

void CDPServer::setInterceptDrags(WS& ws, int64_t id, const Json& params) {
    auto enabled = params.find("enabled");
    if (enabled == params.end() || !enabled->is_boolean()) return fail(ws, id, "Invalid parameters: enabled: boolean value expected");
    std::string session = ws.sessionOf(id);
    std::erase_if(dragInterceptors_, [&](const auto& client) {
        auto other = client.first.lock();
        return !other || (other.get() == &ws && client.second == session);
    });
    if (!enabled->get<bool>()) return reply(ws, id, Json::object());
    dragInterceptors_.emplace_back(ws.weak_from_this(), session);
    WebView* web = app_.web();
    if (!web) return fail(ws, id, "the page is gone");
    std::string hook = "(" + std::string(scripts::automation::DragData) + ")();";
    if (!dragsWatched_) {
        dragsWatched_ = true;
        auto alive = lifetime_.guard();
        web->observeDrags([this, alive](bool began) {
            if (alive && began) dragBegan();
        });
        web->addUserScriptInWorld(kInputWorld, hook);
    }
    // Answered once the current document keeps its drags' data.
    replyLater(ws, id, [web, hook](const std::function<void(Json)>& done) {
        web->evaluateInWorld(kInputWorld, hook, [done](const ScriptResult&) { done(Json::object()); });
    });
}

void CDPServer::dragBegan() {
    std::erase_if(dragInterceptors_, [](const auto& client) { return client.first.expired(); });
    WebView* web = app_.web();
    if (dragInterceptors_.empty() || !web) return;
    web->cancelDrag();
    auto alive = lifetime_.guard();
    web->callAsyncInWorld(kInputWorld, "const d = globalThis.__dragData; return d ? d.take() : null;", Json::object(),
                          [this, alive](const ScriptResult& taken) {
        if (!alive) return;
        Json data = taken.value && taken.value->is_object() ? *taken.value
                                                             : Json{{"items", Json::array()}, {"dragOperationsMask", 19}};
        for (const auto& [client, session] : dragInterceptors_) {
            auto ws = client.lock();
            if (!ws) continue;
            Json message = {{"method", "Input.dragIntercepted"}, {"params", {{"data", data}}}};
            if (!session.empty()) message["sessionId"] = session;
            ws->sendJson(message);
        }
    });
}

namespace {

// The error in a drag event's data, if any.
std::optional<std::string> dragDataError(const Json& params) {
    auto data = params.find("data");
    if (data == params.end() || !data->is_object()) return "Invalid parameters: data: object expected";
    auto items = data->find("items");
    if (items == data->end() || !items->is_array()) return "Invalid parameters: data.items: array expected";
    for (const auto& item : *items)
        if (!item.is_object() || !item.contains("mimeType") || !item["mimeType"].is_string() || !item.contains("data") ||
            !item["data"].is_string())
            return "Invalid parameters: data.items: objects with the strings mimeType and data expected";
    return std::nullopt;
}

}  // namespace

void CDPServer::dispatchDragEvent(WS& ws, int64_t id, const Json& params) {
    static const std::set<std::string> types = {"dragEnter", "dragOver", "drop", "dragCancel"};
    std::string type = stringParam(params, "type");
    if (!types.count(type)) return fail(ws, id, "Invalid parameters: type: dragEnter, dragOver, drop or dragCancel expected");
    auto x = numberParam(params, "x"), y = numberParam(params, "y");
    if (!x || !y) return fail(ws, id, "Invalid parameters: x and y: numbers expected");
    if (auto error = dragDataError(params)) return fail(ws, id, *error);
    WebView* web = app_.web();
    if (!web) return fail(ws, id, "the page is gone");
    Json args = {{"type", type}, {"x", *x}, {"y", *y}, {"data", params["data"]}, {"m", Input::modifierFlags(params)}};
    std::string body = "return (" + std::string(scripts::automation::DragEvents) + ")(type, x, y, data, m);";
    auto done = answerLater(ws, id);
    web->callAsyncInWorld(kInputWorld, body, args, [done](const ScriptResult& r) {
        if (r.failed()) return done(std::nullopt, *r.error);
        done(Json::object(), "");
    });
}

}  // namespace quorvane
