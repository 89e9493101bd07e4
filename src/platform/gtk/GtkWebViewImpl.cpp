#include "platform/gtk/GtkWebViewImpl.h"
#include "platform/gtk/Callback.h"
#include "platform/gtk/GtkPointerMotion.h"
#include "platform/gtk/GtkResourceLoads.h"

#include <libsoup/soup.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/FileBodyStream.h"
#include "platform/Files.h"
#include "platform/GraphicsDevice.h"
#include "platform/InputThreads.h"
#include "platform/PrivateFolder.h"
#include "platform/WebProcess.h"

namespace quorvane {

template <>
struct GRefTraits<WebKitScriptMessageReply> {
    static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) { return webkit_script_message_reply_ref(p); }
    static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};

template <>
struct GRefTraits<WebKitScriptDialog> {
    static WebKitScriptDialog* ref(WebKitScriptDialog* p) { return webkit_script_dialog_ref(p); }
    static void unref(WebKitScriptDialog* p) { webkit_script_dialog_unref(p); }
};

namespace {

// One request of the scheme; answered on the main thread only.
class GtkSchemeTask : public SchemeTask {
public:
    GtkSchemeTask(WebKitURISchemeRequest* request, std::shared_ptr<SchemeObserver> observer, uint64_t id,
                  std::shared_ptr<SchemeResources> resources)
        : request_(request), observer_(std::move(observer)), id_(id), resources_(std::move(resources)) {
        if (!*observer_) return;
        SchemeRequestEvent event;
        event.id = id_;
        event.url = url();
        event.mainDocument = isMainDocument();
        (*observer_)(event);
    }
    ~GtkSchemeTask() override {
        // Dropped unanswered: the engine stopped it. Watchers stop counting it as in flight.
        if (!answered_ && *observer_) {
            SchemeRequestEvent event;
            event.id = id_;
            event.url = url();
            event.answered = event.stopped = true;
            (*observer_)(event);
        }
    }

    std::string url() const override {
        const char* uri = webkit_uri_scheme_request_get_uri(request_);
        return uri ? uri : "";
    }

    void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 std::shared_ptr<const Bytes> body) override {
        if (answered_) return;
        g_autoptr(GBytes) bytes = nullptr;
        if (body && body->size() > 0) {
            // The bytes stay the body's own: the stream keeps them alive as long as it reads.
            using Hold = std::shared_ptr<const Bytes>;
            bytes = g_bytes_new_with_free_func(body->data(), body->size(), freeOwned<Hold>,
                                               handOver(std::make_unique<Hold>(body)));
        } else {
            bytes = g_bytes_new(nullptr, 0);
        }
        g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
        finish(status, headers, stream, g_bytes_get_size(bytes));
    }

    void respondWithFile(int status, const std::vector<std::pair<std::string, std::string>>& headers, int fd,
                         uint64_t size) override {
        if (answered_) {
            ::close(fd);
            return;
        }
        g_autoptr(GInputStream) stream = fileBodyStreamNew(fd, size);
        finish(status, headers, stream, size);
    }

private:
    // The view's main resource is this request's and has no answer yet.
    bool isMainDocument() const {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request_);
        WebKitWebResource* main = view ? webkit_web_view_get_main_resource(view) : nullptr;
        const char* uri = main ? webkit_web_resource_get_uri(main) : nullptr;
        return uri && url() == uri && !webkit_web_resource_get_response(main);
    }

    // Answers with `stream` of `size` bytes.
    void finish(int status, const std::vector<std::pair<std::string, std::string>>& headers, GInputStream* stream,
                uint64_t size) {
        answered_ = true;
        if (*observer_) {
            SchemeRequestEvent event;
            event.id = id_;
            event.url = url();
            event.answered = true;
            event.status = status;
            event.headers = headers;
            event.size = static_cast<size_t>(size);
            if (resources_) event.body = SchemeResources::bodyOf(resources_, url());
            (*observer_)(event);
        }
        g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
        SoupMessageHeaders* soupHeaders = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                webkit_uri_scheme_response_set_content_type(response, value.c_str());
            soup_message_headers_append(soupHeaders, name.c_str(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(response, soupHeaders);
        webkit_uri_scheme_request_finish_with_response(request_, response);
    }

    GRef<WebKitURISchemeRequest> request_;
    std::shared_ptr<SchemeObserver> observer_;
    uint64_t id_;
    std::shared_ptr<SchemeResources> resources_;
    bool answered_ = false;
};

// A plain object's own long text members, taken aside with the JSON text of the rest; null when
// the value is anything else, or has no long texts.
const char* const kSplitLongTexts =
    "(function (v) {"
    " if (v === null || typeof v !== 'object' || Array.isArray(v) || Object.getPrototypeOf(v) !== Object.prototype"
    "     || typeof v.toJSON === 'function') return null;"
    " const rest = {}, long = [];"
    " for (const k of Object.keys(v)) {"
    "  const x = v[k];"
    "  if (typeof x === 'string' && x.length > 65536) long.push(k); else rest[k] = x;"
    " }"
    " return long.length ? [JSON.stringify(rest), long] : null;"
    "})";

// The engine's UTF-8 bytes of a text, held as the engine made them: a whole document is written
// from here, not copied again.
class EngineText : public Bytes {
public:
    // Takes over `bytes`' reference.
    explicit EngineText(GBytes* bytes) : bytes_(adoptGRef(bytes)) {}
    const char* data() const override {
        const char* p = static_cast<const char*>(g_bytes_get_data(bytes_, nullptr));
        return p ? p : "";
    }
    size_t size() const override { return g_bytes_get_size(bytes_); }

private:
    GRef<GBytes> bytes_;
};

// A text value whole, NUL characters included, as UTF-8.
std::optional<Json> textOf(JSCValue* value) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return Json(std::string(data ? data : "", size));
}

