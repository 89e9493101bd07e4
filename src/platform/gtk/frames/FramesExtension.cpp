// The web process side of the automation server's frame model, loaded only where the server
// runs. It tells the app of every child frame (attached, navigated, its document's loads,
// detached) and runs the app's scripts in a child frame's worlds, which the app's own process
// cannot name. Only the app's process talks to it: its messages come over the engine's channel
// between the view and this page, which no page can reach, and nothing of it is put where the
// page's scripts could see it (listeners and the runtime's poster live in worlds of its own or
// in the runtime's closure).
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gtk/FrameMessages.h"

// The deprecated DOM calls are the engine's only way from a frame to its owner element.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using namespace quorvane::frames;

// Where the listeners of the frame model run: a world the page never sees.
WebKitScriptWorld* privateWorld() {
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("quorvane-frames");
    return world;
}

struct Known {
    WebKitWebPage* page = nullptr;
    WebKitFrame* frame = nullptr;  // weak: the engine owns it
    uint64_t parent = 0;
};
std::map<uint64_t, Known>& known() {
    static std::map<uint64_t, Known> frames;
    return frames;
}

// Worlds the app named, made once each; the empty name is the page's own.
WebKitScriptWorld* worldNamed(const std::string& name) {
    if (name.empty()) return webkit_script_world_get_default();
    static std::map<std::string, WebKitScriptWorld*> worlds;
    auto& world = worlds[name];
    if (!world) world = webkit_script_world_new_with_name(name.c_str());
    return world;
}

void tell(WebKitWebPage* page, const char* name, GVariant* params) {
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

WebKitFrame* frameById(WebKitWebPage* page, uint64_t id) {
    if (id == 0) return webkit_web_page_get_main_frame(page);
    auto it = known().find(id);
    return it == known().end() || it->second.page != page ? nullptr : it->second.frame;
}

uint64_t wireId(WebKitFrame* frame) { return webkit_frame_is_main_frame(frame) ? 0 : webkit_frame_get_id(frame); }

std::string exceptionText(JSCContext* context) {
    JSCException* exception = jsc_context_get_exception(context);
    if (!exception) return "";
    g_autofree gchar* report = jsc_exception_to_string(exception);
    std::string text = report ? report : "the script failed";
    jsc_context_clear_exception(context);
    return text;
}

// The frame's document, as the DOM calls know it.
WebKitDOMDocument* documentOf(WebKitFrame* frame) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, privateWorld());
    g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
    g_autoptr(JSCValue) document = jsc_value_object_get_property(global, "document");
    WebKitDOMNode* node = webkit_dom_node_for_js_value(document);
    return node && WEBKIT_DOM_IS_DOCUMENT(node) ? WEBKIT_DOM_DOCUMENT(node) : nullptr;
}

// The element that holds the frame in its parent's document; the engine keeps it.
WebKitDOMElement* ownerOf(WebKitFrame* frame) {
    WebKitDOMDocument* document = documentOf(frame);
    WebKitDOMDOMWindow* window = document ? webkit_dom_document_get_default_view(document) : nullptr;
    WebKitDOMElement* owner = window ? webkit_dom_dom_window_get_frame_element(window) : nullptr;
    if (window) g_object_unref(window);
    return owner;
}

// The known frame (or the main frame) whose document holds `node`; none when it is in none.
WebKitFrame* frameHolding(WebKitWebPage* page, WebKitDOMNode* node) {
    WebKitDOMDocument* document = webkit_dom_node_get_owner_document(node);
    if (!document) return nullptr;
    WebKitFrame* main = webkit_web_page_get_main_frame(page);
    if (documentOf(main) == document) return main;
    for (auto& [id, k] : known())
        if (k.page == page && k.frame && documentOf(k.frame) == document) return k.frame;
    return nullptr;
}

void frameGone(gpointer data, GObject*) {
    uint64_t id = GPOINTER_TO_SIZE(data);
    auto it = known().find(id);
    if (it == known().end()) return;
    WebKitWebPage* page = it->second.page;
    known().erase(it);
    tell(page, kDetached, g_variant_new("(t)", id));
}

