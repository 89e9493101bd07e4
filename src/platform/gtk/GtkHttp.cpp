/*
 * Fetches one address with libsoup on the main loop, without blocking, and hands back either the
 * whole body or an error text. A single Fetch owns the request's state and passes from step to
 * step: sending, checking the status, then reading chunk by chunk until the stream ends. Just one
 * step holds it at a time, and each way out goes through finish(), so the caller is answered once.
 */
#include "platform/gtk/GtkHttp.h"

#include <libsoup/soup.h>

#include <memory>

#include "platform/gtk/Callback.h"

namespace quorvane {

namespace {

// One request under way; handed from each asynchronous step to the next.
struct Fetch {
    SoupSession* session;
    SoupMessage* message;
    GInputStream* stream = nullptr;
    std::string body;
    size_t maxBytes;
    std::function<void(std::optional<std::string>, std::string)> done;

    // The Fetch owns one reference to each; the stream is null until the answer's headers have
    // arrived.
    ~Fetch() {
        if (stream) g_object_unref(stream);
        g_object_unref(message);
        g_object_unref(session);
    }
};

// The request's session and stream are let go of before the caller hears the answer.
void finish(std::unique_ptr<Fetch> fetch, std::optional<std::string> result, std::string error) {
    // Taken out first, because resetting the Fetch would destroy the callback with it.
    auto done = std::move(fetch->done);
    fetch.reset();
    done(std::move(result), std::move(error));
}

void readMore(std::unique_ptr<Fetch> fetch);

void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto fetch = takeBack<Fetch>(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
        std::string why = error ? error->message : "read failed";
        if (error) g_error_free(error);
        return finish(std::move(fetch), std::nullopt, why);
    }
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // A read of zero bytes is the end of the stream, so the body is complete; an empty body is a
    // success too.
    if (size == 0) {
        g_bytes_unref(chunk);
        std::string body = std::move(fetch->body);
        return finish(std::move(fetch), std::move(body), "");
    }
    fetch->body.append(bytes, size);
    g_bytes_unref(chunk);
    // Checked after each chunk, so memory passes the limit by at most one read of 64 KiB. A body
    // of exactly `maxBytes` is accepted, and a larger one yields no partial text.
    if (fetch->body.size() > fetch->maxBytes) return finish(std::move(fetch), std::nullopt, "The answer is too large.");
    readMore(std::move(fetch));
}

void readMore(std::unique_ptr<Fetch> fetch) {
    GInputStream* stream = fetch->stream;
    g_input_stream_read_bytes_async(stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, chunkRead, handOver(std::move(fetch)));
}

void sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto fetch = takeBack<Fetch>(data);
    GError* error = nullptr;
    fetch->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!fetch->stream) {
        std::string why = error ? error->message : "request failed";
        if (error) g_error_free(error);
        return finish(std::move(fetch), std::nullopt, why);
    }
    guint status = soup_message_get_status(fetch->message);
    // Only 200 counts as success; even a 204 is reported as an error.
    if (status != SOUP_STATUS_OK)
        return finish(std::move(fetch), std::nullopt, "The server answered " + std::to_string(status) + ".");
    readMore(std::move(fetch));
}

}  // namespace

void gtkHttpGet(const std::string& url, size_t maxBytes,
                std::function<void(std::optional<std::string>, std::string)> done) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    // libsoup returns null for an address it cannot parse, and the callback then runs before this
    // function returns.
    if (!message) return done(std::nullopt, "Not a valid address.");
    auto fetch = std::make_unique<Fetch>(soup_session_new_with_options("timeout", 30, nullptr), message, nullptr,
                                         std::string(), maxBytes, std::move(done));
    // Read out before the call below, whose arguments include the move that empties `fetch`.
    SoupSession* session = fetch->session;
    soup_session_send_async(session, message, G_PRIORITY_DEFAULT, nullptr, sent, handOver(std::move(fetch)));
}

}  // namespace quorvane
