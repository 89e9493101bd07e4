// The Emulation domain: the window's size and device scale, the snapshot background; in a
// session, touch, media, and what the page answers of the screen's orientation and the user
// agent's metadata.
#include "automation/CDPInput.h"
#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"
#include "automation/DeviceEmulation.h"
#include "automation/Params.h"
#include "scripts/automation/TouchEmulation.js.h"
#include "app/AppContext.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::emulationDomain() {
    static const Domain<Handler> methods = {
        {"Emulation.setDeviceMetricsOverride", &CDPServer::setDeviceMetrics},
        {"Emulation.clearDeviceMetricsOverride", &CDPServer::clearDeviceMetrics},
        {"Emulation.setDefaultBackgroundColorOverride", &CDPServer::setBackgroundColor},
        {"Emulation.setFocusEmulationEnabled", &CDPServer::nothing},
        {"Emulation.setEmitTouchEventsForMouse", &CDPServer::emitTouchesForMouse},
    };
    return methods;
}

// Playwright sends its media defaults on connect and counts a refusal as a failed page, whose
// exposed functions then never answer.
const Domain<CDPSessions::Handler>& CDPSessions::emulationDomain() {
    static const Domain<Handler> methods = {
        {"Emulation.setTouchEmulationEnabled", &CDPSessions::touchEmulation},
        {"Emulation.setDeviceMetricsOverride", &CDPSessions::deviceMetrics},
        {"Emulation.clearDeviceMetricsOverride", &CDPSessions::clearDeviceMetrics},
        {"Emulation.setEmulatedMedia", &CDPSessions::emulatedMedia},
        {"Emulation.setUserAgentOverride", &CDPSessions::userAgentOverride},
        {"Network.setUserAgentOverride", &CDPSessions::userAgentOverride},
        {"Emulation.setScriptExecutionDisabled", &CDPSessions::scriptExecutionDisabled},
    };
    return methods;
}

// The page socket's clients get the window resized and a scale only when it is above 0; the view
// keeps both when they clear.
void CDPServer::setDeviceMetrics(WS& ws, int64_t id, const Json& params) {
    double width = numberParam(params, "width").value_or(1400), height = numberParam(params, "height").value_or(900);
    double scale = numberParam(params, "deviceScaleFactor").value_or(0);
    emulateViewport(ws, id, {static_cast<int>(width), static_cast<int>(height)},
                    scale > 0 ? std::optional<double>(scale) : std::nullopt, false);
}

void CDPServer::clearDeviceMetrics(WS& ws, int64_t id, const Json&) {
    Input::emulatedScale = 1;
    reply(ws, id, Json::object());
}

void CDPServer::emulateViewport(WS& ws, int64_t id, std::pair<int, int> size, std::optional<double> scale, bool remember,
                                const std::function<void()>& accepted) {
    WebView* web = app_.web();
    if (!web) return reply(ws, id, Json::object());
    if (scale && !web->setDeviceScale(*scale))
        return fail(ws, id, "deviceScaleFactor " + Json(*scale).dump() +
                                " cannot be emulated: the view renders at whole device scales only");
    if (accepted) accepted();
    if (scale) Input::emulatedScale = *scale > 0 ? *scale : 1;
    if (remember && !viewBeforeMetrics_) viewBeforeMetrics_ = web->size();
    if (app_.window()) app_.window()->setContentSize(size.first, size.second);
    answerWhenSized(ws, id, size);
}

void CDPServer::restoreViewport(WS& ws, int64_t id) {
    Input::emulatedScale = 1;
    WebView* web = app_.web();
    if (!web || !viewBeforeMetrics_) return reply(ws, id, Json::object());
    auto before = *viewBeforeMetrics_;
    viewBeforeMetrics_.reset();
    web->setDeviceScale(0);
    if (app_.window()) app_.window()->setContentSize(before.first, before.second);
    answerWhenSized(ws, id, before);
}