// The splitter, compiled for each call. Nothing of it is kept on the script context: a value
// holds its context, so a value kept there would keep the context, and the engine's shared
// context for answers, which it drops after about 10 s unused and makes again, would never go.
JSCValue* longTextSplitter(JSCContext* context) {
    g_autoptr(JSCValue) splitter = jsc_context_evaluate(context, kSplitLongTexts, -1);
    if (splitter && jsc_value_is_function(splitter)) return g_steal_pointer(&splitter);
    jsc_context_clear_exception(context);
    return nullptr;
}

// A result carrying a whole document would be stringified and parsed again at full length, which
// costs more than the rest of a save; its long texts are read directly instead, as the engine's
// bytes into `texts`. The rest is what the JSON round trip gives.
std::optional<Json> jsonWithLongTexts(JSCValue* value, std::map<std::string, std::shared_ptr<const Bytes>>& texts) {
    if (!jsc_value_is_object(value) || jsc_value_is_array(value) || jsc_value_is_function(value)) return std::nullopt;
    JSCContext* context = jsc_value_get_context(value);
    g_autoptr(JSCValue) splitter = longTextSplitter(context);
    g_autoptr(JSCValue) split = splitter ? jsc_value_function_call(splitter, JSC_TYPE_VALUE, value, G_TYPE_NONE) : nullptr;
    std::optional<Json> out;
    if (split && jsc_value_is_array(split) && !jsc_context_get_exception(context)) {
        g_autoptr(JSCValue) restValue = jsc_value_object_get_property_at_index(split, 0);
        g_autoptr(JSCValue) keys = jsc_value_object_get_property_at_index(split, 1);
        g_autofree char* restText = jsc_value_to_string(restValue);
        auto rest = restText ? parseJsonLimited(restText) : std::nullopt;
        bool complete = rest && rest->is_object();
        Json parsed = complete ? std::move(*rest) : Json();
        g_autoptr(JSCValue) count = complete ? jsc_value_object_get_property(keys, "length") : nullptr;
        int n = count ? jsc_value_to_int32(count) : 0;
        for (int i = 0; complete && i < n; ++i) {
            g_autoptr(JSCValue) keyValue = jsc_value_object_get_property_at_index(keys, guint(i));
            g_autofree char* key = jsc_value_to_string(keyValue);
            g_autoptr(JSCValue) member = key ? jsc_value_object_get_property(value, key) : nullptr;
            g_autoptr(GBytes) bytes = member ? jsc_value_to_string_as_bytes(member) : nullptr;
            if (key && bytes) texts[key] = std::make_shared<EngineText>(g_steal_pointer(&bytes));
            else complete = false;
        }
        if (complete) out = std::move(parsed);
        else texts.clear();
    }
    jsc_context_clear_exception(context);
    return out;
}

// Booleans and numbers read natively, as the JSON round trip would give them: integral numbers
// as integers, numbers JSON cannot carry as null. (Texts are read before this is asked.)
std::optional<Json> simpleJson(JSCValue* value) {
    if (jsc_value_is_boolean(value)) return Json(bool(jsc_value_to_boolean(value)));
    if (jsc_value_is_number(value)) {
        double number = jsc_value_to_double(value);
        if (!std::isfinite(number)) return Json(nullptr);
        if (number == std::trunc(number) && std::fabs(number) < 9007199254740992.0) return Json(int64_t(number));
        return Json(number);
    }
    return std::nullopt;
}

std::optional<Json> jsonOf(JSCValue* value, std::map<std::string, std::shared_ptr<const Bytes>>* texts = nullptr) {
    // Every question to the engine about a value takes its script lock: the page's messages are
    // texts, so that is asked first.
    if (value && jsc_value_is_string(value)) return textOf(value);
    if (!value || jsc_value_is_undefined(value)) return std::nullopt;
    if (jsc_value_is_null(value)) return Json(nullptr);
    if (auto simple = simpleJson(value)) return simple;
    if (texts)
        if (auto fast = jsonWithLongTexts(value, *texts)) return fast;
    g_autofree char* text = jsc_value_to_json(value, 0);
    if (!text) return std::nullopt;
    return parseJsonLimited(text);
}

bool isIdentifier(const std::string& name) {
    if (name.empty() || !(g_ascii_isalpha(name[0]) || name[0] == '_' || name[0] == '$')) return false;
    for (char c : name)
        if (!(g_ascii_isalnum(c) || c == '_' || c == '$')) return false;
    return true;
}

struct ScriptCall {
    ScriptDone done;
    bool async;
    bool longTexts = false;
};

void scriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    auto call = takeBack<ScriptCall>(data);
    ScriptResult out;
    {
        // The engine's value goes before the answer is handed on.
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = call->async
            ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
            : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
            out.error = error->message ? error->message : "script failed";
            out.valueNotCopied = g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT);
        } else
            out.value = jsonOf(value, call->longTexts ? &out.longTexts : nullptr);
    }
    call->done(std::move(out));
}