void sayLoaded(uint64_t id, const char* name) {
    auto it = known().find(id);
    if (it != known().end()) tell(it->second.page, kLifecycle, g_variant_new("(ts)", id, name));
}
void domLoaded(gpointer data) { sayLoaded(GPOINTER_TO_SIZE(data), "DOMContentLoaded"); }
void windowLoaded(gpointer data) { sayLoaded(GPOINTER_TO_SIZE(data), "load"); }
// The child frame whose document is about to be asked for: a frame's beforeunload comes, in the
// same task, just before the request of its next document (its own frames' come after its own,
// and a main frame's navigation asks for no frame's document). Cleared once the task is over.
uint64_t leaving = 0;
void frameLeaving(gpointer data) {
    if (leaving) return;
    leaving = GPOINTER_TO_SIZE(data);
    g_idle_add([](gpointer) -> gboolean {
        leaving = 0;
        return G_SOURCE_REMOVE;
    }, nullptr);
}

// A frame's document request tells the app which frame it is for; the engine's reports of the
// load do not say.
gboolean requestSent(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
    if (!leaving || redirected) return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* destination = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
    if (g_strcmp0(destination, "iframe") != 0 && g_strcmp0(destination, "frame") != 0) return FALSE;
    auto it = known().find(leaving);
    const char* uri = webkit_uri_request_get_uri(request);
    if (it != known().end() && uri) tell(it->second.page, kNavigating, g_variant_new("(ts)", leaving, uri));
    leaving = 0;
    return FALSE;
}

// The main frame's: its data is the page, which outlives the document's world.
void mainDomLoaded(gpointer page) {
    tell(WEBKIT_WEB_PAGE(page), kLifecycle, g_variant_new("(ts)", uint64_t(0), "DOMContentLoaded"));
}
void mainWindowLoaded(gpointer page) { tell(WEBKIT_WEB_PAGE(page), kLifecycle, g_variant_new("(ts)", uint64_t(0), "load")); }

// Listens, from its own world, for the loads of the frame's new document.
void listen(WebKitFrame* frame, WebKitWebPage* page, uint64_t id) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, privateWorld());
    bool main = webkit_frame_is_main_frame(frame);
    gpointer data = main ? static_cast<gpointer>(page) : GSIZE_TO_POINTER(id);
    g_autoptr(JSCValue) dom = jsc_value_new_function(context, nullptr, G_CALLBACK(main ? mainDomLoaded : domLoaded), data,
                                                     nullptr, G_TYPE_NONE, 0);
    g_autoptr(JSCValue) load = jsc_value_new_function(context, nullptr, G_CALLBACK(main ? mainWindowLoaded : windowLoaded),
                                                      data, nullptr, G_TYPE_NONE, 0);
    g_autoptr(JSCValue) leave = main ? jsc_value_new_null(context)
                                     : jsc_value_new_function(context, nullptr, G_CALLBACK(frameLeaving), data, nullptr,
                                                              G_TYPE_NONE, 0);
    g_autoptr(JSCValue) setup = jsc_context_evaluate(
        context,
        "(function (dom, load, leave) { if (leave) addEventListener('beforeunload', () => leave());"
        " const state = document.readyState;"
        " if (state === 'complete') { dom(); load(); return; }"
        " if (state === 'interactive') dom(); else document.addEventListener('DOMContentLoaded', () => dom(), { once: true });"
        " addEventListener('load', () => load(), { once: true }); })",
        -1);
    [[maybe_unused]] g_autoptr(JSCValue) done = jsc_value_function_call(setup, JSC_TYPE_VALUE, dom, JSC_TYPE_VALUE, load, JSC_TYPE_VALUE,
                                                                                 leave, G_TYPE_NONE);
}

std::string attribute(WebKitDOMElement* element, const char* name) {
    g_autofree gchar* value = webkit_dom_element_get_attribute(element, name);
    return value ? value : "";
}

struct StartScript {
    std::string world, source;
    bool withPoster = false;
};
std::vector<StartScript>& startScripts() {
    static std::vector<StartScript> scripts;
    return scripts;
}

void runScript(WebKitFrame* frame, uint64_t id, const std::string& world, const char* script, bool withPoster,
               WebKitUserMessage* message);

// True the first time it is asked of the frame's current document. A frame's worlds are each
// told of its document, and of it again when one of them first gets the frame's window.
bool firstWordOf(WebKitFrame* frame) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, privateWorld());
    g_autoptr(JSCValue) first = jsc_context_evaluate(
        context,
        "(() => { if (Object.prototype.hasOwnProperty.call(document, 'quorvaneTold')) return false;"
        " Object.defineProperty(document, 'quorvaneTold', { value: true }); return true; })()",
        -1);
    exceptionText(context);
    return first && jsc_value_to_boolean(first);
}

