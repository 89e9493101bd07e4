// The floor for the Runtime.evaluate round trip: a bare WebKitGTK window on the page and the least
// a DevTools-protocol endpoint can be: discovery, one WebSocket, and each Runtime.evaluate handed
// to webkit_web_view_evaluate_javascript as it stands, its value sent back. No error descriptions,
// no objects, no awaiting: what any WebKitGTK host pays before doing the protocol's work.
// Usage: evaluate-floor PORT URL; prints "cdp: listening" once it accepts connections.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

// Answers a minimal debugging protocol from callbacks on the GTK main loop. A connection taken by
// accepting gets a Client of its own, and readable passes its bytes to head until the WebSocket
// upgrade and to frames after it. Each text frame reaches message, which starts an evaluation in
// the one shared view; evaluated later sends the answer under the id of its call. The callbacks
// share one thread, so the globals and clients have no lock. main sets the port and the view
// before the loop starts, so the callbacks find both ready.
WebKitWebView* view = nullptr;
int port = 0;

struct Client {
    int fd = -1;
    // Bytes received but not yet consumed: a head or a frame may need several reads, and one read
    // may bring several frames.
    std::string in;
    bool upgraded = false;
};

// Resumes after a short send from the count of bytes already taken. A full socket buffer is waited
// out in 50 microsecond sleeps, which hold up the main loop too; on other errors the rest is
// dropped and the caller is not told.
void sendAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return; otherwise SIGPIPE would end the
        // process.
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n > 0) off += size_t(n);
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && errno == EAGAIN) g_usleep(50);
        else return;
    }
}

// Sends one unmasked frame: 0x81 is the final-fragment bit with the text opcode. The length takes
// the shortest form that holds it: 125 sits in the second byte, 300 goes as 126, 0x01, 0x2c.
void sendText(int fd, const std::string& text) {
    std::string frame(1, char(0x81));
    if (text.size() < 126) {
        frame += char(text.size());
    } else if (text.size() < 65536) {
        frame += char(126);
        frame += char(text.size() >> 8);
        frame += char(text.size() & 0xff);
    } else {
        frame += char(127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += char((uint64_t(text.size()) >> shift) & 0xff);
    }
    // Joined into one buffer because, with TCP_NODELAY set, a separate header could leave as a
    // packet of its own.
    sendAll(fd, frame + text);
}

// What an evaluation carries until its result arrives; message allocates it and evaluated deletes
// it.
struct Call {
    int fd;
    int64_t id;
};

Json valueOf(JSCValue* value) {
    if (jsc_value_is_number(value)) {
        double d = jsc_value_to_double(value);
        // Whole numbers below 2^53 go out as integers, so 3 is written 3 and not 3.0, while 0.5
        // stays a double. The finite test guards the cast, which is undefined for NaN and
        // infinity.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
            return {{"type", "number"}, {"value", int64_t(d)}};
        return {{"type", "number"}, {"value", d}};
    }
    if (jsc_value_is_boolean(value)) return {{"type", "boolean"}, {"value", bool(jsc_value_to_boolean(value))}};
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        Json out = {{"type", "string"}, {"value", text ? text : ""}};
        g_free(text);
        return out;
    }
    // Objects and null end here as well, reported like undefined.
    return {{"type", "undefined"}};
}

void evaluated(GObject*, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<Call*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
    // A script that throws gives an error and no value, so valueOf must run only on the other
    // branch.
    Json answer = error ? Json{{"result", {{"type", "undefined"}}}, {"exceptionDetails", {{"text", error->message}}}}
                        : Json{{"result", valueOf(value)}};
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    sendText(call->fd, Json{{"id", call->id}, {"result", answer}}.dump());
    delete call;
}

void message(Client& client, const std::string& text) {
    // With exceptions off, bad JSON gives a discarded value, which the object test also rejects;
    // such text gets no answer.
    Json command = Json::parse(text, nullptr, false);
    if (!command.is_object()) return;
    int64_t id = command.value("id", int64_t(0));
    if (command.value("method", "") != "Runtime.evaluate") {
        sendText(client.fd, Json{{"id", id}, {"result", Json::object()}}.dump());
        return;
    }
    std::string expression = command["params"].value("expression", "");
    webkit_web_view_evaluate_javascript(view, expression.c_str(), -1, nullptr, nullptr, nullptr, evaluated,
                                        new Call{client.fd, id});
}