NavigationAction actionOf(WebKitNavigationAction* navigation, bool newWindow) {
    NavigationAction action;
    WebKitURIRequest* request = webkit_navigation_action_get_request(navigation);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    action.url = uri ? uri : "";
    action.newWindow = newWindow;
    action.userGesture = webkit_navigation_action_is_user_gesture(navigation);
    action.linkActivated = webkit_navigation_action_get_navigation_type(navigation) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // The engine names neither the source frame nor a download wish here: a link's "download"
    // attribute turns into a download inside the engine after the policy allows the load.
    return action;
}

std::string schemeOf(const std::string& url) {
    g_autofree gchar* scheme = g_uri_parse_scheme(url.c_str());
    return scheme ? scheme : "";
}

// Signal handlers of the engine. Each receives the GtkWebViewImpl as its data; the view outlives
// every connection, which goes with the engine objects it owns.

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer self) {
    auto* web = static_cast<GtkWebViewImpl*>(self);
    web->schemeHandler()->start(std::make_shared<GtkSchemeTask>(request, web->schemeObserver(), web->nextSchemeRequest(),
                                                                web->schemeResources()));
}

// Null, booleans, numbers and valid UTF-8 texts made natively, as JSON.parse of their dump would
// make them (numbers JSON cannot carry as null); nothing for the rest.
JSCValue* simpleValue(JSCContext* jsc, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return jsc_value_new_null(jsc);
    case Json::value_t::boolean: return jsc_value_new_boolean(jsc, value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        double number = value.get<double>();
        return std::isfinite(number) ? jsc_value_new_number(jsc, number) : jsc_value_new_null(jsc);
    }
    case Json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return nullptr;
        g_autoptr(GBytes) bytes = g_bytes_new_static(text.data(), text.size());
        return jsc_value_new_string_from_bytes(jsc, bytes);
    }
    default: return nullptr;
    }
}

// Answers one script message; the reply and its JavaScript context are held until then.
void replyToMessage(const GRef<WebKitScriptMessageReply>& reply, const GRef<JSCContext>& jsc, const MessageReply& out) {
    if (out.error) {
        webkit_script_message_reply_return_error_message(reply, out.error->c_str());
    } else {
        g_autoptr(JSCValue) v = !out.value ? jsc_value_new_undefined(jsc) : simpleValue(jsc, *out.value);
        if (!v) v = jsc_value_new_from_json(jsc, out.value->dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        webkit_script_message_reply_return_value(reply, v);
    }
}

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) {
    auto* web = static_cast<GtkWebViewImpl*>(self);
    auto body = jsonOf(value);
    // What an answer holds goes when it is answered, however long the answer itself is kept.
    auto answer = [reply = GRef<WebKitScriptMessageReply>(reply),
                   jsc = GRef<JSCContext>(jsc_value_get_context(value))](const MessageReply& out) mutable {
        replyToMessage(std::exchange(reply, {}), std::exchange(jsc, {}), out);
    };
    if (!web->delegate()) answer({std::nullopt, "not the app page"});
    else if (body) web->delegate()->scriptMessage(*body, std::move(answer));
    else web->delegate()->scriptMessage(Json(nullptr), std::move(answer));
    return TRUE;
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->loadChanged(event);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->loadFailed(uri, error);
    return FALSE;
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
    auto* web = static_cast<GtkWebViewImpl*>(self);
    web->forgetWebProcess();
    if (web->delegate()) web->delegate()->webContentProcessDidTerminate();
}

void onURIChanged(WebKitWebView*, GParamSpec*, gpointer self) { static_cast<GtkWebViewImpl*>(self)->urlChanged(false); }
void onIsLoadingChanged(WebKitWebView*, GParamSpec*, gpointer self) { static_cast<GtkWebViewImpl*>(self)->urlChanged(true); }
void onLoadChangedForURL(WebKitWebView*, WebKitLoadEvent, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->documentLoadSeen();
}
gboolean onLoadFailedForURL(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->documentLoadSeen();
    return FALSE;
}

// The page opens no windows of its own.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer self) {
    static_cast<GtkWebViewImpl*>(self)->buttonPressed();
    return GDK_EVENT_PROPAGATE;
}

// Handled, so not shown, after a synthesized press.
gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self) {
    return !static_cast<GtkWebViewImpl*>(self)->contextMenuShown();
}

void decideResponse(WebViewDelegate& delegate, WebKitPolicyDecision* decision) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* r = webkit_response_policy_decision_get_response(response);
    const char* uri = r ? webkit_uri_response_get_uri(r) : nullptr;
    const char* mime = r ? webkit_uri_response_get_mime_type(r) : nullptr;
    bool show = delegate.decideResponse(uri ? uri : "", mime ? mime : "",
                                        webkit_response_policy_decision_is_mime_type_supported(response));
    if (show) webkit_policy_decision_use(decision);
    else webkit_policy_decision_download(decision);
}