// A frame that no load has reached (a lazy one out of view, one whose load was refused) keeps an
// empty document that nothing runs in, so the engine tells of it only when a world gets its
// window. Its parent's load event waits for every other frame: what is still untold then gets
// its window from this world. (A frame added later is told when the app asks for its element.)
void watchForFrames(WebKitFrame* frame) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, privateWorld());
    [[maybe_unused]] g_autoptr(JSCValue) done = jsc_context_evaluate(
        context, "addEventListener('load', () => { for (let k = 0; k < length; k++) void window[k]; }, { once: true })", -1);
    exceptionText(context);
}

void documentStarted(WebKitWebPage* page, WebKitFrame* frame) {
    if (webkit_frame_is_main_frame(frame)) {
        if (!firstWordOf(frame)) return;
        watchForFrames(frame);
        // Its new document ends the frames of the old one.
        const char* uri = webkit_frame_get_uri(frame);
        tell(page, kNavigated, g_variant_new("(ttssb)", uint64_t(0), uint64_t(0), "", uri ? uri : "", TRUE));
        return listen(frame, page, 0);
    }
    if (!firstWordOf(frame)) return;
    watchForFrames(frame);
    uint64_t id = webkit_frame_get_id(frame);
    auto [it, added] = known().try_emplace(id);
    if (added) {
        it->second.page = page;
        it->second.frame = frame;
        g_object_weak_ref(G_OBJECT(frame), frameGone, GSIZE_TO_POINTER(id));
    }
    std::string name;
    const char* uri = webkit_frame_get_uri(frame);
    std::string url = uri && *uri ? uri : "about:blank";
    // A frame's first document is an empty one, which no load brought, unless it was asked for.
    bool loaded = url != "about:blank";
    if (WebKitDOMElement* owner = ownerOf(frame)) {
        loaded = loaded || attribute(owner, "src") == "about:blank";
        name = attribute(owner, "name");
        if (name.empty()) name = attribute(owner, "id");
        WebKitFrame* parent = frameHolding(page, WEBKIT_DOM_NODE(owner));
        if (parent) it->second.parent = wireId(parent);
    }
    listen(frame, page, id);
    tell(page, kNavigated, g_variant_new("(ttssb)", id, it->second.parent, name.c_str(), url.c_str(), loaded));
    for (const auto& script : startScripts()) runScript(frame, id, script.world, script.source.c_str(), script.withPoster, nullptr);
}

void windowCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) { documentStarted(page, frame); }

// A frame's runtime reports through this function, which only its closure holds.
void post(JSCValue* message, gpointer data) {
    uint64_t id = GPOINTER_TO_SIZE(data);
    auto it = known().find(id);
    g_autofree gchar* text = message ? jsc_value_to_json(message, 0) : nullptr;
    if (it != known().end() && text) tell(it->second.page, kPost, g_variant_new("(ts)", id, text));
}

void answer(WebKitUserMessage* message, const char* kind, const std::string& text) {
    webkit_user_message_send_reply(message, webkit_user_message_new(kind, g_variant_new_string(text.c_str())));
}

// Runs a script in a frame's world, answering `message` when there is one. With a poster, the
// script's value is a function that is handed the frame's poster.
void runScript(WebKitFrame* frame, uint64_t id, const std::string& world, const char* script, bool withPoster,
               WebKitUserMessage* message) {
    auto say = [message](const char* kind, const std::string& text) {
        if (message) answer(message, kind, text);
    };
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, worldNamed(world));
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, script, -1);
    if (auto error = exceptionText(context); !error.empty()) return say(kFailed, error);
    if (withPoster && jsc_value_is_function(value)) {
        g_autoptr(JSCValue) poster = jsc_value_new_function(context, nullptr, G_CALLBACK(post), GSIZE_TO_POINTER(id),
                                                            nullptr, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
        [[maybe_unused]] g_autoptr(JSCValue) made = jsc_value_function_call(value, JSC_TYPE_VALUE, poster, G_TYPE_NONE);
        if (auto error = exceptionText(context); !error.empty()) return say(kFailed, error);
        return say(kUndefined, "");
    }
    if (!message) return;
    if (jsc_value_is_undefined(value)) return say(kUndefined, "");
    g_autofree gchar* json = jsc_value_to_json(value, 0);
    say(json ? kValue : kUndefined, json ? json : "");
}

