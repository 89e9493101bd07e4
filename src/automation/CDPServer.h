#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <glib.h>

#include "automation/CDPInput.h"
#include "automation/Evaluation.h"
#include "automation/MethodTable.h"
#include "automation/ProtocolStreams.h"
#include "automation/WebSocket.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/Lifetime.h"
#include "platform/WebView.h"

namespace quorvane {

class AppContext;
class CDPSessions;

// What the cookie store does not keep of a cookie set through the protocol: the scheme and port
// it was told as set for, and the value it was set with (set again by a page, it is the page's).
struct CookieSource {
    std::string value, scheme;
    int port = -1;
};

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
        // Writes what the socket takes now and queues the rest. A peer with more than `maxQueued`
        // bytes waiting behind the message it is being sent when more comes has stopped reading:
        // the connection is shut down, and its reader then sees the end of the stream.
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
        // Bytes ever queued and ever written, and where each message still unsent ends, in those.
        uint64_t appended_ = 0;
        uint64_t written_ = 0;
        std::deque<uint64_t> ends_;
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
        // The session a relayed command came in, or "" for the connection's own.
        std::string sessionOf(int64_t id) const;

    private:
        CDPServer* server_;
        Lifetime::Guard serverAlive_;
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
    // Until `serve`, the server listens and answers discovery, but holds every command and every
    // request that loads a page, so that a client connecting early finds its connection made and
    // its first calls answered the moment the page it was started on is in. A server serves at
    // once unless told to hold.
    void holdUntilServed() { serving_ = false; }
    void serve();
    bool serving() const { return serving_; }
    // Loads `url` in the page, reached from `referrer` when one is given.
    void navigate(const std::string& url, const std::string& referrer = "");

    // A page-socket method: at most one reply per command, sometimes later.
    using Handler = void (CDPServer::*)(WS&, int64_t id, const Json& params);
    // Answers a command of the connection itself (no session) from the domains' tables.
    void handle(WS& ws, int64_t id, const std::string& method, const Json& params);
    // A decoded command: a flat session's or the Target domain's go to the sessions, the rest
    // to `handle`.
    void route(WS& ws, const websocket::Command& command);
    // Every page-socket method by name, the domains' tables together.
    static const std::map<std::string, Handler>& table();
    // The methods `handle` answers.
    static std::vector<std::string> socketMethods();
    // Those of them that are answered {} and change nothing.
    static std::set<std::string> noEffectMethods();
    // What the sessions reach of the run.
    WebView* webView() const;
    // What captures show where the page paints nothing: white, or what a client set.
    Color snapshotGround() const { return snapshotGround_.value_or(Color{1, 1, 1, 1}); }
    // The view's emulated size and scale (scale 0: the display's own, none: left as it is),
    // answered under `id` once the view has the size. `remember` keeps the size from before the
    // first of them, which `restoreViewport` gives back. `accepted` runs once the emulation is
    // not refused, before the view changes.
    void emulateViewport(WS& ws, int64_t id, std::pair<int, int> size, std::optional<double> scale, bool remember,
                         const std::function<void()>& accepted = {});
    void restoreViewport(WS& ws, int64_t id);
    Dispatch& dispatch() const;
    double now() const;
    CDPSessions& sessions() { return *sessions_; }
    AppContext& app() const { return app_; }
    // The hidden global the page-socket evaluator lives under in each document.
    const std::string& evaluatorName() const { return evaluatorName_; }
    // The script that makes it in a document.
    std::string evaluatorScript() const;
    // Runs `expression` in the page; `done` gets the evaluation answer.
    void evaluate(const std::string& expression, bool awaitPromise, bool byValue, std::function<void(Json)> done);
    // Sends an event to every client that enabled its domain.
    void event(const std::string& method, const Json& params);

    // Takes over an accepted connection (the request reader); also used by tests.
    void accept(const std::shared_ptr<Conn>& conn);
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
    Lifetime lifetime_;
    std::unique_ptr<CDPSessions> sessions_;
    unsigned acceptSource_ = 0;
    // Connections still reading their request head; the map owns them until they are answered.
    std::map<Conn*, std::shared_ptr<Conn>> pending_;
    // The view's size before a client emulated another, given back when it clears its metrics.
    std::optional<std::pair<int, int>> viewBeforeMetrics_;
    std::optional<Color> snapshotGround_;
    // The hidden global under which each document keeps the evaluator once it has run.
    const std::string evaluatorName_;
    bool serving_ = true;
    bool bound_ = false;
    // What came in while held, run in its order once served.
    std::vector<std::function<void()>> held_;
    // The clients that intercept the page's drags: their connection and session.
    std::vector<std::pair<std::weak_ptr<WS>, std::string>> dragInterceptors_;
    bool dragsWatched_ = false;
    Input::Touches touches_;
    // The client that has the mouse emit touches, while it is connected (compared, never used).
    const WS* mouseTouches_ = nullptr;