// The HTTP head: discovery answered and closed, or the WebSocket upgrade accepted.
bool head(Client& client) {
    size_t end = client.in.find("\r\n\r\n");
    if (end == std::string::npos) return true;
    // Header names ignore case, but the key does not. The search uses a lowered copy, and the key
    // is cut from the original at the same offsets.
    std::string lower = client.in.substr(0, end);
    for (char& c : lower) c = char(g_ascii_tolower(c));
    size_t key = lower.find("sec-websocket-key:");
    if (key == std::string::npos) {
        std::string ws = "ws://127.0.0.1:" + std::to_string(port) + "/devtools/page/floor";
        std::string body = Json::array({{{"id", "floor"}, {"type", "page"}, {"url", ""}, {"webSocketDebuggerUrl", ws}}}).dump();
        sendAll(client.fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        ::shutdown(client.fd, SHUT_WR);
        return false;
    }
    // 18 is the length of "sec-websocket-key:". The buffer still holds the closing blank line, so
    // a line end is found even when this header is the last.
    size_t start = key + 18, stop = client.in.find("\r\n", start);
    std::string value = client.in.substr(start, stop - start);
    value.erase(0, value.find_first_not_of(' '));
    value += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    guint8 digest[20];
    gsize length = sizeof digest;
    GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sha1, reinterpret_cast<const guchar*>(value.data()), value.size());
    g_checksum_get_digest(sha1, digest, &length);
    g_checksum_free(sha1);
    gchar* accept = g_base64_encode(digest, length);
    sendAll(client.fd, std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Accept: ") + accept + "\r\n\r\n");
    g_free(accept);
    // Only the head and its blank line go; what follows may already be the first frame.
    client.in.erase(0, end + 4);
    client.upgraded = true;
    return true;
}

// Complete client frames (masked, unfragmented, as DevTools clients send them) off the buffer.
bool frames(Client& client) {
    for (;;) {
        const auto* b = reinterpret_cast<const unsigned char*>(client.in.data());
        size_t have = client.in.size();
        if (have < 2) return true;
        // Lengths up to 125 stand in these seven bits. A masked frame starting its length with
        // 0xfe, 0x01, 0x2c has 256 + 44 = 300 bytes, its mask at offset 4 and its payload at 8.
        size_t length = b[1] & 0x7f, offset = 2;
        if (length == 126) {
            if (have < 4) return true;
            length = (size_t(b[2]) << 8) | b[3];
            offset = 4;
        } else if (length == 127) {
            if (have < 10) return true;
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | b[i];
            offset = 10;
        }
        bool masked = b[1] & 0x80;
        size_t payload = offset + (masked ? 4 : 0);
        // A partial frame stays in the buffer untouched, and the next read parses it again from
        // its first byte.
        if (have < payload + length) return true;
        // A copy, because b points into the buffer that the erase below shifts; the mask and
        // opcode must also be read before that.
        std::string text = client.in.substr(payload, length);
        if (masked)
            for (size_t i = 0; i < length; ++i) text[i] = char(text[i] ^ b[offset + (i & 3)]);
        int opcode = b[0] & 0x0f;
        client.in.erase(0, payload + length);
        if (opcode == 0x8) return false;
        if (opcode == 0x1) message(client, text);
    }
}

gboolean readable(gint fd, GIOCondition, gpointer data) {
    auto* client = static_cast<Client*>(data);
    char buffer[65536];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    bool open = n > 0;
    if (open) {
        client->in.append(buffer, size_t(n));
        // Runs frames straight after a successful upgrade, since a frame that came along with the
        // head would otherwise wait for the next read.
        open = client->upgraded ? frames(*client) : head(*client) && (!client->upgraded || frames(*client));
    }
    // Removing the source goes with deleting the client, which is the data its callback would be
    // given.
    if (!open) {
        ::close(fd);
        delete client;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean accepting(gint fd, GIOCondition, gpointer) {
    int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) return G_SOURCE_CONTINUE;
    // Without this, small answers could be held back to be merged, and the delay would count in
    // the round trip.
    int one = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto* client = new Client;
    client->fd = connection;
    g_unix_fd_add(connection, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, client);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: evaluate-floor PORT URL\n");
        return 2;
    }
    port = std::atoi(argv[1]);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        std::perror("evaluate-floor: bind");
        return 1;
    }
    g_unix_fd_add(fd, G_IO_IN, accepting, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The app's window size: the engine's work per round trip grows with the view it draws.
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(webkit_web_context_new_ephemeral()));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, argv[2]);
    gtk_widget_show_all(window);
    // The socket is already listening here, though the page may still be loading.
    std::fprintf(stderr, "cdp: listening\n");
    gtk_main();
    return 0;
}
