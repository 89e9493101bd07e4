/*
 * Fetches an address with GET through libsoup and hands the caller either the body or a sentence
 * saying what went wrong. One Fetch owns all the state of a request and passes from step to step:
 * send() leads to sent(), which goes on to redirect() and back to send(), or to readMore() and
 * chunkRead() in turn until the stream ends. Each asynchronous call takes ownership through
 * handOver() and its callback regains it with takeBack(). Once a request is under way, finish()
 * ends it, on success and failure alike.
 */
#include "platform/gtk/GtkHttp.h"

#include <libsoup/soup.h>

#include <memory>

#include "platform/gtk/Callback.h"
#include "platform/gtk/GRef.h"

namespace quorvane {

namespace {

// A backstop that frees the connection; callers keep shorter deadlines of their own.
constexpr guint kDeadlineSeconds = 90;
// Five hops are followed and the sixth is refused.
constexpr int kMaxRedirects = 5;

// One path for the whole process, empty until gtkHttpTrustOnly() sets it.
std::string& trustFile() {
    static std::string file;
    return file;
}

// One request under way; handed from each asynchronous step to the next.
struct Fetch {
    GRef<SoupSession> session;
    GRef<SoupMessage> message;
    GRef<GInputStream> stream;
    std::string body;
    size_t maxBytes = 0;
    std::function<void(std::optional<std::string>, std::string)> done;
    GRef<GCancellable> cancellable = adoptGRef(g_cancellable_new());
    guint deadline = 0;
    // Set by the deadline, so that failure() can report the time limit instead of the bare
    // cancellation error.
    bool late = false;
    int redirects = 0;

    ~Fetch() {
        // The timer holds a plain pointer to this object, so it must not outlive it.
        if (deadline) g_source_remove(deadline);
    }
};

// A feed that trickles a byte now and then would otherwise keep the fetch open for ever.
gboolean deadlinePassed(gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    // Returning G_SOURCE_REMOVE ends the timer, so its id is forgotten here; the destructor would
    // otherwise remove a source that is already gone.
    fetch->deadline = 0;
    fetch->late = true;
    // Only the pending step is cancelled; its callback then fails and frees the fetch. If that
    // step had already succeeded, the next one fails at once on the same cancellable.
    g_cancellable_cancel(fetch->cancellable);
    return G_SOURCE_REMOVE;
}

std::string failure(const Fetch& fetch, GError* error, const char* otherwise) {
    if (fetch.late) return "The server did not answer within " + std::to_string(kDeadlineSeconds) + " seconds.";
    return error ? error->message : otherwise;
}

// The request's session and stream are let go of before the caller hears the answer.
void finish(std::unique_ptr<Fetch> fetch, std::optional<std::string> result, std::string error) {
    auto done = std::move(fetch->done);
    fetch.reset();
    done(std::move(result), std::move(error));
}

void readMore(std::unique_ptr<Fetch> fetch);

void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto fetch = takeBack<Fetch>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
        // Built before the call to finish(), because the order in which arguments are evaluated is
        // not fixed and fetch might already have been moved from.
        std::string why = failure(*fetch, error, "read failed");
        return finish(std::move(fetch), std::nullopt, why);
    }
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // An empty chunk marks the end of the stream. An answer without content thus succeeds with an
    // empty body.
    if (size == 0) {
        std::string body = std::move(fetch->body);
        return finish(std::move(fetch), std::move(body), "");
    }
    fetch->body.append(bytes, size);
    // Checked after each chunk, so the body can pass the limit by at most one chunk of 64 KiB
    // before the fetch stops. Exactly maxBytes is still accepted.
    if (fetch->body.size() > fetch->maxBytes) return finish(std::move(fetch), std::nullopt, "The answer is too large.");
    readMore(std::move(fetch));
}

