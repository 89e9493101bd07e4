#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include "WsFrames.h"
#include "automation/CDPServer.h"
#include "fakes/FakePlatform.h"
#include "shell/AppDelegate.h"

using namespace quorvane;
using namespace quorvane::fakes;
using quorvane::testing::clientFrame;
using quorvane::testing::closeStatus;
using quorvane::testing::ServerFrame;
using quorvane::testing::takeFrames;
namespace ws = quorvane::websocket;

namespace {

const char kUpgrade[] =
    "GET /devtools/page/page1 HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";

// The test's end of a connection: raw bytes before an upgrade, frames after it.
struct Client {
    int fd = -1;
    std::string raw;      // everything before the upgrade, and the 101 answer
    std::string pending;  // frame bytes not yet whole
    bool eof = false;
    bool upgraded = false;
    std::vector<ServerFrame> frames;

    ~Client() {
        if (fd >= 0) ::close(fd);
    }
    void write(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += size_t(n);
            else if (n < 0 && errno == EAGAIN) g_main_context_iteration(nullptr, FALSE);
            else return;
        }
    }
    void drain() {
        char buffer[65536];
        std::string got;
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) eof = true;
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        if (!upgraded) {
            raw += got;
            size_t end = raw.find("\r\n\r\n");
            if (end == std::string::npos || raw.rfind("HTTP/1.1 101", 0) != 0) return;
            upgraded = true;
            got = raw.substr(end + 4);
            raw.erase(end + 4);
        }
        pending += got;
        for (auto& f : takeFrames(pending)) frames.push_back(f);
    }
    std::vector<Json> messages() const {
        std::vector<Json> out;
        for (const auto& f : frames)
            if (f.opcode == ws::text) out.push_back(Json::parse(f.payload));
        return out;
    }
    void command(int id, const std::string& method, Json params = Json::object()) {
        write(clientFrame(ws::text, Json{{"id", id}, {"method", method}, {"params", params}}.dump()));
    }
};

class CDPServerTest : public ::testing::Test {
protected:
    CDPServerTest() : app(fake.platform, Bundle{}) {
        auto view = std::make_unique<FakeWebView>();
        web = view.get();
        app.web = std::move(view);
        server = std::make_unique<CDPServer>(9222, app);
    }

    std::unique_ptr<Client> connect() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        server->accept(std::make_shared<CDPServer::Conn>(pair[0]));
        auto client = std::make_unique<Client>();
        client->fd = pair[1];
        return client;
    }
    std::unique_ptr<Client> upgraded(const std::string& behind = "") {
        auto client = connect();
        client->write(kUpgrade + behind);
        EXPECT_TRUE(pump(*client, [&] { return client->upgraded; }));
        return client;
    }
    bool pump(Client& client, const std::function<bool()>& until, double seconds = 5) {
        gint64 deadline = g_get_monotonic_time() + gint64(seconds * 1e6);
        for (;;) {
            client.drain();
            if (until()) return true;
            if (g_get_monotonic_time() > deadline) return false;
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
        }
    }
    // Lets everything already sent be handled, for checks that something did not happen.
    void settle(Client& client) {
        pump(client, [] { return false; }, 0.2);
    }
    Json reply(Client& client, int id) {
        Json found;
        pump(client, [&] {
            for (const auto& m : client.messages())
                if (m.contains("id") && m["id"] == id) {
                    found = m;
                    return true;
                }
            return false;
        });
        return found;
    }

    FakePlatform fake;
    AppDelegate app;
    FakeWebView* web = nullptr;
    std::unique_ptr<CDPServer> server;
};

}  // namespace

// --- requests -------------------------------------------------------------------------------

