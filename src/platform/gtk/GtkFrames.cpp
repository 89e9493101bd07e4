// The app's side of the frame model: the web process extension's reports of child frames, and
// the requests that run scripts in them. Messages travel on the engine's own channel between
// this view and its page, which no page script can reach.
#include <climits>
#include <unistd.h>

#include "platform/gtk/Callback.h"
#include "platform/gtk/FrameMessages.h"
#include "platform/gtk/GtkWebViewImpl.h"

namespace quorvane {

// Carries reports about frames from the web process to frameObserver_, and script requests the
// other way, as WebKit user messages with GVariant parameters. modelFrames() has to run first: it
// connects the incoming signal and sets modelsFrames_, without which askFrames() fails a request
// at once and setFrameStartScripts() sends nothing. askFrames() hands its ScriptDone over as
// callback data; answered() takes it back and calls it with a value, an error or neither.
// frameExtensionsFolder() works from the running program's path: /opt/app/bin/x gives
// /opt/app/lib/quorvane/web-extensions, and a link that cannot be read gives an empty string.
std::string frameExtensionsFolder() {
    char exe[PATH_MAX];
    // readlink() adds no terminating NUL, so one byte of the buffer is held back for the one
    // written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    exe[n] = '\0';
    g_autofree gchar* bin = g_path_get_dirname(exe);
    g_autofree gchar* prefix = g_path_get_dirname(bin);
    return std::string(prefix) + "/lib/quorvane/web-extensions";
}

namespace {

gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->frameMessage(message);
    // TRUE tells WebKit the message is dealt with, even when frameMessage() dropped it.
    return TRUE;
}

void answered(GObject* source, GAsyncResult* result, gpointer data) {
    // Ownership of the callback handed over in askFrames() comes back here, so it is freed on
    // whichever return is taken.
    auto done = takeBack<ScriptDone>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(WebKitUserMessage) reply =
        webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!reply) return (*done)({std::nullopt, std::string(error ? error->message : "the page did not answer")});
    GVariant* params = webkit_user_message_get_parameters(reply);
    std::string kind = webkit_user_message_get_name(reply);
    // Reading a string out of a variant of another type is an error in GLib, so a reply without a
    // string parameter counts as empty text.
    std::string text = params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING) ? g_variant_get_string(params, nullptr) : "";
    if (kind == frames::kFailed) return (*done)({std::nullopt, text});
    // A reply that is neither a failure nor a value still reaches the caller, with no value and no
    // error.
    if (kind != frames::kValue) return (*done)({std::nullopt, std::nullopt});
    auto value = parseJsonLimited(text);
    if (!value) return (*done)({std::nullopt, std::string("the frame's answer could not be read")});
    (*done)({std::move(value), std::nullopt});
}

}  // namespace

void GtkWebViewImpl::modelFrames() {
    modelsFrames_ = true;
    g_signal_connect(view_, "user-message-received", G_CALLBACK(onUserMessage), this);
    // The extension hears of a document once script can run in it: this makes every frame's
    // page world at its start, however little the frame has of its own.
    g_autoptr(WebKitUserScript) touch = webkit_user_script_new("void 0;", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, touch);
}

