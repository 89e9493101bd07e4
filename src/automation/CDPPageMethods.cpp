// The automation methods that reach beyond evaluation: window size and device scale, the
// screenshot, the small DOM model that fills file inputs, and text insertion.
#include <sys/stat.h>

#include <glib.h>

#include "automation/Base64Text.h"
#include "automation/CDPInput.h"
#include "automation/CDPServer.h"
#include "platform/Files.h"
#include "app/AppContext.h"
#include "scripts/automation/FileInput.js.h"

namespace quorvane {

namespace {

// The type is tested before the value is read, so a string such as "800" gives the fallback
// instead of an exception.
double numberParam(const Json& params, const char* key, double fallback) {
    auto it = params.find(key);
    return it != params.end() && it->is_number() ? it->get<double>() : fallback;
}

// The hex escape ends at the P, which is not a hex digit; a letter from A to F in that place would
// be read as part of the escape.
const char kPNGSignature[] = "\x89PNG\r\n\x1a\n";

// The whole file in standard Base64; empty when it is not a regular file that can be read.
std::string fileBase64(const std::string& path) {
    auto contents = readWholeFile(path);
    if (!contents) return "";
    return base64(*contents);
}

// GLib returns a newly allocated string, which is copied and then freed here. "/tmp/a.txt" gives
// "a.txt".
std::string baseName(const std::string& path) {
    gchar* name = g_path_get_basename(path.c_str());
    std::string out = name;
    g_free(name);
    return out;
}

}  // namespace

// True means that the command was taken, even if it failed or its reply comes later; handle() then
// stops looking. Names unknown here go to printMethod(), whose false lets handle() try the cookie
// methods.
bool CDPServer::pageMethod(WS& ws, int64_t id, const std::string& method, const Json& params) {
    if (method == "Emulation.setDeviceMetricsOverride") {
        setDeviceMetrics(ws, id, params);
    } else if (method == "Emulation.setDefaultBackgroundColorOverride") {
        // Clients ask for a clear background to take screenshots without the page's white.
        std::optional<Color> color;
        auto rgba = params.find("color");
        if (rgba != params.end() && rgba->is_object()) {
            auto part = [&](const char* key, double fallback) {
                auto it = rgba->find(key);
                return it != rgba->end() && it->is_number() ? it->get<double>() : fallback;
            };
            // Red, green and blue arrive as 0 to 255 and are scaled to 0 to 1, so 51 becomes 0.2.
            // Alpha is already a fraction and defaults to 1, which is opaque.
            color = Color{part("r", 0) / 255.0, part("g", 0) / 255.0, part("b", 0) / 255.0, part("a", 1)};
        }
        // A command without a color object passes an empty optional on, not a default colour.
        if (app_.web()) app_.web()->setSnapshotBackground(color);
        reply(ws, id, Json::object());
    } else if (method == "Emulation.clearDeviceMetricsOverride") {
        Input::emulatedScale = 1;
        reply(ws, id, Json::object());
    } else if (method == "Page.captureScreenshot") {
        // The comma operator sends the failure and still returns true; false would make handle()
        // send a second answer.
        if (!app_.web()) return fail(ws, id, "snapshot failed"), true;
        std::weak_ptr<WS> weak = ws.weak_from_this();
        std::weak_ptr<bool> alive = alive_;
        app_.web()->snapshotPNG([this, weak, alive, id](std::optional<std::string> png) {
            auto client = weak.lock();
            if (!alive.lock() || !client) return;
            // compare() copes with data shorter than eight bytes, which simply counts as unequal.
            if (!png || png->compare(0, 8, kPNGSignature, 8) != 0) return fail(*client, id, "snapshot failed");
            reply(*client, id, {{"data", base64(*png)}});
        });
    } else if (method == "Input.insertText") {
        auto text = params.find("text");
        std::string expression = "document.execCommand('insertText', false, " +
                                 jsString(text != params.end() && text->is_string() ? text->get<std::string>() : "") +
                                 ")";
        replyLater(ws, id, [this, expression](std::function<void(Json)> done) {
            // The script's result is dropped, so the client gets an empty object whatever
            // execCommand returned.
            evaluate(expression, false, true, [done](Json) { done(Json::object()); });
        });
    } else if (method == "DOM.getDocument") {
        // The document is always node 1, so the ids from DOM.querySelector start at 2.
        reply(ws, id, {{"root", {{"nodeId", 1}, {"backendNodeId", 1}, {"nodeName", "#document"}}}});
    } else if (method == "DOM.querySelector") {
        auto selector = params.find("selector");
        // The selector is only stored, not looked up in the page. Its id is its index plus 2: the
        // first one makes the size 1 and gets id 2, and setFileInputFiles() subtracts the 2 again.
        nodes.push_back(selector != params.end() && selector->is_string() ? selector->get<std::string>() : "");
        reply(ws, id, {{"nodeId", static_cast<int64_t>(nodes.size()) + 1}});
    } else if (method == "DOM.setFileInputFiles") {
        setFileInputFiles(ws, id, params);
    } else {
        return printMethod(ws, id, method, params);
    }
    return true;
}

void CDPServer::setDeviceMetrics(WS& ws, int64_t id, const Json& params) {
    double width = numberParam(params, "width", 1400), height = numberParam(params, "height", 900);
    if (app_.window()) app_.window()->setContentSize(width, height);
    double scale = numberParam(params, "deviceScaleFactor", 0);
    // A missing or zero factor leaves the current scale as it is.
    if (scale > 0) {
        Input::emulatedScale = scale;
        if (app_.web()) app_.web()->setDeviceScale(scale);
    }
    // The desktop resizes a window asynchronously: the answer waits until the web view has the
    // size asked for, so what the client does next sees it.
    std::pair<int, int> wanted = {static_cast<int>(width), static_cast<int>(height)};
    // Past this time the command is answered even if the window never reached the size, for
    // instance because the desktop refused it.
    double deadline = app_.now() + kResizeLimit;
    auto answer = std::make_shared<std::function<void()>>();
    // The function refers to itself through a weak pointer; a shared one would form a cycle and
    // never be freed.
    std::weak_ptr<std::function<void()>> weakAnswer = answer;
    std::weak_ptr<WS> weak = ws.weak_from_this();
    std::weak_ptr<bool> alive = alive_;
    *answer = [this, weak, alive, id, wanted, deadline, weakAnswer] {
        if (!alive.lock()) return;
        // The strong reference goes into the next timer, which keeps the function alive between
        // polls. Once no further poll is scheduled, the last owner disappears and the function
        // with it.
        auto self = weakAnswer.lock();
        bool sized = !app_.web() || app_.web()->size() == wanted;
        if (!sized && app_.now() < deadline && self) {
            app_.platform().dispatch.after(0.01, [self] { (*self)(); });
            return;
        }
        // Both endings come through here, the size reached and the time run out, and each waits a
        // little longer before the reply.
        app_.platform().dispatch.after(kMetricsSettle, [this, weak, alive, id] {
            if (!alive.lock()) return;
            if (auto client = weak.lock()) reply(*client, id, Json::object());
        });
    };
    // The poll holds the only owner from here on.
    app_.platform().dispatch.async([answer] { (*answer)(); });
}

void CDPServer::setFileInputFiles(WS& ws, int64_t id, const Json& params) {
    auto node = params.find("nodeId");
    int64_t nodeId = node != params.end() && node->is_number_integer() ? node->get<int64_t>() : 0;
    // Undoes the numbering of DOM.querySelector. A missing id counts as 0 and gives -2, the
    // document's id 1 gives -1, and both are refused.
    int64_t index = nodeId - 2;
    if (index < 0 || index >= static_cast<int64_t>(nodes.size())) return fail(ws, id, "no node");
    auto files = params.find("files");
    if (files == params.end() || !files->is_array()) return fail(ws, id, "no node");
    // All paths are checked before the first file is read, so a malformed list is refused as a
    // whole.
    for (const auto& path : *files)
        if (!path.is_string()) return fail(ws, id, "no node");
    Json list = Json::array();
    for (const auto& path : *files) {
        const auto& p = path.get_ref<const std::string&>();
        // Each entry is a pair of content and bare file name, the form in which the page script
        // receives it.
        list.push_back(Json::array({fileBase64(p), baseName(p)}));
    }
    if (!app_.web()) return;
    // Copied because later queries may grow `nodes` and move its strings.
    std::string selector = nodes[static_cast<size_t>(index)];
    replyLater(ws, id, [this, selector, list](std::function<void(Json)> done) {
        // The script's promise is awaited, so the reply follows its completion.
        app_.web()->callAsync("return await (" + std::string(scripts::automation::FileInput) + ")(sel, list);", {{"sel", selector}, {"list", list}},
                            [done](ScriptResult) { done(Json::object()); });
    });
}

}  // namespace quorvane