// Sessions follow Chromium: sizes and scales out of range are refused, 0 keeps the current width
// or height (or gives the display's own scale), and clearing gives back the view from before.
void CDPSessions::deviceMetrics(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    constexpr double kMaxSize = 10000000;
    double width = numberParam(params, "width").value_or(0), height = numberParam(params, "height").value_or(0);
    if (width < 0 || height < 0 || width > kMaxSize || height > kMaxSize)
        return fail(ws, id, sid, "Width and height values must be positive, not greater than 10000000");
    double scale = numberParam(params, "deviceScaleFactor").value_or(0);
    if (scale < 0) return fail(ws, id, sid, "deviceScaleFactor must be non-negative");
    std::string error;
    auto orientation = emulation::orientationOf(params, error);
    if (!orientation) return fail(ws, id, sid, error);
    WebView* web = server_.webView();
    if (!web) return reply(ws, id, sid, Json::object());
    auto now = web->size();
    std::pair<int, int> size = {width > 0 ? static_cast<int>(width) : now.first,
                                height > 0 ? static_cast<int>(height) : now.second};
    auto alive = lifetime_.guard();
    server_.emulateViewport(ws, ws.relay(id, sid), size, scale, true, [this, alive, orientation] {
        if (alive) emulateOrientation(*orientation);
    });
}

void CDPSessions::clearDeviceMetrics(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    emulateOrientation(nullptr);
    server_.restoreViewport(ws, ws.relay(id, sid));
}

// The desktop resizes a window asynchronously: the answer waits until the web view has the size
// asked for, so what the client does next sees it.
void CDPServer::answerWhenSized(WS& ws, int64_t id, std::pair<int, int> wanted) {
    double deadline = app_.now() + kResizeLimit;
    auto answer = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakAnswer = answer;
    std::weak_ptr<WS> weak = ws.weak_from_this();
    auto alive = lifetime_.guard();
    *answer = [this, weak, alive, id, wanted, deadline, weakAnswer] {
        if (!alive) return;
        auto self = weakAnswer.lock();
        bool sized = !app_.web() || app_.web()->size() == wanted;
        if (!sized && app_.now() < deadline && self) {
            app_.platform().dispatch.after(0.01, [self] { (*self)(); });
            return;
        }
        app_.platform().dispatch.after(kMetricsSettle, [this, weak, alive, id] {
            if (!alive) return;
            if (auto client = weak.lock()) reply(*client, id, Json::object());
        });
    };
    // The poll holds the only owner from here on.
    app_.platform().dispatch.async([answer] { (*answer)(); });
}

// Clients ask for a clear background to take screenshots without the page's white.
void CDPServer::setBackgroundColor(WS& ws, int64_t id, const Json& params) {
    std::optional<Color> color;
    auto rgba = params.find("color");
    if (rgba != params.end() && rgba->is_object()) {
        auto part = [&](const char* key, double fallback) {
            auto it = rgba->find(key);
            return it != rgba->end() && it->is_number() ? it->get<double>() : fallback;
        };
        color = Color{part("r", 0) / 255.0, part("g", 0) / 255.0, part("b", 0) / 255.0, part("a", 1)};
    }
    snapshotGround_ = color;
    if (app_.web()) app_.web()->setSnapshotBackground(color);
    reply(ws, id, Json::object());
}

// The page's color scheme is the view's own look; what the engine cannot emulate (the print
// media type, motion, contrast, forced colors) is refused unless it asks for the default.
void CDPSessions::emulatedMedia(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string media = stringParam(params, "media");
    if (!media.empty() && media != "screen")
        return fail(ws, id, sid, "Emulating the media type \"" + media + "\" is not available in this application");
    std::optional<std::optional<std::string>> scheme;
    auto features = params.find("features");
    if (features != params.end() && features->is_array()) {
        for (const auto& feature : *features) {
            std::string name = stringParam(feature, "name"), value = stringParam(feature, "value");
            if (name == "prefers-color-scheme") {
                if (!value.empty() && value != "light" && value != "dark" && value != "no-preference")
                    return fail(ws, id, sid, "Invalid value \"" + value + "\" for prefers-color-scheme");
                scheme = value == "light" || value == "dark" ? std::optional<std::string>(value) : std::nullopt;
                continue;
            }
            bool isDefault = value.empty() || value == "no-preference" || value == "none";
            if (!isDefault) return fail(ws, id, sid, "Emulating " + name + " is not available in this application");
        }
    }
    WebView* web = server_.webView();
    if (web && scheme) web->setAppearance(*scheme);
    reply(ws, id, sid, Json::object());
}

