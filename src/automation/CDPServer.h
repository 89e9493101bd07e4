#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "automation/ProtocolStreams.h"
#include "automation/WebSocket.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane {

class AppContext;
class CDPSessions;

// The loopback automation server: HTTP discovery and a WebSocket subset of the DevTools
// protocol. Everything runs on the main context: fd readiness, replies, retries.
class CDPServer {
public:
    // One accepted TCP connection. Reads arrive through `receive`; sends never wait: what the
    // socket does not take at once is queued and written when it becomes writable.
    class Conn : public std::enable_shared_from_this<Conn> {
    public:
        using OnData = std::function<void(std::optional<std::string_view>)>;
        explicit Conn(int fd) : fd(fd) {}
        ~Conn();
        Conn(const Conn&) = delete;
        Conn& operator=(const Conn&) = delete;

        // Sets the data callback; the first call also starts watching the socket.
        void receive(OnData callback);
        // Writes what the socket takes now and queues the rest. A peer whose queue would pass
        // `maxQueued` has stopped reading: the connection is shut down, and its reader then
        // sees the end of the stream.
        void send(std::string_view bytes);
        // Closes at once; bytes still queued are dropped.
        void cancel();
        bool isOpen() const { return fd >= 0; }
        size_t queued() const { return out_.size() - outStart_; }

        int fd;
        size_t maxQueued = kMaxQueued;
        static constexpr size_t kMaxQueued = size_t(64) << 20;

    private:
        unsigned src_ = 0;
        unsigned writeSrc_ = 0;
        std::string out_;
        size_t outStart_ = 0;
        OnData onData_;
        // Writes queued bytes until the socket would block; false when the connection failed.
        bool flush();
        static gboolean readable(gint fd, GIOCondition condition, gpointer data);
        static gboolean writable(gint fd, GIOCondition condition, gpointer data);
    };

    // One upgraded connection: its transport, its enabled event domains and its frame decoder.
    class WS : public std::enable_shared_from_this<WS> {
    public:
        WS(std::shared_ptr<Conn> conn, CDPServer& server);
        void start(std::string_view rest);
        // The data handler; public so the codec can be driven without a socket.
        void received(std::optional<std::string_view> bytes);
        void frame(uint8_t opcode, std::string_view payload);
        void sendJson(const Json& message);

        std::shared_ptr<Conn> c;
        std::set<std::string> enabled;
        ProtocolStreams streams;
        // Commands of a flat session answered by the connection's own table: the reply to the
        // stand-in id leaves with the client's id and the session's.
        int64_t relay(int64_t id, const std::string& sessionId);

    private:
        CDPServer* server_;
        std::weak_ptr<bool> serverAlive_;
        websocket::Decoder decoder_;
        std::map<int64_t, std::pair<int64_t, std::string>> relayed_;
        int64_t nextRelay_ = -(int64_t(1) << 53);
        void dispatch(std::string_view message);
    };

    CDPServer(uint16_t port, AppContext& app);
    ~CDPServer();
    CDPServer(const CDPServer&) = delete;
    CDPServer& operator=(const CDPServer&) = delete;

    void start();
    void navigate(const std::string& url);

    // The method table: at most one reply per command, sometimes later.
    void handle(WS& ws, int64_t id, const std::string& method, const Json& params);
    // A decoded command: a flat session's or the Target domain's go to the sessions, the rest
    // to `handle`.
    void route(WS& ws, const websocket::Command& command);
    // The methods `handle` answers, in table order.
    static const std::vector<std::string>& socketMethods();
    // The cookie methods (in CDPCookies.cpp); answered on the page socket and in sessions alike.
    static const std::vector<std::string>& cookieMethods();
    // Those of them that are answered {} and change nothing.
    static const std::set<std::string>& noEffectMethods();
    // What the sessions reach of the run.
    WebView* webView() const;
    Dispatch& dispatch() const;
    double now() const;
    std::shared_ptr<bool> aliveToken() const { return alive_; }
    CDPSessions& sessions() { return *sessions_; }
    // The hidden global the page-socket evaluator lives under in each document.
    const std::string& evaluatorName() const { return evaluatorName_; }
    // Runs `expression` in the page; `done` gets the evaluation answer.
    void evaluate(const std::string& expression, bool awaitPromise, bool byValue, std::function<void(Json)> done);
    // Sends an event to every client that enabled its domain.
    void event(const std::string& method, const Json& params);

    // Takes over an accepted connection (the request reader); also used by tests.
    void accept(std::shared_ptr<Conn> conn);
    void closed(WS& ws);

    const uint16_t port;
    std::string pageURL = "about:blank";
    int listenFD = -1;
    int bindTries = 0;
    std::vector<std::string> nodes;
    std::map<WS*, std::shared_ptr<WS>> sockets;

    // A connection that has not completed its head by then is closed.
    static constexpr double kHeadTimeout = 30.0;
    static constexpr int kBindAttempts = 50;
    // A resize is answered this long after the web view has its new size...
    static constexpr double kMetricsSettle = 0.05;
    // ... or after this long, when it never gets it (a window the desktop keeps smaller).
    static constexpr double kResizeLimit = 2.0;
    // A print the engine has not finished by then is answered with an error.
    static constexpr double kPrintLimit = 60.0;

private:
    AppContext& app_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<CDPSessions> sessions_;
    unsigned acceptSource_ = 0;
    // Connections still reading their request head; the map owns them until they are answered.
    std::map<Conn*, std::shared_ptr<Conn>> pending_;
    // The hidden global under which each document keeps the evaluator once it has run.
    const std::string evaluatorName_;

    static gboolean acceptReady(gint fd, GIOCondition condition, gpointer data);
    void acceptAll();
    // Closes and logs a connection whose other end belongs to another user.
    bool fromOwnUser(int fd);
    void request(const std::shared_ptr<Conn>& conn, std::string& buffer, std::string_view bytes);
    void upgrade(const std::shared_ptr<Conn>& conn, const std::string& key, std::string_view rest);
    void http(Conn& conn, const std::string& path);
    void finishPending(Conn& conn);
    void reply(WS& ws, int64_t id, Json result);
    void replyLater(WS& ws, int64_t id, std::function<void(std::function<void(Json)>)> work);
    void fail(WS& ws, int64_t id, const std::string& message);
    // The emulation, screenshot, DOM and text methods; false when `method` is none of them.
    bool pageMethod(WS& ws, int64_t id, const std::string& method, const Json& params);
    bool cookieMethod(WS& ws, int64_t id, const std::string& method, const Json& params);
    void setDeviceMetrics(WS& ws, int64_t id, const Json& params);
    void setFileInputFiles(WS& ws, int64_t id, const Json& params);
    // Page.printToPDF and the IO streams it answers with; false when `method` is none of them.
    bool printMethod(WS& ws, int64_t id, const std::string& method, const Json& params);
    void printToPDF(WS& ws, int64_t id, const Json& params);
    void evaluateDirectly(const std::string& expression, bool byValue, std::function<void(Json)> done);
    void evaluateInWrapper(const std::string& expression, bool awaitPromise, bool byValue,
                           std::function<void(Json)> done);
};

// "cdp: " lines on standard error.
void cdpLog(const std::string& text);

}  // namespace quorvane