void decideNavigation(WebViewDelegate& delegate, WebKitPolicyDecision* decision, bool newWindow) {
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    NavigationAction action = actionOf(webkit_navigation_policy_decision_get_navigation_action(navigation), newWindow);
    if (action.newWindow) {
        delegate.newWindowRequested(action);
        webkit_policy_decision_ignore(decision);
        return;
    }
    switch (delegate.decideNavigation(action)) {
    case NavigationPolicy::allow: webkit_policy_decision_use(decision); break;
    case NavigationPolicy::download: webkit_policy_decision_download(decision); break;
    case NavigationPolicy::cancel: webkit_policy_decision_ignore(decision); break;
    }
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) {
    WebViewDelegate* delegate = static_cast<GtkWebViewImpl*>(self)->delegate();
    if (!delegate) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) decideResponse(*delegate, decision);
    else decideNavigation(*delegate, decision, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    return TRUE;
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    WebViewDelegate* delegate = static_cast<GtkWebViewImpl*>(self)->delegate();
    auto type = webkit_script_dialog_get_dialog_type(dialog);
    if (!delegate) return FALSE;
    const char* message = webkit_script_dialog_get_message(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        auto inHandler = std::make_shared<bool>(true);
        webkit_script_dialog_ref(dialog);
        const char* defaultText = webkit_script_dialog_prompt_get_default_text(dialog);
        bool later = delegate->runPrompt(message ? message : "", defaultText ? defaultText : "",
                                         [dialog, inHandler](std::optional<std::string> text) {
                                             webkit_script_dialog_prompt_set_text(dialog, text ? text->c_str() : nullptr);
                                             if (!*inHandler) webkit_script_dialog_close(dialog);
                                             webkit_script_dialog_unref(dialog);
                                         });
        *inHandler = false;
        if (later) return TRUE;
        webkit_script_dialog_unref(dialog);
        if (!delegate->answerPromptWithNull(message ? message : "")) return FALSE;
        // No text at all is what a dismissed prompt gives: null.
        webkit_script_dialog_prompt_set_text(dialog, nullptr);
        return TRUE;
    }
    // The leave-page question keeps the engine's own dialog, and so does a user run's prompt.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    // An answer given at once is the handler's result; the engine must not be told to close a
    // dialog it has not finished opening. A later answer closes it.
    auto inHandler = std::make_shared<bool>(true);
    auto answer = [held = GRef<WebKitScriptDialog>(dialog), inHandler, type](bool ok) mutable {
        GRef<WebKitScriptDialog> dialog = std::exchange(held, {});
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        if (!*inHandler) webkit_script_dialog_close(dialog);
    };
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT) delegate->runAlert(message ? message : "", [answer]() mutable { answer(true); });
    else delegate->runConfirm(message ? message : "", answer);
    *inHandler = false;
    return TRUE;
}

gboolean onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self) {
    WebViewDelegate* delegate = static_cast<GtkWebViewImpl*>(self)->delegate();
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || !delegate) return FALSE;
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    MediaRequest asked;
    asked.microphone = webkit_user_media_permission_is_for_audio_device(media);
    asked.camera = webkit_user_media_permission_is_for_video_device(media);
    asked.display = webkit_user_media_permission_is_for_display_device(media);
    // The request names no frame: it is taken as the main frame's, whose origin the view's
    // address gives. Sub-frames of other origins are held back by the engine's permissions
    // policy before they get here.
    const char* uri = webkit_web_view_get_uri(view);
    asked.originProtocol = schemeOf(uri ? uri : "");
    delegate->requestMediaPermission(asked, [held = GRef<WebKitPermissionRequest>(request)](bool allow) mutable {
        GRef<WebKitPermissionRequest> request = std::exchange(held, {});
        if (allow) webkit_permission_request_allow(request);
        else webkit_permission_request_deny(request);
    });
    return TRUE;
}

// Answers the page's file input with the chosen files, or cancels it; the request was held until then.
void answerFileChooser(const GRef<WebKitFileChooserRequest>& request, const std::optional<std::vector<std::string>>& paths) {
    if (paths && !paths->empty()) {
        std::vector<const gchar*> list;
        for (const auto& p : *paths) list.push_back(p.c_str());
        list.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, list.data());
    } else {
        webkit_file_chooser_request_cancel(request);
    }
}

gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
    WebViewDelegate* delegate = static_cast<GtkWebViewImpl*>(self)->delegate();
    if (!delegate) return FALSE;
    // The engine's file input has no folder choice on this desktop.
    delegate->runOpenPanel(webkit_file_chooser_request_get_select_multiple(request), false,
                           [held = GRef<WebKitFileChooserRequest>(request)](const std::optional<std::vector<std::string>>& paths) mutable {
                               answerFileChooser(std::exchange(held, {}), paths);
                           });
    return TRUE;
}

// What one engine download carries between its start and its "finished"; kept by the download.
struct DownloadState {
    GtkWebViewImpl* web;
    DownloadId id;
    bool failed = false;
};

const char* const kDownloadKey = "quorvane-download";

// Points the download at the chosen file, or cancels it; the download was held until then.
void answerDestination(const GRef<WebKitDownload>& download, const std::optional<std::string>& path) {
    g_autofree gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
    if (uri) {
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri);
    } else {
        webkit_download_cancel(download);
    }
}

gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* state = static_cast<DownloadState*>(data);
    if (!state->web->delegate()) return FALSE;
    state->web->delegate()->downloadDestination(
        state->id, suggested ? suggested : "",
        [held = GRef<WebKitDownload>(download)](const std::optional<std::string>& path) mutable {
            answerDestination(std::exchange(held, {}), path);
        });
    return TRUE;
}

// The engine reports a download it could not write as a cancelled load, whatever the disk said.
// When the destination's disk has less room than the download needs (or than what had come in
// already), it was the disk that stopped it.
bool outOfRoom(WebKitDownload* download) {
    const char* destination = webkit_download_get_destination(download);
    g_autofree char* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
    if (!path) return false;
    g_autofree char* folder = g_path_get_dirname(path);
    struct statvfs disk {};
    if (::statvfs(folder, &disk) != 0) return false;
    guint64 room = guint64(::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) * disk.f_frsize;
    guint64 needed = webkit_download_get_received_data_length(download);
    if (WebKitURIResponse* response = webkit_download_get_response(download))
        needed = std::max<guint64>(needed, webkit_uri_response_get_content_length(response));
    return needed > room;
}

