/*
 * Follows the resources a web view loads and tells one observer about them. onResourceLoadStarted
 * sorts each new load by address: those of the app's scheme only enter the SchemeResources list,
 * while http, https, file and data loads get a ResourceState, kept on the resource, and a first
 * event. The resource's signals then build further events from copies of that state, one for each
 * redirect and a single closing one. Bytes are not gathered along the way: a ResponseBody asks the
 * engine for them when it is read.
 */
#include "platform/gtk/GtkResourceLoads.h"

#include <libsoup/soup.h>

#include "platform/gtk/Callback.h"

namespace quorvane {

namespace {

// Ids of these loads sit far above the scheme's, which count from one.
constexpr uint64_t kFirstResourceId = uint64_t(1) << 48;

// Shared by all loads of one view. Each watch counts from the same first id, so ids tell loads
// apart within a view, not between two views.
struct LoadWatch {
    std::shared_ptr<SchemeObserver> observer;
    std::shared_ptr<SchemeResources> schemeResources;
    uint64_t nextId = kFirstResourceId;
};

void bytesRead(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the callback that readResource handed over, so it is freed when this function
    // returns; every path below calls it once.
    auto done = takeBack<std::function<void(std::optional<std::string>)>>(data);
    auto* resource = WEBKIT_WEB_RESOURCE(source);
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    g_autofree guchar* bytes = webkit_web_resource_get_data_finish(resource, result, &length, &error);
    if (!bytes) return (*done)(std::nullopt);
    // Where it kept no bytes (a child frame's document, a fetch) the engine answers one NUL; only
    // an answer that said it was one byte long is that byte.
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    // A lone NUL with no response, or with a stated length of 0, gives nullopt; with a stated
    // length of 1 it is returned as a one-byte string.
    bool oneByte = response && webkit_uri_response_get_content_length(response) == 1;
    if (length == 1 && bytes[0] == 0 && !oneByte) return (*done)(std::nullopt);
    (*done)(std::string(reinterpret_cast<const char*>(bytes), length));
}

// Reads a resource's bytes from the engine, which keeps them with the page's document.
void readResource(WebKitWebResource* resource, std::function<void(std::optional<std::string>)> done) {
    // The read ends after this call returns, so the callback moves to the heap. Its type must stay
    // the one bytesRead takes back, as the gpointer between them carries none.
    webkit_web_resource_get_data(resource, nullptr, bytesRead, handOver(std::make_unique<decltype(done)>(std::move(done))));
}

class ResourceBody : public ResponseBody {
public:
    explicit ResourceBody(WebKitWebResource* resource) : resource_(resource) {}
    void read(std::function<void(std::optional<std::string>)> done) override { readResource(resource_.get(), std::move(done)); }

private:
    // Holds a reference, so the bytes can still be asked for after the load has ended.
    GRef<WebKitWebResource> resource_;
};

// An answer of the app's scheme: read from the latest load of its address when asked, as the
// engine may not have finished reading it when the scheme answers.
class SchemeBody : public ResponseBody {
public:
    // The weak pointer lets a body outlive the list without keeping it alive; a read after the
    // list is gone answers nullopt.
    SchemeBody(std::weak_ptr<SchemeResources> resources, std::string url) : resources_(std::move(resources)), url_(std::move(url)) {}
    void read(std::function<void(std::optional<std::string>)> done) override {
        auto resources = resources_.lock();
        WebKitWebResource* resource = resources ? resources->latest(url_) : nullptr;
        if (!resource) return done(std::nullopt);
        readResource(resource, std::move(done));
    }

private:
    std::weak_ptr<SchemeResources> resources_;
    std::string url_;
};

// What is known of one load between its signals. `started` is the pattern for later events:
// handlers copy it and fill in the copy, so the id and mainDocument stay the same from first to
// last.
struct ResourceState {
    std::shared_ptr<SchemeObserver> observer;
    SchemeRequestEvent started;
    bool reported = false;
};

// A header sent twice stays two pairs, and null headers give an empty list.
std::vector<std::pair<std::string, std::string>> headersOf(SoupMessageHeaders* headers) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!headers) return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value);
    return out;
}

// The standard reason phrase of an HTTP status; the engine keeps none of the response's own.
std::string statusPhrase(int status) {
    const char* phrase = status > 0 ? soup_status_get_phrase(static_cast<guint>(status)) : nullptr;
    return phrase ? phrase : "";
}