void readMore(std::unique_ptr<Fetch> fetch) {
    // Taken out first: in the call below, handOver() may empty fetch before the other arguments
    // are read. The Fetch itself stays alive and keeps both objects.
    GInputStream* stream = fetch->stream;
    GCancellable* cancellable = fetch->cancellable;
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, cancellable, chunkRead,
                                    handOver(std::move(fetch)));
}

void sent(GObject* source, GAsyncResult* result, gpointer data);

void send(std::unique_ptr<Fetch> fetch) {
    // Redirects are followed here, where each target can be checked.
    soup_message_add_flags(fetch->message, SOUP_MESSAGE_NO_REDIRECT);
    SoupSession* session = fetch->session;
    SoupMessage* message = fetch->message;
    GCancellable* cancellable = fetch->cancellable;
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, cancellable, sent, handOver(std::move(fetch)));
}

// The next hop of a redirect, or the reason it is refused.
void redirect(std::unique_ptr<Fetch> fetch) {
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(fetch->message), "Location");
    // Resolved against the current address, so a Location of "/new.xml" stays on the same host.
    g_autoptr(GUri) next = location ? g_uri_parse_relative(soup_message_get_uri(fetch->message), location, GUriFlags(SOUP_HTTP_URI_FLAGS),
                                                 nullptr)
                          : nullptr;
    if (!next) return finish(std::move(fetch), std::nullopt, "The server redirected to no valid address.");
    bool secure = g_ascii_strcasecmp(g_uri_get_scheme(next), "https") == 0;
    // An address that is not https is refused before the hop is counted.
    if (!secure || ++fetch->redirects > kMaxRedirects)
        return finish(std::move(fetch), std::nullopt,
                      secure ? "The server redirected too many times."
                             : "The server redirected to an address that is not secure.");
    // The old response is let go of before the next request starts. The session, the hop count and
    // the deadline carry over, so the 90 seconds cover the whole chain.
    fetch->stream = {};
    fetch->message = adoptGRef(soup_message_new_from_uri("GET", next));
    send(std::move(fetch));
}

void sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto fetch = takeBack<Fetch>(data);
    g_autoptr(GError) error = nullptr;
    fetch->stream = adoptGRef(soup_session_send_finish(SOUP_SESSION(source), result, &error));
    if (!fetch->stream) {
        std::string why = failure(*fetch, error, "request failed");
        return finish(std::move(fetch), std::nullopt, why);
    }
    guint status = soup_message_get_status(fetch->message);
    if (SOUP_STATUS_IS_REDIRECTION(status)) return redirect(std::move(fetch));
    if (status != SOUP_STATUS_OK)
        return finish(std::move(fetch), std::nullopt, "The server answered " + std::to_string(status) + ".");
    readMore(std::move(fetch));
}

}  // namespace

void gtkHttpGet(const std::string& url, size_t maxBytes,
                std::function<void(std::optional<std::string>, std::string)> done) {
    auto fetch = std::make_unique<Fetch>();
    fetch->message = adoptGRef(soup_message_new("GET", url.c_str()));
    // Here done runs before gtkHttpGet() returns; callers must be ready for that.
    if (!fetch->message) return done(std::nullopt, "Not a valid address.");
    fetch->session = adoptGRef(soup_session_new_with_options("timeout", 30, nullptr));
    if (!trustFile().empty()) {
        g_autoptr(GTlsDatabase) database = g_tls_file_database_new(trustFile().c_str(), nullptr);
        if (database) soup_session_set_tls_database(fetch->session, database);
    }
    fetch->maxBytes = maxBytes;
    fetch->done = std::move(done);
    // The fetch object lives until its last step finishes, which the cancellation hastens.
    fetch->deadline = g_timeout_add_seconds(kDeadlineSeconds, deadlinePassed, fetch.get());
    send(std::move(fetch));
}

// Applies to fetches started afterwards, as each one reads the path when it sets up its session.
// An empty path leaves the session's default trust in place.
void gtkHttpTrustOnly(const std::string& caFile) { trustFile() = caFile; }

}  // namespace quorvane