TEST_F(CDPServerTest, ADiscoveryRequestSplitOverSegmentsIsAnsweredOnceThenClosed) {
    auto client = connect();
    client->write("GET /json HTT");
    settle(*client);
    EXPECT_EQ(client->raw, "");
    client->write("P/1.1\r\nHost: 127.0.0.1:9222\r\n");
    settle(*client);
    EXPECT_EQ(client->raw, "");
    client->write("\r\nGET /json/version HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    std::string body = R"([{"id":"page1","title":"Quorvane","type":"page","url":"about:blank",)"
                       R"("webSocketDebuggerUrl":"ws://127.0.0.1:9222/devtools/page/page1"}])";
    EXPECT_EQ(client->raw, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

TEST_F(CDPServerTest, RefusalsTooLargeHeadsAndSilentConnectionsEachGetTheirAnswerAndAreClosed) {
    struct Case {
        std::string request;
        std::string answer;
    } cases[] = {
        {"GET /json HTTP/1.1\r\nHost: evil.test\r\n\r\n", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"},
        {"GET /json HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.test\r\n\r\n",
         "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"},
        {"GET / HTTP/1.1\r\nX: " + std::string(70000, 'a'),
         "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& c : cases) {
        auto client = connect();
        client->write(c.request);
        ASSERT_TRUE(pump(*client, [&] { return client->eof; })) << c.answer;
        EXPECT_EQ(client->raw, c.answer);
    }
    EXPECT_TRUE(web->loads.empty());
}

TEST_F(CDPServerTest, AHeadThatNeverCompletesIsClosedAfterThirtySeconds) {
    auto client = connect();
    client->write("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    fake.dispatch.advance(29.9);
    settle(*client);
    EXPECT_FALSE(client->eof);
    fake.dispatch.advance(0.2);
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    EXPECT_EQ(client->raw, "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    // An answered connection is not touched by its timer.
    auto answered = connect();
    answered->write("GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(pump(*answered, [&] { return answered->eof; }));
    fake.dispatch.advance(31);
    EXPECT_EQ(answered->raw.find("408"), std::string::npos);
}

TEST_F(CDPServerTest, NewTargetNavigatesOnlyWithADecodableQuery) {
    struct Case {
        const char* path;
        std::vector<std::string> loads;
        const char* url;
    } cases[] = {
        {"/json/new", {}, "about:blank"},
        {"/json/new?%zz", {}, "about:blank"},
        {"/json/new?not%20a%20url", {}, "about:blank"},
        {"/json/new?http%3A%2F%2F127.0.0.1%3A8000%2Fa.html", {"http://127.0.0.1:8000/a.html"},
         "http://127.0.0.1:8000/a.html"},
    };
    for (const auto& c : cases) {
        web->loads.clear();
        server->pageURL = "about:blank";
        auto client = connect();
        client->write(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: localhost:9222\r\n\r\n");
        ASSERT_TRUE(pump(*client, [&] { return client->eof; })) << c.path;
        Json body = Json::parse(client->raw.substr(client->raw.find("\r\n\r\n") + 4));
        EXPECT_EQ(body["url"], c.url) << c.path;
        EXPECT_EQ(web->loads, c.loads) << c.path;
        EXPECT_EQ(server->pageURL, c.url);
    }
}

// --- the WebSocket --------------------------------------------------------------------------

TEST_F(CDPServerTest, FramesRightBehindTheUpgradeRequestAreHandled) {
    auto client = connect();
    client->write(kUpgrade + clientFrame(ws::text, R"({"id":1,"method":"Runtime.enable"})") +
                  clientFrame(ws::text, R"({"id":2,"method":"Page.enable"})"));
    ASSERT_TRUE(pump(*client, [&] { return client->messages().size() == 2; }));
    EXPECT_EQ(client->raw.substr(0, client->raw.find("\r\n\r\n") + 4),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_EQ(client->messages()[0], Json({{"id", 1}, {"result", Json::object()}}));
    EXPECT_EQ(client->messages()[1], Json({{"id", 2}, {"result", Json::object()}}));
    ASSERT_EQ(server->sockets.size(), 1u);
    EXPECT_EQ(server->sockets.begin()->second->enabled, (std::set<std::string>{"Runtime", "Page"}));
}

TEST_F(CDPServerTest, PingsArePongedPongsIgnoredAndACloseIsEchoedWithItsStatusOnly) {
    auto client = upgraded();
    client->write(clientFrame(ws::ping, "hello") + clientFrame(ws::pong, "x"));
    ASSERT_TRUE(pump(*client, [&] { return !client->frames.empty(); }));
    settle(*client);
    ASSERT_EQ(client->frames.size(), 1u);
    EXPECT_EQ(client->frames[0].opcode, ws::pong);
    EXPECT_EQ(client->frames[0].payload, "hello");

    client->write(clientFrame(ws::close, closeStatus(1000, "done")));
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    ASSERT_EQ(client->frames.size(), 2u);
    EXPECT_EQ(client->frames[1].opcode, ws::close);
    EXPECT_EQ(client->frames[1].payload, closeStatus(1000));
    EXPECT_TRUE(server->sockets.empty());
}

TEST_F(CDPServerTest, OversizedOrMalformedLengthsCloseWithTheirStatus) {
    struct Case {
        uint8_t top;
        uint16_t status;
    } cases[] = {{0x01, 1009}, {0x80, 1002}};
    for (const auto& c : cases) {
        auto client = upgraded();
        std::string header = clientFrame(ws::text, "", true, true, 127).substr(0, 10);
        header[2] = static_cast<char>(c.top);
        client->write(header);
        ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
        ASSERT_EQ(client->frames.size(), 1u);
        EXPECT_EQ(client->frames[0].opcode, ws::close);
        EXPECT_EQ(client->frames[0].payload, closeStatus(c.status));
        EXPECT_TRUE(server->sockets.empty());
    }
}

TEST_F(CDPServerTest, EndOfStreamUnregistersTheClient) {
    auto client = upgraded();
    EXPECT_EQ(server->sockets.size(), 1u);
    ::shutdown(client->fd, SHUT_WR);
    ASSERT_TRUE(pump(*client, [&] { return server->sockets.empty(); }));
}

TEST_F(CDPServerTest, UndecodableCommandsGetNoReplyAndTheConnectionGoesOn) {
    auto client = upgraded();
    client->write(clientFrame(ws::text, R"({"id":"1","method":"Runtime.enable"})"));
    client->write(clientFrame(ws::text, R"({"id":2})"));
    client->write(clientFrame(ws::text, "not json"));
    client->write(clientFrame(ws::text, R"({"id":3,"method":"Browser.getVersion"})"));
    Json got = reply(*client, 3);
    EXPECT_EQ(got, Json({{"id", 3}, {"result", {{"product", "QuorvaneShell/WebKit"}, {"protocolVersion", "1.3"}}}}));
    settle(*client);
    EXPECT_EQ(client->messages().size(), 1u);
}

// --- the method table -----------------------------------------------------------------------

TEST_F(CDPServerTest, ImmediateRowsReplyAndDoWhatTheySay) {
    struct Case {
        const char* method;
        Json params;
        Json result;
    } cases[] = {
        {"Page.reload", Json::object(), Json::object()},
        {"Page.navigate", {{"url", "http://127.0.0.1:8000/x.html"}}, {{"frameId", "page1"}}},
        {"Page.navigate", {{"url", 5}}, {{"frameId", "page1"}}},
        {"Page.addScriptToEvaluateOnNewDocument", {{"source", "window.x = 1"}}, {{"identifier", "1"}}},
        {"Page.addScriptToEvaluateOnNewDocument", Json::object(), {{"identifier", "1"}}},
        {"Browser.setDownloadBehavior", {{"behavior", "allow"}, {"downloadPath", "/tmp/dl"}}, Json::object()},
        {"Page.setDownloadBehavior", {{"downloadPath", 3}}, Json::object()},
        {"Page.handleJavaScriptDialog", Json::object(), Json::object()},
        {"Emulation.setFocusEmulationEnabled", Json::object(), Json::object()},
        {"Page.bringToFront", Json::object(), Json::object()},
        {"Target.setDiscoverTargets", Json::object(), Json::object()},
        {"Target.setAutoAttach", Json::object(), Json::object()},
        {"Network.setCacheDisabled", Json::object(), Json::object()},
        {"Storage.clearDataForOrigin", Json::object(), Json::object()},
        {"Network.clearBrowserCookies", Json::object(), Json::object()},
        {"Network.clearBrowserCache", Json::object(), Json::object()},
        {"Browser.getVersion", Json::object(), {{"product", "QuorvaneShell/WebKit"}, {"protocolVersion", "1.3"}}},
    };
    auto client = upgraded();
    int id = 10;
    for (const auto& c : cases) {
        client->command(id, c.method, c.params);
        EXPECT_EQ(reply(*client, id), Json({{"id", id}, {"result", c.result}})) << c.method;
        ++id;
    }
    EXPECT_EQ(web->reloads, 1);
    EXPECT_EQ(web->loads, std::vector<std::string>{"http://127.0.0.1:8000/x.html"});
    EXPECT_EQ(server->pageURL, "http://127.0.0.1:8000/x.html");
    EXPECT_EQ(web->userScripts, (std::vector<std::string>{"window.x = 1", ""}));
    EXPECT_EQ(app.cdpDownloadDir, "/tmp/dl");
    EXPECT_EQ(client->messages().size(), std::size(cases));
}

TEST_F(CDPServerTest, UnknownAndUnbuiltMethodsGetTheNotSupportedError) {
    auto client = upgraded();
    int id = 1;
    for (const char* method : {"Runtime.disable", "runtime.enable", "Page.captureScreenshot", "DOM.getDocument",
                               "Input.dispatchMouseEvent", "Emulation.setDeviceMetricsOverride", ""}) {
        client->command(id, method);
        EXPECT_EQ(reply(*client, id),
                  Json({{"id", id},
                        {"error", {{"code", -32601}, {"message", std::string("QuorvaneShell CDP: ") + method + " not supported"}}}}));
        ++id;
    }
    EXPECT_TRUE(server->sockets.begin()->second->enabled.empty());
}

TEST_F(CDPServerTest, BrowserCloseAnswersFirstAndTerminatesLater) {
    auto client = upgraded();
    client->command(4, "Browser.close");
    EXPECT_EQ(reply(*client, 4), Json({{"id", 4}, {"result", Json::object()}}));
    EXPECT_FALSE(fake.app.terminated);
    fake.dispatch.advance(0.1);
    EXPECT_FALSE(fake.app.terminated);
    fake.dispatch.advance(0.1);
    EXPECT_TRUE(fake.app.terminated);
}

TEST_F(CDPServerTest, EvaluateRunsTheWrapperWithItsArgumentsAndRepliesWhenThePageAnswers) {
    web->answerValue("(0, eval)(expr)", {{"threw", false}, {"type", "number"}, {"json", "3"}, {"description", "3"}});
    web->deferAnswers = true;
    auto client = upgraded();
    client->command(1, "Runtime.evaluate", {{"expression", "1+2"}, {"awaitPromise", true}, {"returnByValue", "yes"}});
    client->command(2, "Runtime.enable");
    // The immediate reply overtakes the evaluation's.
    EXPECT_EQ(reply(*client, 2), Json({{"id", 2}, {"result", Json::object()}}));
    EXPECT_EQ(client->messages().size(), 1u);
    ASSERT_EQ(web->calls.size(), 1u);
    EXPECT_EQ(web->calls[0].args, Json({{"expr", "1+2"}, {"wait", true}}));
    web->flushDeferred();
    EXPECT_EQ(reply(*client, 1), Json({{"id", 1}, {"result", {{"result", {{"type", "number"}, {"value", 3}}}}}}));

    // Missing params take their defaults.
    client->command(3, "Runtime.evaluate");
    web->flushDeferred();
    reply(*client, 3);
    EXPECT_EQ(web->calls[1].args, Json({{"expr", ""}, {"wait", false}}));
}

TEST_F(CDPServerTest, AnEvaluationForAClientThatLeftIsDropped) {
    web->deferAnswers = true;
    auto client = upgraded();
    client->command(1, "Runtime.evaluate", {{"expression", "1"}});
    ASSERT_TRUE(pump(*client, [&] { return web->calls.size() == 1; }));
    client->write(clientFrame(ws::close, closeStatus(1000)));
    ASSERT_TRUE(pump(*client, [&] { return server->sockets.empty(); }));
    // The late answer finds no client and nothing more is written.
    web->flushDeferred();
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    EXPECT_TRUE(client->messages().empty());
}

TEST_F(CDPServerTest, EventsReachOnlyClientsThatEnabledTheirDomain) {
    auto runtime = upgraded();
    auto page = upgraded();
    auto none = upgraded();
    runtime->command(1, "Runtime.enable");
    page->command(1, "Page.enable");
    reply(*runtime, 1);
    reply(*page, 1);
    server->event("Page.frameStoppedLoading", {{"frameId", "page1"}});
    server->event("Runtime.consoleAPICalled", {{"type", "error"}});
    ASSERT_TRUE(pump(*page, [&] { return page->messages().size() == 2; }));
    ASSERT_TRUE(pump(*runtime, [&] { return runtime->messages().size() == 2; }));
    settle(*none);
    EXPECT_EQ(page->messages()[1], Json({{"method", "Page.frameStoppedLoading"}, {"params", {{"frameId", "page1"}}}}));
    EXPECT_EQ(runtime->messages()[1], Json({{"method", "Runtime.consoleAPICalled"}, {"params", {{"type", "error"}}}}));
    EXPECT_TRUE(none->messages().empty());
    // A text that JSON cannot carry is skipped rather than sent broken.
    server->event("Runtime.consoleAPICalled", {{"type", "\xff"}});
    settle(*runtime);
    EXPECT_EQ(runtime->messages().size(), 2u);
}

// --- the listener -----------------------------------------------------------------------------

namespace {

uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::unique_ptr<Client> tcpConnect(uint16_t port) {
    auto client = std::make_unique<Client>();
    client->fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client->fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return client;
}

}  // namespace

TEST_F(CDPServerTest, APortTakenByAnotherProcessIsTriedFiftyTimesThenGivenUp) {
    uint16_t port = freePort();
    int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);

    CDPServer busy(port, app);
    busy.start();
    EXPECT_EQ(busy.bindTries, 1);
    fake.dispatch.advance(0.2 * 10 + 0.01);
    EXPECT_EQ(busy.bindTries, 11);
    fake.dispatch.advance(60);
    EXPECT_EQ(busy.bindTries, 50);
    EXPECT_EQ(busy.listenFD, -1);
    ::close(taken);
}

TEST(CDPLaunch, ACdpGateListensOnLoopbackNavigatesAndForwardsLoadsAndLogLines) {
    gchar* dir = g_dir_make_tmp("cdp-launch-XXXXXX", nullptr);
    std::string folder = dir;
    g_free(dir);
    std::ofstream(folder + "/quorvane3d.html") << "<!doctype html>";
    FakePlatform fake;
    fake.env["QUORVANE_WEB_DIR"] = folder;
    uint16_t port = freePort();
    fake.platform.arguments = {"quorvane", "--gate", "cdp", "--cdp-port", std::to_string(port), "http://127.0.0.1:1/start"};
    AppDelegate app(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::nullopt));
    app.applicationDidFinishLaunching();

    ASSERT_TRUE(app.cdp);
    EXPECT_TRUE(fake.app.accessory);
    EXPECT_EQ(fake.app.window->frameRect.x, -20000);
    EXPECT_FALSE(fake.app.window->key);
    EXPECT_EQ(fake.app.web->loads, std::vector<std::string>{"http://127.0.0.1:1/start"});
    EXPECT_EQ(app.cdp->pageURL, "http://127.0.0.1:1/start");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(::getsockname(app.cdp->listenFD, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(bound.sin_port), port);

    auto client = tcpConnect(port);
    client->write(std::string(kUpgrade) + clientFrame(ws::text, R"({"id":1,"method":"Page.enable"})") +
                  clientFrame(ws::text, R"({"id":2,"method":"Runtime.enable"})"));
    auto pump = [&](size_t count) {
        gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (client->messages().size() < count && g_get_monotonic_time() < deadline) {
            client->drain();
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
        }
        return client->messages();
    };
    ASSERT_EQ(pump(2).size(), 2u);
    fake.dispatch.clock = 1700000000.5;
    app.didFinishNavigation();
    app.append("errors", "boom");
    app.append("console", "said");
    auto got = pump(6);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2], Json({{"method", "Page.loadEventFired"}, {"params", {{"timestamp", 1700000000.5}}}}));
    EXPECT_EQ(got[3], Json({{"method", "Page.frameStoppedLoading"}, {"params", {{"frameId", "page1"}}}}));
    EXPECT_EQ(got[4], Json({{"method", "Runtime.exceptionThrown"},
                            {"params", {{"timestamp", 1700000000.5},
                                        {"exceptionDetails", {{"text", "boom"}, {"exception", {{"description", "boom"}}}}}}}}));
    EXPECT_EQ(got[5], Json({{"method", "Runtime.consoleAPICalled"},
                            {"params", {{"type", "error"}, {"args", {{{"type", "string"}, {"value", "said"}}}}}}}));
    EXPECT_EQ(app.report["errors"], Json::array({"boom"}));
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
}