// The scheme is compared without regard to case, so "HTTPS:" counts; a null address, one without a
// scheme, or another scheme such as "about:" does not.
bool watched(const char* uri) {
    if (!uri) return false;
    g_autofree char* scheme = g_uri_parse_scheme(uri);
    return scheme && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0 ||
                      g_ascii_strcasecmp(scheme, "file") == 0 || g_ascii_strcasecmp(scheme, "data") == 0);
}

// The engine sends "finished" after a failure as well, so the first report wins and the later one
// is dropped. The flag is set before the observer runs, so nothing it sets off can report the load
// again.
void report(ResourceState& state, const SchemeRequestEvent& event) {
    if (state.reported) return;
    state.reported = true;
    if (*state.observer) (*state.observer)(event);
}

void onResourceFailed(WebKitWebResource*, GError* error, gpointer data) {
    auto& state = *static_cast<ResourceState*>(data);
    SchemeRequestEvent event = state.started;
    event.answered = event.stopped = true;
    event.errorText = networkErrorName(error);
    event.canceled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
    report(state, std::move(event));
}

void onResourceTLSFailed(WebKitWebResource*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
    auto& state = *static_cast<ResourceState*>(data);
    SchemeRequestEvent event = state.started;
    event.answered = event.stopped = true;
    event.errorText = "net::ERR_CERT_AUTHORITY_INVALID";
    report(state, std::move(event));
}

void onResourceFinished(WebKitWebResource* resource, gpointer data) {
    auto& state = *static_cast<ResourceState*>(data);
    SchemeRequestEvent event = state.started;
    event.answered = true;
    if (WebKitURIResponse* response = webkit_web_resource_get_response(resource)) {
        event.status = static_cast<int>(webkit_uri_response_get_status_code(response));
        event.statusText = statusPhrase(event.status);
        event.headers = headersOf(webkit_uri_response_get_http_headers(response));
        // The length the response announced, not a count of bytes received.
        event.size = static_cast<size_t>(webkit_uri_response_get_content_length(response));
        if (const char* uri = webkit_uri_response_get_uri(response)) event.url = uri;
    }
    // The body refers to the resource, and the state is kept on that resource: putting it in the
    // event's copy, not in `started`, avoids a cycle that would keep both alive.
    event.body = std::make_shared<ResourceBody>(resource);
    // A file or data load has no HTTP status; what arrived is a success.
    if (event.status == 0 && (g_str_has_prefix(event.url.c_str(), "file:") || g_str_has_prefix(event.url.c_str(), "data:")))
        event.status = 200;
    report(state, std::move(event));
}

// Every request the resource sends; one with a redirected answer is the next hop of a redirect.
void onResourceSentRequest(WebKitWebResource*, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer data) {
    auto& state = *static_cast<ResourceState*>(data);
    const char* uri = webkit_uri_request_get_uri(request);
    // A request without a redirected answer is the load's first, which onResourceLoadStarted has
    // already told.
    if (!redirected || !uri || state.reported) return;
    RedirectAnswer answer;
    const char* from = webkit_uri_response_get_uri(redirected);
    // For a load going from A to B to C, the first hop has url B and falls back on A here;
    // `started.url` then becomes B, which is the fallback for the hop to C. So this must be read
    // before `started` is updated.
    answer.redirectedFrom = from ? from : state.started.url;
    answer.status = static_cast<int>(webkit_uri_response_get_status_code(redirected));
    answer.statusText = statusPhrase(answer.status);
    answer.headers = headersOf(webkit_uri_response_get_http_headers(redirected));
    SchemeRequestEvent hop = state.started;
    hop.url = uri;
    hop.requestHeaders = headersOf(webkit_uri_request_get_http_headers(request));
    if (const char* method = webkit_uri_request_get_http_method(request)) hop.method = method;
    hop.redirect = std::move(answer);
    // Later reports of the resource are of the request as it now stands.
    state.started.url = hop.url;
    state.started.method = hop.method;
    state.started.requestHeaders = hop.requestHeaders;
    if (*state.observer) (*state.observer)(hop);
}

void onResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request, gpointer data) {
    auto& watch = *static_cast<LoadWatch*>(data);
    const char* uri = webkit_uri_request_get_uri(request);
    // Tested before the observer, so the scheme's bodies can be read even when nobody observes.
    if (uri && g_str_has_prefix(uri, kSchemePrefix)) return watch.schemeResources->add(uri, resource);
    if (!watched(uri) || !*watch.observer) return;
    auto state = std::make_unique<ResourceState>();
    state->observer = watch.observer;
    state->started.id = watch.nextId++;
    state->started.url = uri;
    if (const char* method = webkit_uri_request_get_http_method(request)) state->started.method = method;
    state->started.requestHeaders = headersOf(webkit_uri_request_get_http_headers(request));
    state->started.mainDocument = resource == webkit_web_view_get_main_resource(view);
    (*watch.observer)(state->started);
    // The state lives as long as the resource, which keeps the raw pointer valid for the four
    // handlers below. They are connected after the first event, so that event precedes all others.
    ResourceState* kept = keepWithObject(resource, "quorvane-load", std::move(state));
    g_signal_connect(resource, "failed", G_CALLBACK(onResourceFailed), kept);
    g_signal_connect(resource, "failed-with-tls-errors", G_CALLBACK(onResourceTLSFailed), kept);
    g_signal_connect(resource, "finished", G_CALLBACK(onResourceFinished), kept);
    g_signal_connect(resource, "sent-request", G_CALLBACK(onResourceSentRequest), kept);
}

}  // namespace

std::string networkErrorName(const GError* error) {
    if (!error) return "net::ERR_FAILED";
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        if (error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return "net::ERR_ABORTED";
        if (error->code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST) return "net::ERR_FILE_NOT_FOUND";
        if (error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) return "net::ERR_UNKNOWN_URL_SCHEME";
    }
    if (error->domain == WEBKIT_POLICY_ERROR) return "net::ERR_ABORTED";
    if (error->domain == G_RESOLVER_ERROR) return "net::ERR_NAME_NOT_RESOLVED";
    if (error->domain == G_TLS_ERROR) return "net::ERR_CERT_AUTHORITY_INVALID";
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED: return "net::ERR_CONNECTION_REFUSED";
        case G_IO_ERROR_HOST_NOT_FOUND: return "net::ERR_NAME_NOT_RESOLVED";
        case G_IO_ERROR_HOST_UNREACHABLE: return "net::ERR_ADDRESS_UNREACHABLE";
        case G_IO_ERROR_NETWORK_UNREACHABLE: return "net::ERR_INTERNET_DISCONNECTED";
        case G_IO_ERROR_TIMED_OUT: return "net::ERR_TIMED_OUT";
        case G_IO_ERROR_CONNECTION_CLOSED: return "net::ERR_CONNECTION_CLOSED";
        case G_IO_ERROR_CANCELLED: return "net::ERR_ABORTED";
        case G_IO_ERROR_NOT_FOUND: return "net::ERR_FILE_NOT_FOUND";
        // Other codes go on to the message tests, as do unlisted codes of WebKit's network domain.
        default: break;
        }
    }
    // Errors said only in words (the network layer's messages) are told apart by them.
    const char* message = error->message ? error->message : "";
    if (strstr(message, "refused")) return "net::ERR_CONNECTION_REFUSED";
    if (strstr(message, "resolv")) return "net::ERR_NAME_NOT_RESOLVED";
    return "net::ERR_FAILED";
}

// Keeps one entry per address, oldest load first. Dropping the address's old entry before checking
// the limit means a reload never pushes out another address: with A and B kept, loading A again
// leaves B, A, and B is the next to go.
void SchemeResources::add(const std::string& url, WebKitWebResource* resource) {
    std::erase_if(latest_, [&url](const auto& kept) { return kept.first == url; });
    if (latest_.size() >= kMost) latest_.erase(latest_.begin());
    latest_.emplace_back(url, GRef<WebKitWebResource>(resource));
}

// The pointer is borrowed: the list's own reference holds it, until the entry is replaced or
// dropped.
WebKitWebResource* SchemeResources::latest(const std::string& url) const {
    for (const auto& [kept, resource] : latest_)
        if (kept == url) return resource.get();
    return nullptr;
}

std::shared_ptr<ResponseBody> SchemeResources::bodyOf(const std::shared_ptr<SchemeResources>& resources, const std::string& url) {
    return std::make_shared<SchemeBody>(resources, url);
}

// `observer` itself must not be null, as the handlers dereference it, though the function inside
// may be empty; loads that start while it is empty are not followed later. The list is shared
// between the watch and the caller.
std::shared_ptr<SchemeResources> watchResourceLoads(WebKitWebView* view, std::shared_ptr<SchemeObserver> observer) {
    auto watch = std::make_unique<LoadWatch>();
    watch->observer = std::move(observer);
    watch->schemeResources = std::make_shared<SchemeResources>();
    auto resources = watch->schemeResources;
    connectOwning(view, "resource-load-started", G_CALLBACK(onResourceLoadStarted), std::move(watch));
    return resources;
}

}  // namespace quorvane