// The engine takes the user agent itself; its metadata and platform are answered in the page.
void CDPSessions::userAgentOverride(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string error;
    auto data = emulation::agentDataOf(params, error);
    if (!data) return fail(ws, id, sid, error);
    WebView* web = server_.webView();
    if (!web) return reply(ws, id, sid, Json::object());
    web->setUserAgent(stringParam(params, "userAgent"));
    std::string platform = stringParam(params, "platform");
    std::string start = data->is_null() && platform.empty() ? "" : emulation::agentScript(*data, platform);
    Done done = later(ws, id, sid);
    emulateInPage(agentStart_, start, emulation::agentScript(*data, platform), [done] { done(Json::object(), ""); });
}

void CDPSessions::emulateOrientation(const Json& orientation) {
    std::string start = orientation.is_null() ? "" : emulation::orientationScript(orientation, false);
    emulateInPage(orientationStart_, start, emulation::orientationScript(orientation, true), [] {});
}

void CDPSessions::emulateInPage(std::string& installed, const std::string& start, const std::string& now,
                                std::function<void()> done) {
    WebView* web = server_.webView();
    if (!web) return done();
    if (start != installed) {
        if (!installed.empty()) web->removeUserScriptInWorld("", installed);
        if (!start.empty()) web->addUserScriptInWorld("", start);
        installed = start;
        // The clients' scripts for new documents see the emulated device, as in a browser: they
        // go after it again.
        for (const auto& [identifier, script] : scripts_) {
            web->removeUserScriptInWorld(script.first, script.second);
            web->addUserScriptInWorld(script.first, script.second);
        }
        frameStartScripts();
    }
    for (const auto& f : children_) web->evaluateInFrame(f.id, "", now, false, [](const ScriptResult&) {});
    web->evaluate(now, [done = std::move(done)](const ScriptResult&) { done(); });
}

void CDPSessions::scriptExecutionDisabled(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    if (WebView* web = server_.webView()) web->setPageScriptsEnabled(!boolParam(params, "value"));
    reply(ws, id, sid, Json::object());
}

std::string touchEmulationScript(std::optional<int> points, bool handlers) {
    return "(" + std::string(scripts::automation::TouchEmulation) + ")(" + (points ? std::to_string(*points) : "null") +
           ", " + (handlers ? "true" : "false") + ");";
}

// The engine has touch events but tells pages of no touch screen: the page world of every
// document is told of one, as Chromium tells it. The handler properties come with the next
// document; the touch points change at once.
void CDPSessions::touchEmulation(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto enabled = params.find("enabled");
    if (enabled == params.end() || !enabled->is_boolean())
        return fail(ws, id, sid, "Invalid parameters: enabled: boolean value expected");
    int points = 1;
    if (auto given = params.find("maxTouchPoints"); given != params.end()) {
        if (!given->is_number_integer()) return fail(ws, id, sid, "Invalid parameters: maxTouchPoints: integer value expected");
        if (given->get<long long>() < 1 || given->get<long long>() > 16)
            return fail(ws, id, sid, "Touch points must be between 1 and 16");
        points = given->get<int>();
    }
    if (!server_.webView()) return fail(ws, id, sid, "the page is gone");
    std::optional<int> wanted = enabled->get<bool>() ? std::optional<int>(points) : std::nullopt;
    emulateInPage(touchStart_, wanted ? touchEmulationScript(wanted, true) : "", touchEmulationScript(wanted, false), [] {});
    reply(ws, id, sid, Json::object());
}

}  // namespace quorvane