// Turns one message into a FrameEvent for the observer. Each branch tests the name and the exact
// parameter type together, because g_variant_get() needs a format that fits the value. A known
// name with other parameters therefore ends in the last branch and is dropped like an unknown one.
// Without an observer the message is dropped too, not queued.
void GtkWebViewImpl::frameMessage(WebKitUserMessage* message) {
    if (!frameObserver_) return;
    std::string name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params) return;
    FrameEvent event;
    const char* a = nullptr;
    const char* b = nullptr;
    if (name == frames::kNavigated && g_variant_is_of_type(params, G_VARIANT_TYPE("(ttssb)"))) {
        event.kind = FrameEvent::navigated;
        // For "b", g_variant_get() writes a gboolean, which is as wide as an int; a C++ bool in
        // its place would be overrun.
        gboolean loaded = FALSE;
        // "&s" lends a pointer into the message's own parameters instead of a copy, so a and b
        // must not be used once the message is gone.
        g_variant_get(params, "(tt&s&sb)", &event.frame, &event.parent, &a, &b, &loaded);
        event.loaded = loaded;
        event.name = a;
        event.url = b;
    } else if (name == frames::kDetached && g_variant_is_of_type(params, G_VARIANT_TYPE("(t)"))) {
        event.kind = FrameEvent::detached;
        g_variant_get(params, "(t)", &event.frame);
    } else if (name == frames::kLifecycle && g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) {
        event.kind = FrameEvent::lifecycle;
        g_variant_get(params, "(t&s)", &event.frame, &a);
        event.name = a;
    } else if (name == frames::kNavigating && g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) {
        event.kind = FrameEvent::navigating;
        g_variant_get(params, "(t&s)", &event.frame, &a);
        event.url = a;
    } else if (name == frames::kPost && g_variant_is_of_type(params, G_VARIANT_TYPE("(ts)"))) {
        event.kind = FrameEvent::post;
        g_variant_get(params, "(t&s)", &event.frame, &a);
        event.text = a;
    } else {
        return;
    }
    frameObserver_(event);
}

// The common path of the requests that expect an answer. If frames are not modelled, done runs
// before this returns; otherwise it runs later, from answered().
void GtkWebViewImpl::askFrames(const char* name, GVariant* params, ScriptDone done) {
    if (!modelsFrames_) return done({std::nullopt, std::string("frames are not available")});
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(name, params), nullptr, answered,
                                         handOver(std::make_unique<ScriptDone>(std::move(done))));
}

void GtkWebViewImpl::evaluateInFrame(uint64_t frame, const std::string& world, const std::string& script,
                                     bool withPoster, ScriptDone done) {
    // The arguments pass through a variadic call unchecked, so their order and widths must match
    // the format: "t" reads 64 bits, and "b" reads the int that a bool is promoted to.
    askFrames(frames::kEvaluate, g_variant_new("(tssb)", frame, world.c_str(), script.c_str(), withPoster),
              std::move(done));
}

void GtkWebViewImpl::ownedFrame(uint64_t frame, const Json& path, ScriptDone done) {
    askFrames(frames::kOwnedFrame, g_variant_new("(ts)", frame, path.dump().c_str()), std::move(done));
}

void GtkWebViewImpl::setFrameStartScripts(const std::vector<FrameScript>& scripts) {
    if (!modelsFrames_) return;
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssb)"));
    // The element type is given to the builder up front, so an empty vector still makes a valid,
    // empty array and is sent like any other.
    for (const auto& s : scripts) g_variant_builder_add(&list, "(ssb)", s.world.c_str(), s.source.c_str(), s.withPoster);
    // g_variant_new() ends and clears the builder here. No callback is given, so a failed delivery
    // goes unreported.
    webkit_web_view_send_message_to_page(view_, webkit_user_message_new(frames::kStartScripts, g_variant_new("(a(ssb))", &list)),
                                         nullptr, nullptr, nullptr);
}

void GtkWebViewImpl::insertTextInFocusedFrame(const std::string& text, ScriptDone done) {
    askFrames(frames::kInsertText, g_variant_new("(s)", text.c_str()), std::move(done));
}

void GtkWebViewImpl::frameOwner(uint64_t frame, ScriptDone done) {
    askFrames(frames::kFrameOwner, g_variant_new("(t)", frame), std::move(done));
}

void GtkWebViewImpl::callWithFrameOwner(uint64_t frame, const std::string& world, uint64_t owned,
                                        const std::string& function, ScriptDone done) {
    askFrames(frames::kWithOwner, g_variant_new("(tsts)", frame, world.c_str(), owned, function.c_str()), std::move(done));
}

}  // namespace quorvane