void evaluate(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tssb)"))) return answer(message, kFailed, "bad request");
    uint64_t id = 0;
    const char* world = nullptr;
    const char* script = nullptr;
    gboolean withPoster = FALSE;
    g_variant_get(params, "(t&s&sb)", &id, &world, &script, &withPoster);
    WebKitFrame* frame = frameById(page, id);
    if (!frame) return answer(message, kFailed, "Execution context was destroyed.");
    runScript(frame, id, world, script, withPoster, message);
}

void setStartScripts(WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(a(ssb))"))) return;
    g_autoptr(GVariantIter) list = nullptr;
    g_variant_get(params, "(a(ssb))", &list);
    std::vector<StartScript> scripts;
    const char* world = nullptr;
    const char* source = nullptr;
    gboolean withPoster = FALSE;
    while (g_variant_iter_loop(list, "(&s&sb)", &world, &source, &withPoster)) scripts.push_back({world, source, bool(withPoster)});
    startScripts() = std::move(scripts);
}

// The child frame whose owner element is at `path` in a frame's document (as the runtime names
// nodes: child indexes, "s" for a shadow root), or 0. Getting the element's window tells of a
// frame that nothing has told of yet.
void ownedFrame(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) return answer(message, kFailed, "bad request");
    uint64_t id = 0;
    const char* path = nullptr;
    g_variant_get(params, "(t&s)", &id, &path);
    WebKitFrame* frame = frameById(page, id);
    if (!frame) return answer(message, kFailed, "Execution context was destroyed.");
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, privateWorld());
    g_autoptr(JSCValue) find = jsc_context_evaluate(
        context,
        "(function (path) { let n = document; for (const step of JSON.parse(path)) {"
        " n = step === 's' ? n.shadowRoot : n.childNodes[step]; if (!n) return null; }"
        " void n.contentWindow; return n; })",
        -1);
    g_autoptr(JSCValue) node = jsc_value_function_call(find, G_TYPE_STRING, path, G_TYPE_NONE);
    exceptionText(context);
    WebKitDOMNode* element = node ? webkit_dom_node_for_js_value(node) : nullptr;
    for (auto& [child, k] : known()) {
        if (k.page != page || !k.frame || !element) continue;
        WebKitDOMElement* owner = ownerOf(k.frame);
        if (owner && WEBKIT_DOM_NODE(owner) == element) return answer(message, kValue, std::to_string(child));
    }
    answer(message, kValue, "0");
}

// Where a child frame's owner element is: its frame and path, as JSON; in a closed shadow root,
// which no path enters, its frame and the child frame whose owner it is.
void frameOwner(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) return answer(message, kFailed, "bad request");
    uint64_t id = 0;
    g_variant_get(params, "(t)", &id);
    WebKitFrame* frame = id ? frameById(page, id) : nullptr;
    WebKitDOMElement* owner = frame ? ownerOf(frame) : nullptr;
    WebKitFrame* parent = owner ? frameHolding(page, WEBKIT_DOM_NODE(owner)) : nullptr;
    if (!parent) return answer(message, kFailed, "Frame with the given id was not found.");
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(parent, privateWorld());
    g_autoptr(JSCValue) element = webkit_frame_get_js_value_for_dom_object_in_script_world(
        parent, WEBKIT_DOM_OBJECT(owner), privateWorld());
    g_autoptr(JSCValue) pathOf = jsc_context_evaluate(
        context,
        "(function (n) { const steps = []; while (n && n !== document) { const p = n.parentNode;"
        " if (!p) { if (!(n instanceof ShadowRoot)) return null; if (n.host.shadowRoot !== n) return 'closed';"
        " steps.unshift('s'); n = n.host; continue; }"
        " steps.unshift(Array.prototype.indexOf.call(p.childNodes, n)); n = p; } return JSON.stringify(steps); })",
        -1);
    g_autoptr(JSCValue) path = jsc_value_function_call(pathOf, JSC_TYPE_VALUE, element, G_TYPE_NONE);
    exceptionText(context);
    if (!path || !jsc_value_is_string(path)) return answer(message, kFailed, "Frame with the given id was not found.");
    g_autofree gchar* steps = jsc_value_to_string(path);
    std::string where = g_strcmp0(steps, "closed") == 0 ? "\"owner\":" + std::to_string(id) : std::string("\"path\":") + steps;
    answer(message, kValue, "{\"frame\":" + std::to_string(wireId(parent)) + "," + where + "}");
}

