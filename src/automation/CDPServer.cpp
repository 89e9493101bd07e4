/*
 * Listens on loopback, turns each accepted socket into one HTTP answer or a lasting WebSocket, and
 * hands decoded commands to route. A connection is owned by pending_ while its head is read; an
 * upgrade moves it into a WS owned by sockets, and the other answers close it. Callbacks that can
 * run late hold weak pointers or a lifetime guard, because the client or the server may be gone by
 * then. On a server told to hold, commands and page-loading requests wait in held_ until serve
 * runs them in order of arrival.
 */
#include "automation/CDPServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib-unix.h>

#include "automation/CDPProtocolDescriptor.h"
#include "automation/CDPSessions.h"
#include "automation/Evaluation.h"
#include "automation/HttpHead.h"
#include "platform/LoopbackPeer.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// Seconds since 1970 in plain decimal with a fractional part: the shortest text that reads back.
std::string timeText(double seconds) {
    // The largest double has 309 digits before the point and the smallest needs fewer than 350
    // characters, so 400 bytes hold any value.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // A whole number comes out bare: 12 becomes "12.0".
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// Outside bytes go to a terminal: control characters are shown as '?'.
std::string printable(const std::string& text) {
    std::string out = text;
    // The cast keeps UTF-8 bytes from 0x80 up: as signed chars they would be negative and count as
    // control characters.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return out;
}

const char kForbidden[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
const char kTooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const char kTimeout[] = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

}  // namespace

void cdpLog(const std::string& text) {
    std::string line = "cdp: " + text + "\n";
    // Written directly, without stdio buffering, so a client waiting for a line sees it at once.
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

// --- Conn -----------------------------------------------------------------------------------

CDPServer::Conn::~Conn() { cancel(); }

void CDPServer::Conn::receive(OnData callback) {
    onData_ = std::move(callback);
    // Later calls only swap the callback, which is how an upgraded connection changes from head
    // reading to frames.
    if (src_ || fd < 0) return;
    // The watch holds a weak pointer, so it does not keep the connection alive; GLib frees the
    // holder when the source goes. It needs a Conn owned by a shared_ptr.
    auto* holder = new std::weak_ptr<Conn>(weak_from_this());
    src_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, holder,
                              [](gpointer p) { delete static_cast<std::weak_ptr<Conn>*>(p); });
}

gboolean CDPServer::Conn::readable(gint, GIOCondition, gpointer data) {
    // Held for the whole handler: the callback may drop the last owner.
    std::shared_ptr<Conn> conn = static_cast<std::weak_ptr<Conn>*>(data)->lock();
    if (!conn || conn->fd < 0) return G_SOURCE_REMOVE;
    // One buffer serves all connections, as reads run on the main context only. The view handed to
    // the callback is overwritten by the next read, so whoever needs the bytes later copies them.
    static char buffer[65536];
    ssize_t n = ::recv(conn->fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return G_SOURCE_CONTINUE;
    // A copy: the callback may replace itself (an upgrade) or be cleared (a cancel).
    OnData callback = conn->onData_;
    // Zero is the peer's end of stream and a negative count a real error; the callback gets
    // nullopt for both.
    if (n < 1) {
        if (callback) callback(std::nullopt);
        conn->cancel();
        // cancel has already removed this source, so the value returned no longer matters.
        return G_SOURCE_CONTINUE;
    }
    if (callback) callback(std::string_view(buffer, static_cast<size_t>(n)));
    return G_SOURCE_CONTINUE;
}

void CDPServer::Conn::send(std::string_view bytes) {
    if (fd < 0 || bytes.empty()) return;
    // Only what waits behind the message being written counts: a client behind by that much has
    // stopped reading, while one large reply is simply read as it goes, and what comes meanwhile
    // waits its turn.
    while (!ends_.empty() && ends_.front() <= written_) ends_.pop_front();
    // With a 100 MB message half sent, ends_.front() and appended_ are both 100 MB, so the
    // difference is 0 and a 70 MB one is still queued. The next send then finds 70 MB behind the
    // first, above the 64 MiB limit, and closes.
    if (!ends_.empty() && appended_ - ends_.front() > maxQueued) {
        cdpLog("a client that stopped reading passed " + std::to_string(maxQueued) + " queued bytes; closed");
        // The memory is freed now, but the descriptor and its read watch stay, so that the owner
        // learns of the end through its callback.
        out_.clear();
        outStart_ = 0;
        ends_.clear();
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    out_.append(bytes);
    appended_ += bytes.size();
    ends_.push_back(appended_);
    // Appending before flushing keeps the order of messages. A write watch is made only for bytes
    // left over, and only if none is running.
    if (!flush() || queued() == 0 || writeSrc_) return;
    auto* holder = new std::weak_ptr<Conn>(weak_from_this());
    writeSrc_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, GIOCondition(G_IO_OUT | G_IO_HUP | G_IO_ERR), writable,
                                   holder, [](gpointer p) { delete static_cast<std::weak_ptr<Conn>*>(p); });
}

bool CDPServer::Conn::flush() {
    while (queued() > 0 && fd >= 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(fd, out_.data() + outStart_, queued(), MSG_NOSIGNAL);
        if (n > 0) {
            outStart_ += static_cast<size_t>(n);
            written_ += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A write that fails otherwise drops what was queued; the reader finds out the rest.
        out_.clear();
        outStart_ = 0;
        ends_.clear();
        return false;
    }
    if (queued() == 0) {
        out_.clear();
        outStart_ = 0;
    } else if (outStart_ > (size_t(1) << 20) && outStart_ > out_.size() / 2) {
        // Written bytes stay in front until they pass 1 MiB and half the buffer, so each erase
        // moves less than was written: with 3 of 5 MiB sent, it moves 2.
        out_.erase(0, outStart_);
        outStart_ = 0;
    }
    return true;
}

gboolean CDPServer::Conn::writable(gint, GIOCondition, gpointer data) {
    std::shared_ptr<Conn> conn = static_cast<std::weak_ptr<Conn>*>(data)->lock();
    if (!conn || conn->fd < 0) return G_SOURCE_REMOVE;
    if (conn->flush() && conn->queued() > 0) return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten here: cancel must not
    // remove it again, and send must be able to start a new watch.
    conn->writeSrc_ = 0;
    return G_SOURCE_REMOVE;
}

// Can be called repeatedly, as each handle is cleared once released; the destructor relies on
// this.
void CDPServer::Conn::cancel() {
    if (src_) {
        // Sources go before the descriptor is closed, or they would watch a number the system may
        // already have given to another file.
        g_source_remove(src_);
        src_ = 0;
    }
    if (writeSrc_) {
        g_source_remove(writeSrc_);
        writeSrc_ = 0;
    }
    out_.clear();
    outStart_ = 0;
    ends_.clear();
    onData_ = nullptr;
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// --- WS -------------------------------------------------------------------------------------

CDPServer::WS::WS(std::shared_ptr<Conn> conn, CDPServer& server)
    : c(std::move(conn)), server_(&server), serverAlive_(server.lifetime_.guard()) {}

void CDPServer::WS::start(std::string_view rest) {
    // Frames may have arrived in the same read as the request head. They are handled first; if
    // they end the connection, receive finds no descriptor and starts no watch.
    if (!rest.empty()) received(rest);
    std::weak_ptr<WS> weak = weak_from_this();
    // Weak, because the WS owns the Conn that stores this callback: a strong pointer would keep
    // both alive forever.
    c->receive([weak](std::optional<std::string_view> bytes) {
        if (auto ws = weak.lock()) ws->received(bytes);
    });
}

void CDPServer::WS::received(std::optional<std::string_view> bytes) {
    // server_->closed drops the map's reference, so this one keeps the object alive until the
    // method returns.
    std::shared_ptr<WS> self = shared_from_this();
    if (!bytes) {
        if (serverAlive_) server_->closed(*this);
        return;
    }
    for (auto& e : decoder_.feed(*bytes)) {
        // Checked for each event, since one read can carry several and handling one may end the
        // server.
        if (!serverAlive_) return;
        switch (e.kind) {
        case websocket::Event::message:
            dispatch(e.payload);
            break;
        case websocket::Event::ping:
            frame(websocket::pong, e.payload);
            break;
        case websocket::Event::close:
        case websocket::Event::fail: {
            // A close is answered with its own payload. A failure sends its status as two bytes,
            // high byte first: 1002 goes out as 03 EA.
            std::string status = e.payload;
            if (e.kind == websocket::Event::fail)
                status = {static_cast<char>(e.status >> 8), static_cast<char>(e.status & 0xff)};
            frame(websocket::close, status);
            // The close frame is sent before this, because cancel drops whatever the socket has
            // not taken.
            c->cancel();
            server_->closed(*this);
            return;
        }
        }
    }
}

void CDPServer::WS::frame(uint8_t opcode, std::string_view payload) { c->send(websocket::frame(opcode, payload)); }

int64_t CDPServer::WS::relay(int64_t id, const std::string& sessionId) {
    // Two sessions may both use id 5, so each relayed command gets a number of its own, counting
    // up from -2^53, and sendJson swaps the client's id back in.
    int64_t stand = nextRelay_++;
    relayed_[stand] = {id, sessionId};
    return stand;
}

// Answers only until the reply is sent, which removes the entry.
std::string CDPServer::WS::sessionOf(int64_t id) const {
    auto it = relayed_.find(id);
    return it == relayed_.end() ? std::string() : it->second.second;
}

void CDPServer::WS::sendJson(const Json& message) {
    std::string text;
    try {
        auto id = message.find("id");
        // Events carry no id and skip the lookup.
        if (!relayed_.empty() && id != message.end() && id->is_number_integer()) {
            auto it = relayed_.find(id->get<int64_t>());
            if (it != relayed_.end()) {
                Json out = message;
                out["id"] = it->second.first;
                out["sessionId"] = it->second.second;
                relayed_.erase(it);
                text = out.dump();
                frame(websocket::text, text);
                return;
            }
        }
        text = message.dump();
    } catch (const Json::exception&) {
        // dump throws on text that is not valid UTF-8; such a message is not sent, and the
        // exception stays out of the GLib callbacks above.
        return;
    }
    frame(websocket::text, text);
}

void CDPServer::WS::dispatch(std::string_view message) {
    if (serverAlive_ && !server_->serving_) {
        std::weak_ptr<WS> weak = weak_from_this();
        // The view does not outlast the event it came from, so a held command keeps its own copy
        // of the text.
        server_->held_.push_back([weak, text = std::string(message)] {
            if (auto ws = weak.lock()) ws->dispatch(text);
        });
        return;
    }
    auto command = websocket::decodeCommand(message);
    if (!command || !serverAlive_) return;
    server_->route(*this, *command);
}

// --- CDPServer: listener and requests -------------------------------------------------------

namespace {

std::string randomEvaluatorName() {
    char name[48];
    g_snprintf(name, sizeof name, "__quorvaneEvaluate%08X%08X", g_random_int(), g_random_int());
    return name;
}

}  // namespace

// sessions_ is declared before evaluatorName_ and so is built first: the constructor of
// CDPSessions must not read the name.
CDPServer::CDPServer(uint16_t port_, AppContext& app)
    : port(port_), app_(app), sessions_(std::make_unique<CDPSessions>(*this)), evaluatorName_(randomEvaluatorName()) {
    // Documents get the evaluator as they start; one that started before has it put there by the
    // first evaluation in it.
    if (app_.web()) app_.web()->addUserScript(evaluatorScript());
}

std::string CDPServer::evaluatorScript() const { return evaluation::documentStartScript(evaluatorName_, sessions_->tableName()); }

CDPServer::~CDPServer() {
    // Ended first, so delayed callbacks and sockets still held elsewhere stop using the server
    // while its members are taken down.
    lifetime_.end();
    sessions_.reset();
    if (acceptSource_) g_source_remove(acceptSource_);
    if (listenFD >= 0) ::close(listenFD);
    sockets.clear();
    pending_.clear();
}

void CDPServer::start() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Saved at once, since later calls may overwrite errno before it is logged.
    int err = errno;
    bool ok = fd >= 0;
    if (ok) {
        // Address reuse lets a restarted server bind while old connections on the port are still
        // in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0;
        err = errno;
    }
    if (!ok) {
        if (fd >= 0) ::close(fd);
        ++bindTries;
        // Fifty attempts with 0.2 s between them give an earlier holder of the port about 9.8 s to
        // let go; only the last failure is logged.
        if (bindTries < kBindAttempts) {
            auto alive = lifetime_.guard();
            app_.platform().dispatch.after(0.2, [this, alive] {
                if (alive) start();
            });
        } else {
            cdpLog("cannot bind " + std::to_string(port) + ": " + std::strerror(err));
        }
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    listenFD = fd;
    acceptSource_ = g_unix_fd_add(fd, G_IO_IN, acceptReady, this);
    bound_ = true;
    if (serving_) sayListening();
}

// Said once the server both listens and serves: clients wait for this line.
void CDPServer::sayListening() { cdpLog("listening " + timeText(app_.now())); }

void CDPServer::serve() {
    if (serving_) return;
    // Set before the held work runs, or dispatch would put each command straight back into held_.
    serving_ = true;
    if (bound_) sayListening();
    // Moved to a local first, so the loop does not walk a vector that a callback could change.
    auto held = std::move(held_);
    held_.clear();
    for (auto& run : held) run();
}

gboolean CDPServer::acceptReady(gint, GIOCondition, gpointer data) {
    static_cast<CDPServer*>(data)->acceptAll();
    return G_SOURCE_CONTINUE;
}

// Accepts until the non-blocking listener has no more, since one readiness call can stand for
// several connections.
void CDPServer::acceptAll() {
    for (;;) {
        int fd = ::accept4(listenFD, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A refused descriptor is already closed there; an accepted one belongs to the Conn made
        // below.
        if (!fromOwnUser(fd)) continue;
        // Replies are small and each one is awaited: no coalescing delay.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        accept(std::make_shared<Conn>(fd));
    }
}

// Another user of the machine reaches the loopback port too, and a client can read and write
// whatever this user can: only this user's own programs are served, before a byte is read.
bool CDPServer::fromOwnUser(int fd) {
    std::optional<uid_t> peer = loopbackPeerUid(fd);
    // An empty optional equals no uid, so a peer that cannot be identified is refused as well.
    if (peer == ::geteuid()) return true;
    std::string who = peer ? "uid " + std::to_string(*peer) : "an unknown user";
    cdpLog("refused a connection from " + who + " " + timeText(app_.now()));
    app_.append("cdpRefused", "a connection from " + who);
    ::close(fd);
    return false;
}

void CDPServer::accept(const std::shared_ptr<Conn>& conn) {
    // The map is the owner during head reading, as both callbacks below hold the connection
    // weakly.
    pending_[conn.get()] = conn;
    // Shared by successive reads, because a head may arrive in pieces.
    auto buffer = std::make_shared<std::string>();
    auto alive = lifetime_.guard();
    std::weak_ptr<Conn> weak = conn;
    conn->receive([this, alive, weak, buffer](std::optional<std::string_view> bytes) {
        if (!alive) return;
        auto c = weak.lock();
        if (!c) return;
        if (!bytes) {
            pending_.erase(c.get());
            return;
        }
        request(c, *buffer, *bytes);
    });
    app_.platform().dispatch.after(kHeadTimeout, [this, alive, weak] {
        if (!alive) return;
        auto c = weak.lock();
        // Being in pending_ means not yet answered, so the timer leaves upgraded and finished
        // connections alone.
        if (!c || !pending_.count(c.get())) return;
        c->send(kTimeout);
        finishPending(*c);
    });
}

void CDPServer::finishPending(Conn& conn) {
    // Cancelled before the erase, which may drop the last owner and leave the reference dangling.
    conn.cancel();
    pending_.erase(&conn);
}

void CDPServer::request(const std::shared_ptr<Conn>& conn, std::string& buffer, std::string_view bytes) {
    buffer.append(bytes);
    HeadSplit split = splitHead(buffer);
    if (split.status == HeadSplit::incomplete) return;
    if (split.status == HeadSplit::tooLarge) {
        cdpLog("request head above " + std::to_string(HttpHead::kMaxBytes) + " bytes refused " + timeText(app_.now()));
        conn->send(kTooLarge);
        finishPending(*conn);
        return;
    }
    buffer.clear();
    HttpHead head = HttpHead::parse(split.head);
    cdpLog(printable(head.method) + " " + printable(head.path) + " " + timeText(app_.now()));
    switch (judge(head)) {
    case HeadVerdict::refuse:
        conn->send(kForbidden);
        finishPending(*conn);
        return;
    case HeadVerdict::upgrade:
        // The dereference relies on judge choosing upgrade only when this header is present.
        upgrade(conn, *head.header("sec-websocket-key"), split.rest);
        return;
    case HeadVerdict::discovery:
        // Only a request that opens a new target loads a page; other discovery is answered even
        // while the server holds.
        if (!serving_ && newTargetURL(head.path)) {
            std::weak_ptr<Conn> weak = conn;
            held_.push_back([this, weak, path = head.path] {
                auto c = weak.lock();
                // The client may have hung up or timed out during the wait, and both take it out
                // of pending_.
                if (!c || !pending_.count(c.get())) return;
                http(*c, path);
                finishPending(*c);
            });
            return;
        }
        http(*conn, head.path);
        finishPending(*conn);
        return;
    }
}

void CDPServer::upgrade(const std::shared_ptr<Conn>& conn, const std::string& key, std::string_view rest) {
    // Sent before the WS starts, so that no frame can precede the handshake answer.
    conn->send(websocket::upgradeResponse(key));
    std::shared_ptr<Conn> owned = conn;
    pending_.erase(conn.get());
    auto ws = std::make_shared<WS>(std::move(owned), *this);
    // Registered before start, which may already handle a close: closed then finds the entry to
    // erase, and no dead socket stays in the map.
    sockets[ws.get()] = ws;
    ws->start(rest);
}

void CDPServer::http(Conn& conn, const std::string& path) {
    // Navigation goes first because it updates pageURL, which the discovery answer below reports.
    if (auto url = newTargetURL(path)) navigate(*url);
    if (path.rfind("/json/protocol", 0) == 0) return conn.send(discoveryResponse(protocolDescriptor()));
    conn.send(discoveryResponse(discoveryBody(path, port, pageURL)));
}

// The caller must hold its own reference, as received does, because ws is still used after the map
// lets go of it.
void CDPServer::closed(WS& ws) {
    if (sessions_) sessions_->closed(ws);
    sockets.erase(&ws);
    releaseTouches(ws);
}

WebView* CDPServer::webView() const { return app_.web(); }
Dispatch& CDPServer::dispatch() const { return app_.platform().dispatch; }
double CDPServer::now() const { return app_.now(); }

void CDPServer::navigate(const std::string& url, const std::string& referrer) {
    if (!isLoadableURL(url)) return;
    // Recorded even without a web view, so discovery reports the requested address; a refused URL
    // leaves the previous one.
    pageURL = url;
    if (app_.web()) app_.web()->loadFrom(url, referrer, 60.0);
}

}  // namespace quorvane