void onDownloadFailed(WebKitDownload* download, GError* error, gpointer data) {
    auto* state = static_cast<DownloadState*>(data);
    state->failed = true;
    bool cancelled = error && error->domain == WEBKIT_DOWNLOAD_ERROR && error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
    std::string why = error && error->message ? error->message : "the download failed";
    if (!cancelled && outOfRoom(download)) why = g_strerror(ENOSPC);
    if (state->web->delegate()) state->web->delegate()->downloadFailed(state->id, why, cancelled);
}

// "finished" follows "failed" too, and is the last word of every download.
void onDownloadFinished(WebKitDownload* download, gpointer data) {
    // The reference taken when it started.
    [[maybe_unused]] g_autoptr(WebKitDownload) held = download;
    auto* state = static_cast<DownloadState*>(data);
    g_signal_handlers_disconnect_by_data(download, data);
    if (!state->failed && state->web->delegate()) state->web->delegate()->downloadFinished(state->id);
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* web = static_cast<GtkWebViewImpl*>(self);
    // Held until "finished".
    g_object_ref(download);
    auto* state = keepWithObject(download, kDownloadKey, std::unique_ptr<DownloadState>(new DownloadState{web, web->nextDownloadId()}));
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), state);
    g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), state);
    g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), state);
    if (web->delegate()) web->delegate()->downloadStarted(state->id);
}

cairo_status_t appendPNG(void* closure, const unsigned char* bytes, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
    return CAIRO_STATUS_SUCCESS;
}

struct Snapshot {
    std::function<void(std::optional<std::string>)> done;
    std::optional<Color> background;  // painted under the page's own pixels, when set
};

// The engine's snapshot as PNG, painted over `background` when it has one.
std::optional<std::string> snapshotPNGOf(WebKitWebView* view, GAsyncResult* result, const std::optional<Color>& background) {
    g_autoptr(cairo_surface_t) surface = webkit_web_view_get_snapshot_finish(view, result, nullptr);
    if (!surface) return std::nullopt;
    if (background && background->alpha > 0) {
        const Color& c = *background;
        int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
        g_autoptr(cairo_surface_t) under = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        g_autoptr(cairo_t) cr = cairo_create(under);
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_paint(cr);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        std::swap(surface, under);
    }
    std::string png;
    if (cairo_surface_write_to_png_stream(surface, appendPNG, &png) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return png;
}

void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    auto snapshot = takeBack<Snapshot>(data);
    auto png = snapshotPNGOf(WEBKIT_WEB_VIEW(source), result, snapshot->background);
    snapshot->done(std::move(png));
}

void websiteDataCleared(GObject* source, GAsyncResult* result, gpointer data) {
    auto done = takeBack<std::function<void()>>(data);
    webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
    (*done)();
}

// A feature of the engine's that its settings name but have no setter of their own for.
void enableFeature(WebKitSettings* settings, const char* identifier) {
    g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
            return webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
}

}  // namespace

GtkWebViewImpl::GtkWebViewImpl(const WebViewConfig& config) : scheme_(config.schemeHandler) {
    g_autoptr(WebKitWebsiteDataManager) data = nullptr;
    if (config.ephemeral) {
        data = webkit_website_data_manager_new_ephemeral();
    } else {
        std::string base = std::string(g_get_user_data_dir()) + "/Quorvane/web";
        std::string cache = std::string(g_get_user_cache_dir()) + "/quorvane/web";
        // Made closed before the engine makes them with its own wider bits: they hold the page's
        // autosave of the document.
        for (const auto& folder : {base, cache}) {
            PrivateFolder::ensure(parentFolder(folder));
            PrivateFolder::ensure(folder);
        }
        data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                               cache.c_str(), nullptr);
    }
    context_ = adoptGRef(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr)));
    // Before the engine starts the page's process, which loads the extensions it is given then.
    if (config.frameModel) webkit_web_context_set_web_extensions_directory(context_, frameExtensionsFolder().c_str());

    if (scheme_) {
        webkit_web_context_register_uri_scheme(context_, "quorvane-app", onSchemeRequest, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, "quorvane-app");
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvane-app");
    }

    content_ = adoptGRef(webkit_user_content_manager_new());
    if (!config.pageScript.empty()) addUserScript(config.pageScript);
    if (!config.messageHandlerName.empty()) {
        std::string signal = "script-message-with-reply-received::" + config.messageHandlerName;
        g_signal_connect(content_, signal.c_str(), G_CALLBACK(onScriptMessage), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, config.messageHandlerName.c_str(),
                                                                               nullptr);
    }

    view_ = GRef<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                                             "user-content-manager", content_.get(), nullptr)));

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, config.developerExtras);
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    // The page may ask for the microphone; the delegate decides every request.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // The screen's orientation, as browsers have it (the engine answers its screen's own, landscape).
    // Its user-agent data stays off: reading navigator.userAgentData ends the page's process.
    enableFeature(settings, "ScreenOrientationAPI");
    // The engine's own acceleration policy: without compositing every frame is read back and
    // painted on the page's thread, and input waits behind it. Only the 2D canvas is held back
    // where no GPU draws (software GL, see hasGpu): there it runs slower accelerated than not.
    static const bool gpu = hasGpu();
    if (!gpu) webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    // A drag reaches the page as it comes, not a frame later.
    deliverPointerMovesAtOnce(gtk_widget_get_display(GTK_WIDGET(view_.get())));

    // The window's ground shows through until the page paints.
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);

    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(view_, "run-file-chooser", G_CALLBACK(onRunFileChooser), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(onURIChanged), this);
    g_signal_connect(view_, "notify::is-loading", G_CALLBACK(onIsLoadingChanged), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChangedForURL), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailedForURL), this);
    schemeResources_ = watchResourceLoads(view_, schemeObserver_);
    if (config.frameModel) modelFrames();
    g_signal_connect(context_, "download-started", G_CALLBACK(onDownloadStarted), this);
}
// A change of address while no load runs is the document's own (history pushes). One asked
// for by a load (fragments, history steps) counts as the document's own when the load ends
// without a document load of the engine's having started.
void GtkWebViewImpl::urlChanged(bool loadingChanged) {
    if (!urlObserver_) return;
    const char* uri = webkit_web_view_get_uri(view_);
    bool loading = webkit_web_view_is_loading(view_);
    if (loadingChanged) {
        if (loading || !addressAwaitsLoad_) return;
        addressAwaitsLoad_ = false;
        return urlObserver_(uri ? uri : "", true);
    }
    addressAwaitsLoad_ = loading;
    urlObserver_(uri ? uri : "", !loading);
}