// Calls a function in a frame's world with the owner element of one of its child frames.
void withOwner(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tsts)"))) return answer(message, kFailed, "bad request");
    uint64_t id = 0, owned = 0;
    const char* world = nullptr;
    const char* function = nullptr;
    g_variant_get(params, "(t&st&s)", &id, &world, &owned, &function);
    WebKitFrame* frame = frameById(page, id);
    WebKitFrame* child = owned ? frameById(page, owned) : nullptr;
    WebKitDOMElement* owner = child ? ownerOf(child) : nullptr;
    if (!frame || !owner || frameHolding(page, WEBKIT_DOM_NODE(owner)) != frame)
        return answer(message, kFailed, "No node with given id found");
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, worldNamed(world));
    g_autoptr(JSCValue) call = jsc_context_evaluate(context, function, -1);
    g_autoptr(JSCValue) element = webkit_frame_get_js_value_for_dom_object_in_script_world(frame, WEBKIT_DOM_OBJECT(owner), worldNamed(world));
    g_autoptr(JSCValue) value = call && jsc_value_is_function(call) ? jsc_value_function_call(call, JSC_TYPE_VALUE, element, G_TYPE_NONE) : nullptr;
    if (auto error = exceptionText(context); !error.empty()) return answer(message, kFailed, error);
    g_autofree gchar* json = value && !jsc_value_is_undefined(value) ? jsc_value_to_json(value, 0) : nullptr;
    answer(message, json ? kValue : kUndefined, json ? json : "");
}

// The frame element that has the focus in a frame's document, if it is one.
WebKitDOMNode* focusedFrameElement(WebKitFrame* frame) {
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, privateWorld());
    g_autoptr(JSCValue) active = jsc_context_evaluate(
        context, "(() => { const a = document.activeElement; return a && (a.localName === 'iframe' || a.localName === 'frame') ? a : null; })()",
        -1);
    exceptionText(context);
    return active && jsc_value_is_object(active) ? webkit_dom_node_for_js_value(active) : nullptr;
}

// Types text into the child frame that has the focus, found from the main frame down through
// the frame elements that have it (the window itself may not have the focus).
void insertText(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) return answer(message, kFailed, "bad request");
    const char* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    WebKitFrame* focused = webkit_web_page_get_main_frame(page);
    for (WebKitDOMNode* element = focusedFrameElement(focused); element; element = focusedFrameElement(focused)) {
        WebKitFrame* inner = nullptr;
        for (auto& [id, k] : known()) {
            if (k.page != page || !k.frame) continue;
            WebKitDOMElement* owner = ownerOf(k.frame);
            if (owner && WEBKIT_DOM_NODE(owner) == element) inner = k.frame;
        }
        if (!inner) break;
        focused = inner;
    }
    if (webkit_frame_is_main_frame(focused)) return answer(message, kValue, "false");
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(focused, privateWorld());
    g_autoptr(JSCValue) type = jsc_context_evaluate(
        context, "(function (text) { return document.execCommand('insertText', false, text); })", -1);
    g_autoptr(JSCValue) typed = jsc_value_function_call(type, G_TYPE_STRING, text, G_TYPE_NONE);
    exceptionText(context);
    answer(message, kValue, typed && jsc_value_to_boolean(typed) ? "true" : "false");
}

gboolean received(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, kEvaluate) == 0) evaluate(page, message);
    else if (g_strcmp0(name, kOwnedFrame) == 0) ownedFrame(page, message);
    else if (g_strcmp0(name, kFrameOwner) == 0) frameOwner(page, message);
    else if (g_strcmp0(name, kWithOwner) == 0) withOwner(page, message);
    else if (g_strcmp0(name, kStartScripts) == 0) setStartScripts(message);
    else if (g_strcmp0(name, kInsertText) == 0) insertText(page, message);
    else return FALSE;
    return TRUE;
}

void pageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(received), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(requestSent), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(windowCleared), nullptr);
    g_signal_connect(privateWorld(), "window-object-cleared", G_CALLBACK(windowCleared), nullptr);
}