    static gboolean acceptReady(gint fd, GIOCondition condition, gpointer data);
    void acceptAll();
    // Closes and logs a connection whose other end belongs to another user.
    bool fromOwnUser(int fd);
    void request(const std::shared_ptr<Conn>& conn, std::string& buffer, std::string_view bytes);
    void upgrade(const std::shared_ptr<Conn>& conn, const std::string& key, std::string_view rest);
    void http(Conn& conn, const std::string& path);
    void finishPending(Conn& conn);
    void sayListening();
    void reply(WS& ws, int64_t id, Json result);
    void replyLater(WS& ws, int64_t id, const std::function<void(std::function<void(Json)>)>& work);
    void fail(WS& ws, int64_t id, const std::string& message);
    // Replies to a command whose answer comes later, if the client and the server are still there:
    // a result, or the error message when there is none.
    std::function<void(std::optional<Json>, const std::string&)> answerLater(WS& ws, int64_t id);
    void evaluateDirectly(const std::string& expression, bool byValue, std::function<void(Json)> done);
    void evaluateProgram(const std::string& expression, const std::optional<evaluation::Program>& program, bool byValue,
                         std::function<void(Json)> done);
    void evaluateInWrapper(const std::string& expression, bool awaitPromise, bool byValue,
                           std::function<void(Json)> done);
    void callWrapper(const std::string& expression, bool awaitPromise, bool byValue, std::function<void(Json)> done);

    // The domains' tables of page-socket methods (each in <Domain>Domain.cpp) and their handlers.
    static const Domain<Handler>& runtimeDomain();
    static const Domain<Handler>& pageDomain();
    static const Domain<Handler>& domDomain();
    static const Domain<Handler>& inputDomain();
    static const Domain<Handler>& emulationDomain();
    static const Domain<Handler>& networkDomain();
    static const Domain<Handler>& browserDomain();
    static const Domain<Handler>& ioDomain();
    static const Domain<Handler>& logDomain();
    // Shared: switches the method's domain's events on (done by `handle`); and a method accepted
    // for compatibility that changes nothing.
    void enable(WS&, int64_t, const Json&);
    void nothing(WS&, int64_t, const Json&);
    // Runtime
    void runtimeEvaluate(WS&, int64_t, const Json&);
    // Page
    void pageReload(WS&, int64_t, const Json&);
    void pageNavigate(WS&, int64_t, const Json&);
    void pageAddScript(WS&, int64_t, const Json&);
    void setDownloadBehavior(WS&, int64_t, const Json&);
    void captureScreenshot(WS&, int64_t, const Json&);
    void printToPDF(WS&, int64_t, const Json&);
    // DOM
    void domGetDocument(WS&, int64_t, const Json&);
    void domQuerySelector(WS&, int64_t, const Json&);
    void setFileInputFiles(WS&, int64_t, const Json&);
    // Input
    void dispatchMouseEvent(WS&, int64_t, const Json&);
    // Gives one mouse command to the view and calls `finish` once the page has seen it as `seen`.
    void giveUntilSeen(const Json& params, const char* seen, int tries, const std::function<void()>& finish);
    void dispatchKeyEvent(WS&, int64_t, const Json&);
    void dispatchTouchEvent(WS&, int64_t, const Json&);
    // The mouse as a finger, for clients that have it emit touches.
    void emitTouchesForMouse(WS&, int64_t, const Json&);
    void mouseAsTouch(WS&, int64_t, const Json&);
    void liftMouseFinger();
    void releaseTouches(const WS& gone);
    void insertText(WS&, int64_t, const Json&);
    void setInterceptDrags(WS&, int64_t, const Json&);
    void dispatchDragEvent(WS&, int64_t, const Json&);
    // The page began a drag: the clients that intercept drags get its data, and it stops there.
    void dragBegan();
    // Emulation
    void setDeviceMetrics(WS&, int64_t, const Json&);
    void clearDeviceMetrics(WS&, int64_t, const Json&);
    void setBackgroundColor(WS&, int64_t, const Json&);
    // Answers once the web view has the size `wanted`, or after `kResizeLimit`.
    void answerWhenSized(WS& ws, int64_t id, std::pair<int, int> wanted);
    // Network and Storage
    void clearData(WS&, int64_t, const Json&);
    void getCookies(WS&, int64_t, const Json&);
    void getAllCookies(WS&, int64_t, const Json&);
    void setCookie(WS&, int64_t, const Json&);
    void setCookies(WS&, int64_t, const Json&);
    void deleteCookies(WS&, int64_t, const Json&);
    void clearCookies(WS&, int64_t, const Json&);
    void removeCookies(WS& ws, int64_t id, const Json& params, bool all);
    std::map<std::tuple<std::string, std::string, std::string>, CookieSource> cookieSources_;
    const CookieSource* sourceOf(const Cookie& c) const;
    void remember(const Cookie& c, const CookieSource& source);
    // Browser
    void browserClose(WS&, int64_t, const Json&);
    void browserVersion(WS&, int64_t, const Json&);
    // IO
    void ioRead(WS&, int64_t, const Json&);
    void ioClose(WS&, int64_t, const Json&);
};

// "cdp: " lines on standard error.
void cdpLog(const std::string& text);

}  // namespace quorvane