GtkWebViewImpl::~GtkWebViewImpl() {
    stopLoadTimer();
    // The view can outlive this inside its window: none of its signals may reach this after.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
    g_signal_handlers_disconnect_by_data(context_, this);
}

namespace {

// The threads input passes through, here and in the page's process (the newest one, which has
// just committed this load), ask for short slices (InputThreads.h). On the pool: finding the
// page's process reads /proc.
void shortenInputSlices() {
    g_autoptr(GTask) task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_run_in_thread(task, [](GTask* done, gpointer, gpointer, GCancellable*) {
        for (pid_t tid : inputThreads(getpid())) askShortSlice(tid);
        if (auto page = findChildProcess(getpid(), "WebKitWebProcess"))
            for (pid_t tid : inputThreads(*page)) askShortSlice(tid);
        g_task_return_boolean(done, TRUE);
    });
}

}  // namespace

void GtkWebViewImpl::loadChanged(WebKitLoadEvent event) {
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        committed_ = false;
        failed_ = false;
        if (delegate_) delegate_->didStartProvisionalNavigation();
        break;
    case WEBKIT_LOAD_COMMITTED:
        committed_ = true;
        webPid_.reset();
        stopLoadTimer();
        shortenInputSlices();
        break;
    case WEBKIT_LOAD_FINISHED:
        // A failed load also reports FINISHED; it was already reported as a failure.
        if (!failed_ && delegate_) delegate_->didFinishNavigation();
        break;
    default:
        break;
    }
}

void GtkWebViewImpl::loadFailed(const char* uri, GError* error) {
    stopLoadTimer();
    const bool timedOut = timedOut_;
    timedOut_ = false;
    // A load that became a download ends this way: it did not fail, and it did not finish.
    if (error && error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
        failed_ = true;
        return;
    }
    failed_ = true;
    // Stopping a load that timed out reports it as cancelled; it is the timeout that ended it.
    std::string description = timedOut ? "The request timed out." : error && error->message ? error->message : "load failed";
    if (uri) description += " (" + std::string(uri) + ")";
    if (!delegate_) return;
    if (committed_) delegate_->didFailNavigation(description);
    else delegate_->didFailProvisionalNavigation(description);
}

void GtkWebViewImpl::load(const std::string& url, double timeoutSeconds) { loadFrom(url, "", timeoutSeconds); }

void GtkWebViewImpl::loadFrom(const std::string& url, const std::string& referrer, double timeoutSeconds) {
    // WebKitGTK takes no timeout with a request, so the view keeps it: a load whose response
    // has not begun by then is stopped.
    stopLoadTimer();
    timedOut_ = false;
    g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(url.c_str());
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!referrer.empty() && headers) soup_message_headers_replace(headers, "Referer", referrer.c_str());
    webkit_web_view_load_request(view_, request);
    if (timeoutSeconds > 0) loadTimer_ = g_timeout_add(guint(timeoutSeconds * 1000), loadTimedOut, this);
}

gboolean GtkWebViewImpl::loadTimedOut(gpointer self) {
    auto* web = static_cast<GtkWebViewImpl*>(self);
    web->loadTimer_ = 0;
    web->timedOut_ = true;
    webkit_web_view_stop_loading(web->view_);
    return G_SOURCE_REMOVE;
}

void GtkWebViewImpl::stopLoadTimer() {
    if (loadTimer_) g_source_remove(loadTimer_);
    loadTimer_ = 0;
}

void GtkWebViewImpl::reload() {
    // A new navigation: an earlier load's timeout is no longer this one's.
    stopLoadTimer();
    timedOut_ = false;
    webkit_web_view_reload(view_);
}

void GtkWebViewImpl::reloadFromOrigin() {
    stopLoadTimer();
    timedOut_ = false;
    webkit_web_view_reload_bypass_cache(view_);
}

std::string GtkWebViewImpl::url() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

void GtkWebViewImpl::callAsync(const std::string& body, const Json& args, ScriptDone done) {
    callFunction("", body, args, std::move(done), false);
}

void GtkWebViewImpl::callAsyncInWorld(const std::string& world, const std::string& body, const Json& args,
                                      ScriptDone done) {
    callFunction(world, body, args, std::move(done), false);
}

void GtkWebViewImpl::callAsyncWithLongTexts(const std::string& body, const Json& args, ScriptDone done) {
    callFunction("", body, args, std::move(done), true);
}

