#include "platform/gtk/GtkHttp.h"

#include <libsoup/soup.h>

#include <memory>

namespace quorvane {

namespace {

struct Fetch {
    SoupSession* session;
    SoupMessage* message;
    GInputStream* stream = nullptr;
    std::string body;
    size_t maxBytes;
    std::function<void(std::optional<std::string>, std::string)> done;

    ~Fetch() {
        if (stream) g_object_unref(stream);
        g_object_unref(message);
        g_object_unref(session);
    }
    void finish(std::optional<std::string> result, std::string error) {
        auto fn = std::move(done);
        delete this;
        fn(std::move(result), std::move(error));
    }
};

void readMore(Fetch* fetch);

void chunkRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
        std::string why = error ? error->message : "read failed";
        if (error) g_error_free(error);
        return fetch->finish(std::nullopt, why);
    }
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
        g_bytes_unref(chunk);
        return fetch->finish(std::move(fetch->body), "");
    }
    fetch->body.append(bytes, size);
    g_bytes_unref(chunk);
    if (fetch->body.size() > fetch->maxBytes) return fetch->finish(std::nullopt, "The answer is too large.");
    readMore(fetch);
}

void readMore(Fetch* fetch) {
    g_input_stream_read_bytes_async(fetch->stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, chunkRead, fetch);
}

void sent(GObject* source, GAsyncResult* result, gpointer data) {
    auto* fetch = static_cast<Fetch*>(data);
    GError* error = nullptr;
    fetch->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!fetch->stream) {
        std::string why = error ? error->message : "request failed";
        if (error) g_error_free(error);
        return fetch->finish(std::nullopt, why);
    }
    guint status = soup_message_get_status(fetch->message);
    if (status != SOUP_STATUS_OK) return fetch->finish(std::nullopt, "The server answered " + std::to_string(status) + ".");
    readMore(fetch);
}

}  // namespace

void gtkHttpGet(const std::string& url, size_t maxBytes,
                std::function<void(std::optional<std::string>, std::string)> done) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (!message) return done(std::nullopt, "Not a valid address.");
    auto* fetch = new Fetch{soup_session_new_with_options("timeout", 30, nullptr), message, nullptr, {}, maxBytes, std::move(done)};
    soup_session_send_async(fetch->session, fetch->message, G_PRIORITY_DEFAULT, nullptr, sent, fetch);
}

}  // namespace quorvane