void GtkWebViewImpl::callAsyncWithText(const std::string& body, const Json& args, const std::string& name,
                                       std::string text, ScriptDone done) {
    if (!isIdentifier(name)) return WebView::callAsyncWithText(body, args, name, std::move(text), std::move(done));
    callFunction("", body, args, std::move(done), false, &name, &text);
}

void GtkWebViewImpl::callFunction(const std::string& world, const std::string& body, const Json& args, ScriptDone done,
                                  bool longTexts, const std::string* textName, std::string* text) {
    // The engine passes only strings, numbers and dictionaries, so the named arguments travel
    // as one JSON text and become parameters of the same names.
    std::string names, values;
    if (args.is_object()) {
        for (auto it = args.begin(); it != args.end(); ++it) {
            if (!isIdentifier(it.key())) continue;
            if (!names.empty()) {
                names += ", ";
                values += ", ";
            }
            names += it.key();
            values += "__quorvaneArgs[" + Json(it.key()).dump() + "]";
        }
    }
    if (textName) {
        names += (names.empty() ? "" : ", ") + *textName;
        values += (values.empty() ? "" : ", ") + std::string("__quorvaneText");
    }
    std::string wrapped = "const __quorvaneArgs = JSON.parse(__quorvaneArgsText);\nreturn await (async function (" + names +
                          ") {\n" + body + "\n}).call(this" + (values.empty() ? "" : ", " + values) + ");";
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    std::string argsText = args.is_object() ? args.dump(-1, ' ', false, Json::error_handler_t::replace) : "{}";
    g_variant_builder_add(&builder, "{sv}", "__quorvaneArgsText", g_variant_new_string(argsText.c_str()));
    if (text) {
        // Callers hand valid UTF-8 without a NUL: the variant takes the text's own bytes (and its
        // terminating NUL) unchecked and uncopied, megabytes at a time.
        auto* held = new std::string(std::move(*text));
        g_variant_builder_add(&builder, "{sv}", "__quorvaneText",
                              g_variant_new_from_data(G_VARIANT_TYPE_STRING, held->c_str(), held->size() + 1, TRUE,
                                                      [](gpointer data) { delete static_cast<std::string*>(data); }, held));
    }
    // The engine reads the arguments within the call but never takes their floating reference:
    // the call gets one of ours, let go after, or every call's arguments stay in memory for good.
    GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&builder));
    webkit_web_view_call_async_javascript_function(
        view_, wrapped.c_str(), -1, arguments, world.empty() ? nullptr : world.c_str(), nullptr, nullptr, scriptFinished,
        handOver(std::make_unique<ScriptCall>(ScriptCall{std::move(done), true, longTexts})));
    g_variant_unref(arguments);
}

void GtkWebViewImpl::evaluate(const std::string& script, ScriptDone done) { evaluateInWorld("", script, std::move(done)); }

void GtkWebViewImpl::evaluateInWorld(const std::string& world, const std::string& script, ScriptDone done) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, world.empty() ? nullptr : world.c_str(), nullptr,
                                        nullptr, scriptFinished,
                                        handOver(std::make_unique<ScriptCall>(ScriptCall{std::move(done), false})));
}

void GtkWebViewImpl::addUserScript(const std::string& source) {
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
}

void GtkWebViewImpl::addUserScriptInWorld(const std::string& world, const std::string& source) {
    WebKitUserScript* script =
        world.empty() ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                      : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(),
                                                         nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    addedScripts_.push_back({world, source, adoptGRef(script)});
}

void GtkWebViewImpl::removeUserScriptInWorld(const std::string& world, const std::string& source) {
    for (auto it = addedScripts_.begin(); it != addedScripts_.end(); ++it) {
        if (it->world != world || it->source != source) continue;
        webkit_user_content_manager_remove_script(content_, it->script);
        addedScripts_.erase(it);
        return;
    }
}

void GtkWebViewImpl::setUserAgent(const std::string& userAgent) {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    if (engineUserAgent_.empty()) engineUserAgent_ = webkit_settings_get_user_agent(settings);
    webkit_settings_set_user_agent(settings, userAgent.empty() ? engineUserAgent_.c_str() : userAgent.c_str());
}

void GtkWebViewImpl::setPageScriptsEnabled(bool enabled) {
    webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(view_), enabled);
}

namespace {

using MessageReceived = std::function<void(const Json&)>;

// A post to an automation handler: answered at once with undefined, the body handed on.
gboolean onAutomationMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto body = jsonOf(value);
    g_autoptr(JSCValue) nothing = jsc_value_new_undefined(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, nothing);
    (*static_cast<MessageReceived*>(data))(body ? *body : Json(nullptr));
    return TRUE;
}

}  // namespace

void GtkWebViewImpl::addMessageHandler(const std::string& name, std::function<void(const Json&)> received) {
    std::string signal = "script-message-with-reply-received::" + name;
    connectOwning(content_, signal.c_str(), G_CALLBACK(onAutomationMessage),
                  std::make_unique<MessageReceived>(std::move(received)));
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, name.c_str(), nullptr);
}

void GtkWebViewImpl::addMessageHandlerInWorld(const std::string& name, const std::string& world) {
    // The signal is the name's, whatever world posts: the page world's connection hears these too.
    if (!world.empty())
        webkit_user_content_manager_register_script_message_handler_with_reply(content_, name.c_str(), world.c_str());
}

std::string GtkWebViewImpl::userAgent() const {
    const gchar* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_));
    return agent ? agent : "";
}

bool GtkWebViewImpl::compiles(const std::string& script) const {
    // A context of its own, in this process: checking runs nothing, and the page's policies do not apply.
    static JSCContext* checker = jsc_context_new();
    return jsc_context_check_syntax(checker, script.data(), static_cast<gssize>(script.size()), JSC_CHECK_SYNTAX_MODE_SCRIPT,
                                    nullptr, 1, nullptr) == JSC_CHECK_SYNTAX_RESULT_SUCCESS;
}

std::string GtkWebViewImpl::engineVersion() const {
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

void GtkWebViewImpl::snapshotPNG(std::function<void(std::optional<std::string>)> done) {
    snapshot(WEBKIT_SNAPSHOT_REGION_VISIBLE, std::move(done));
}

void GtkWebViewImpl::snapshotDocumentPNG(std::function<void(std::optional<std::string>)> done) {
    snapshot(WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, std::move(done));
}

void GtkWebViewImpl::snapshot(WebKitSnapshotRegion region, std::function<void(std::optional<std::string>)> done) {
    // The engine would paint the view's own ground (the window's colour shows through it) where
    // the page paints nothing; a capture of the page shows a browser's white there instead, or
    // the colour a client asked for.
    Color ground = snapshotBackground_.value_or(Color{1, 1, 1, 1});
    webkit_web_view_get_snapshot(view_, region, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                                 nullptr, snapshotTaken, handOver(std::make_unique<Snapshot>(Snapshot{std::move(done), ground})));
}

void GtkWebViewImpl::removeAllWebsiteData(std::function<void()> done) {
    using Done = std::function<void()>;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context_);
    webkit_website_data_manager_clear(data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, websiteDataCleared,
                                      handOver(std::make_unique<Done>(std::move(done))));
}

std::optional<int32_t> GtkWebViewImpl::webProcessIdentifier() const {
    static const char kName[] = "WebKitWebProcess";
    if (!webPid_ || !isChildProcess(*webPid_, getpid(), kName)) webPid_ = findChildProcess(getpid(), kName);
    return webPid_;
}

void GtkWebViewImpl::executeEditingCommand(const std::string& command) {
    static const std::pair<const char*, const char*> names[] = {
        {"Undo", WEBKIT_EDITING_COMMAND_UNDO},       {"Redo", WEBKIT_EDITING_COMMAND_REDO},
        {"Cut", WEBKIT_EDITING_COMMAND_CUT},         {"Copy", WEBKIT_EDITING_COMMAND_COPY},
        {"Paste", WEBKIT_EDITING_COMMAND_PASTE},     {"SelectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
        // The engine runs "Delete" only from its own key bindings; the backward delete is the same edit.
        {"Delete", "DeleteBackward"},
    };
    for (const auto& [name, webkitName] : names) {
        if (command == name) {
            webkit_web_view_execute_editing_command(view_, webkitName);
            return;
        }
    }
    webkit_web_view_execute_editing_command(view_, command.c_str());
}

void GtkWebViewImpl::focus() { gtk_widget_grab_focus(widget()); }

bool GtkWebViewImpl::editingText() const {
    // The engine offers Paste exactly where the selection is editable.
    WebKitEditorState* state = webkit_web_view_get_editor_state(view_);
    return state && webkit_editor_state_is_paste_available(state);
}

void GtkWebViewImpl::setUnderPageColor(const std::optional<Color>& color) {
    if (underPage_ == color) return;
    underPage_ = color;
    // What shows where the page draws nothing; without one the window's ground shows through.
    GdkRGBA rgba = {0, 0, 0, 0};
    if (color) rgba = {color->red, color->green, color->blue, color->alpha};
    if (!keepGroundForPrint(view_, rgba)) webkit_web_view_set_background_color(view_, &rgba);
}

void GtkWebViewImpl::setAppearance(const std::optional<std::string>& appearance) {
    if (appearance_ == appearance) return;
    appearance_ = appearance;
    syncDarkPreference();
}

void GtkWebViewImpl::syncDarkPreference() {
    // GTK 3 has one dark preference per process, and the engine takes the page's
    // prefers-color-scheme from it: the web view's own look wins over the window's.
    gboolean dark = effectiveAppearance() == "dark";
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if (current != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

std::string GtkWebViewImpl::effectiveAppearance() const {
    if (appearance_) return *appearance_;
    return windowAppearance ? windowAppearance() : "?";
}

std::pair<int, int> GtkWebViewImpl::size() const {
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget(), &allocation);
    return {allocation.width, allocation.height};
}

void GtkWebViewImpl::setSize(int width, int height) { gtk_widget_set_size_request(widget(), width, height); }

// The engine renders at the scale of the window the view is in, and GTK 3 scales windows by whole
// factors, for the whole display at once (X11 only: Wayland's scale is the compositor's).
bool GtkWebViewImpl::setDeviceScale(double scale) {
    // Beyond this a full-screen view's pixels no longer fit in memory comfortably.
    constexpr double kMaxDeviceScale = 8;
    GdkDisplay* display = gtk_widget_get_display(widget());
    int current = gtk_widget_get_scale_factor(widget());
    int own = displayScale_.value_or(current);
    double wanted = scale > 0 ? scale : own;
    if (wanted == current) return true;
    if (!GDK_IS_X11_DISPLAY(display) || wanted != std::floor(wanted) || wanted > kMaxDeviceScale) return false;
    displayScale_ = own;
    gdk_x11_display_set_window_scale(display, static_cast<int>(wanted));
    return true;
}

}  // namespace quorvane
