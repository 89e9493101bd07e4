/*
 * Drives a CDPServer over sockets and compares the bytes, frames and JSON it sends back with
 * expected values. Most tests hand one end of a socket pair to the fixture's server, write raw
 * HTTP or frames at the other end, and let pump turn the main loop and drain the client until a
 * condition holds. Timeouts are reached by advancing the fake dispatcher, not by waiting. A check
 * that something did not happen comes after a barrier such as settle, since an empty result proves
 * nothing before the server has read its input. The later tests listen on a real loopback port,
 * and the CDPLaunch ones start a whole AppDelegate in place of the fixture's server.
 */
#include <gtest/gtest.h>

#include "automation/Evaluation.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <regex>

#include "CDPFixture.h"
#include "fakes/OtherUser.h"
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
using quorvane::testing::Client;
using quorvane::testing::CDPServerTest;
using quorvane::testing::kUpgrade;
namespace ws = quorvane::websocket;

// --- requests -------------------------------------------------------------------------------

TEST_F(CDPServerTest, ADiscoveryRequestSplitOverSegmentsIsAnsweredOnceThenClosed) {
    // The head ends at its blank line, and neither of the first two pieces has one. Each settle
    // waits until the server has read every byte, so an empty raw means that it is waiting for the
    // rest, not that it has yet to look.
    auto client = connect();
    client->write("GET /json HTT");
    settle(*client);
    EXPECT_EQ(client->raw, "");
    client->write("P/1.1\r\nHost: 127.0.0.1:9222\r\n");
    settle(*client);
    EXPECT_EQ(client->raw, "");
    // This piece completes the first head and brings a whole second request with it. The
    // comparison below has room for one answer, so the second request must go unanswered.
    client->write("\r\nGET /json/version HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    std::string body = R"([{"id":"page1","title":"Quorvane","type":"page","url":"about:blank",)"
                       R"("webSocketDebuggerUrl":"ws://127.0.0.1:9222/devtools/page/page1"}])";
    // The length is counted from the expected body, so the two cannot drift apart when the body is
    // edited.
    EXPECT_EQ(client->raw, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

TEST_F(CDPServerTest, RefusalsTooLargeHeadsAndSilentConnectionsEachGetTheirAnswerAndAreClosed) {
    // The first case has a foreign Host; the second has a local Host and a foreign Origin, so each
    // check is seen to refuse by itself. The third is over 70000 bytes with no blank line: its
    // answer has to come from the size alone, as the head never ends.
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
        // Client::write turns the main loop when the socket is full and returns quietly on other
        // errors, so the server may answer and close before the large head is fully sent.
        client->write(c.request);
        ASSERT_TRUE(pump(*client, [&] { return client->eof; })) << c.answer;
        EXPECT_EQ(client->raw, c.answer);
    }
    EXPECT_TRUE(web->loads.empty());
}

TEST_F(CDPServerTest, AHeadThatNeverCompletesIsClosedAfterThirtySeconds) {
    auto client = connect();
    client->write("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // The loop has not turned since connect, so these seconds count from the accepted connection
    // and not from the first byte read. 29.9 is just short of the limit; the 0.2 added below makes
    // 30.1 and crosses it.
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
    // A missing query, a broken escape (zz is not hex) and a text that decodes to no URL each
    // leave the page where it is, yet the target is still described in the answer. In the last row
    // %3A becomes a colon and %2F a slash, which gives a URL that is loaded.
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
        // One server and one web view serve all the rows, so both are put back first; otherwise an
        // earlier row's load could pass for this one's.
        web->loads.clear();
        server->pageURL = "about:blank";
        auto client = connect();
        client->write(std::string("GET ") + c.path + " HTTP/1.1\r\nHost: localhost:9222\r\n\r\n");
        ASSERT_TRUE(pump(*client, [&] { return client->eof; })) << c.path;
        // A client that gets no 101 keeps the whole answer in raw. The body begins four characters
        // past the start of the blank line, behind its two line ends.
        Json body = Json::parse(client->raw.substr(client->raw.find("\r\n\r\n") + 4));
        EXPECT_EQ(body["url"], c.url) << c.path;
        EXPECT_EQ(web->loads, c.loads) << c.path;
        EXPECT_EQ(server->pageURL, c.url);
    }
}

TEST_F(CDPServerTest, NewTargetFromAWebSiteInTheUsersBrowserIsRefusedAndPutNavigatesLikeGet) {
    // The first head has a local Host and no Origin, so those two checks would let it pass; its
    // Sec-Fetch headers set it apart. The other two differ from each other in the method alone and
    // must have the same effect.
    struct Case {
        const char* head;
        std::vector<std::string> loads;
    } cases[] = {
        // An <img> of a web page aimed at the server: no Origin, but the browser names the site.
        {"GET /json/new?http%3A%2F%2Fevil.test%2F HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nSec-Fetch-Site: cross-site\r\n"
         "Sec-Fetch-Mode: no-cors\r\nSec-Fetch-Dest: image\r\n\r\n",
         {}},
        {"PUT /json/new?http%3A%2F%2F127.0.0.1%3A8000%2Fa.html HTTP/1.1\r\nHost: 127.0.0.1:9222\r\n\r\n",
         {"http://127.0.0.1:8000/a.html"}},
        {"GET /json/new?http%3A%2F%2F127.0.0.1%3A8000%2Fa.html HTTP/1.1\r\nHost: 127.0.0.1:9222\r\n\r\n",
         {"http://127.0.0.1:8000/a.html"}},
    };
    for (const auto& c : cases) {
        web->loads.clear();
        auto client = connect();
        client->write(c.head);
        ASSERT_TRUE(pump(*client, [&] { return client->eof; })) << c.head;
        // An empty list of loads marks a row that must be refused. Searching backwards from
        // position 0 can match at the very start only, so this tests how the answer begins.
        EXPECT_EQ(client->raw.rfind(c.loads.empty() ? "HTTP/1.1 403" : "HTTP/1.1 200", 0), 0u) << client->raw;
        EXPECT_EQ(web->loads, c.loads) << c.head;
    }
}

TEST_F(CDPServerTest, AHeldServerAnswersDiscoveryAtOnceAndTheRestOnceServedInItsOrder) {
    // This comes before any client connects. Until serve is called the server still answers
    // /json/version and upgrades connections, but keeps commands and /json/new waiting.
    server->holdUntilServed();
    auto version = connect();
    version->write("GET /json/version HTTP/1.1\r\nHost: 127.0.0.1:9222\r\n\r\n");
    ASSERT_TRUE(pump(*version, [&] { return version->eof; }));
    EXPECT_EQ(version->raw.rfind("HTTP/1.1 200", 0), 0u);

    auto commands = connect();
    // The ids show the order later: 1 has to be answered before 2, although both wait through the
    // hold.
    commands->write(kUpgrade + clientFrame(ws::text, R"({"id":1,"method":"Runtime.enable"})") +
                    clientFrame(ws::text, R"({"id":2,"method":"Page.enable"})"));
    ASSERT_TRUE(pump(*commands, [&] { return commands->upgraded; }));
    // This client leaves while its command is still held, so the server has to let go of a waiting
    // command whose connection is gone.
    auto gone = connect();
    gone->write(kUpgrade + clientFrame(ws::text, R"({"id":1,"method":"Page.enable"})"));
    ASSERT_TRUE(pump(*gone, [&] { return gone->upgraded; }));
    auto opens = connect();
    opens->write("GET /json/new?http%3A%2F%2F127.0.0.1%3A8000%2Fa.html HTTP/1.1\r\nHost: 127.0.0.1:9222\r\n\r\n");
    // The barrier of `settle` would be held too: here the server having read every byte and the
    // loop having gone idle is the barrier.
    ASSERT_TRUE(pump(*commands, [&] { return unread(*commands) == 0; }));
    // This client never upgrades, so settle waits for its bytes to be read and sends no command
    // that would be held.
    settle(*opens);
    runMainLoopUntilIdle();
    commands->drain();
    EXPECT_TRUE(commands->messages().empty()) << "no command is answered before the page is in";
    EXPECT_EQ(opens->raw, "");
    EXPECT_TRUE(web->loads.empty()) << "no page is loaded before the first one is in";
    gone->write(clientFrame(ws::close, closeStatus(1000)));
    // Two clients have upgraded, and the one asking for /json/new is not among the sockets because
    // it has not. A count of one therefore means that the client that left was removed before
    // serving began.
    ASSERT_TRUE(pump(*gone, [&] { return server->sockets.size() == 1; }));

    // Serving releases what was held. The commands are answered in the order they came, and the
    // load asked for by /json/new is the single one.
    server->serve();
    ASSERT_TRUE(pump(*commands, [&] { return commands->messages().size() == 2; }));
    EXPECT_EQ(commands->messages()[0], Json({{"id", 1}, {"result", Json::object()}}));
    EXPECT_EQ(commands->messages()[1], Json({{"id", 2}, {"result", Json::object()}}));
    ASSERT_TRUE(pump(*opens, [&] { return opens->eof; }));
    EXPECT_EQ(Json::parse(opens->raw.substr(opens->raw.find("\r\n\r\n") + 4))["url"], "http://127.0.0.1:8000/a.html");
    EXPECT_EQ(web->loads, std::vector<std::string>{"http://127.0.0.1:8000/a.html"});
}

// --- the WebSocket --------------------------------------------------------------------------

TEST_F(CDPServerTest, FramesRightBehindTheUpgradeRequestAreHandled) {
    auto client = connect();
    // The request and both frames go out in one write, so the server may find frame bytes behind
    // the blank line in the same read. It has to pass them on to its frame parser, or both
    // commands would be lost.
    client->write(kUpgrade + clientFrame(ws::text, R"({"id":1,"method":"Runtime.enable"})") +
                  clientFrame(ws::text, R"({"id":2,"method":"Page.enable"})"));
    ASSERT_TRUE(pump(*client, [&] { return client->messages().size() == 2; }));
    // Client::drain cuts raw off behind the 101 head and treats the rest as frames, so this
    // compares the head alone. The accept value is derived from the key in kUpgrade: change one
    // and the other must follow.
    EXPECT_EQ(client->raw.substr(0, client->raw.find("\r\n\r\n") + 4),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_EQ(client->messages()[0], Json({{"id", 1}, {"result", Json::object()}}));
    EXPECT_EQ(client->messages()[1], Json({{"id", 2}, {"result", Json::object()}}));
    ASSERT_EQ(server->sockets.size(), 1u);
    // The enabled domains are kept for each connection, under the part of the method name before
    // the dot.
    EXPECT_EQ(server->sockets.begin()->second->enabled, (std::set<std::string>{"Runtime", "Page"}));
}

TEST_F(CDPServerTest, PingsArePongedPongsIgnoredAndACloseIsEchoedWithItsStatusOnly) {
    auto client = upgraded();
    // The ping has to come back as a pong with the same payload, while a pong nobody asked for
    // must draw no answer.
    client->write(clientFrame(ws::ping, "hello") + clientFrame(ws::pong, "x"));
    ASSERT_TRUE(pump(*client, [&] { return !client->frames.empty(); }));
    settle(*client);
    // settle takes its own reply out again, so a single frame here means that the client's pong
    // was passed over.
    ASSERT_EQ(client->frames.size(), 1u);
    EXPECT_EQ(client->frames[0].opcode, ws::pong);
    EXPECT_EQ(client->frames[0].payload, "hello");

    // The close carries status 1000 and a reason; the echo expected below has the status and no
    // reason. The server then ends the stream and drops the client from its sockets.
    client->write(clientFrame(ws::close, closeStatus(1000, "done")));
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    ASSERT_EQ(client->frames.size(), 2u);
    EXPECT_EQ(client->frames[1].opcode, ws::close);
    EXPECT_EQ(client->frames[1].payload, closeStatus(1000));
    EXPECT_TRUE(server->sockets.empty());
}

TEST_F(CDPServerTest, OversizedOrMalformedLengthsCloseWithTheirStatus) {
    // The top byte is the highest of an eight-byte length. 0x01 there means at least 2 to the
    // power 56 bytes, which is well formed but too big (1009). 0x80 sets the highest bit, which
    // the protocol forbids in a length (1002).
    struct Case {
        uint8_t top;
        uint16_t status;
    } cases[] = {{0x01, 1009}, {0x80, 1002}};
    for (const auto& c : cases) {
        auto client = upgraded();
        // A length field of 127 says that eight length bytes follow, so the first ten bytes are
        // the two header bytes and that length. Neither mask nor payload is sent: the server must
        // decide on the length alone, not wait for data.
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
    // The client then shuts its sending half without a close frame, and its descriptor stays open.
    // The server can learn of this from the end of the stream alone and still has to drop the
    // client.
    EXPECT_EQ(server->sockets.size(), 1u);
    ::shutdown(client->fd, SHUT_WR);
    ASSERT_TRUE(pump(*client, [&] { return server->sockets.empty(); }));
}

// The version members, with the web view's user agent and the engine's version added.
const Json kVersion = {{"product", "QuorvaneShell/WebKit"},
                       {"protocolVersion", "1.3"},
                       {"userAgent", "FakeWebKit/605.1.15"},
                       {"jsVersion", "2.50.6"},
                       {"revision", "2.50.6"}};

TEST_F(CDPServerTest, UndecodableCommandsGetNoReplyAndTheConnectionGoesOn) {
    // The three texts fail in different ways: an id that is a string, a missing method, and no
    // JSON at all. Command 3 behind them shows that the connection lives on.
    auto client = upgraded();
    client->write(clientFrame(ws::text, R"({"id":"1","method":"Runtime.enable"})"));
    client->write(clientFrame(ws::text, R"({"id":2})"));
    client->write(clientFrame(ws::text, "not json"));
    client->write(clientFrame(ws::text, R"({"id":3,"method":"Browser.getVersion"})"));
    Json got = reply(*client, 3);
    EXPECT_EQ(got, Json({{"id", 3}, {"result", kVersion}}));
    settle(*client);
    // Replies to the bad texts would have arrived before the barrier's, so one message means that
    // command 3 alone was answered.
    EXPECT_EQ(client->messages().size(), 1u);
}

// --- the method table -----------------------------------------------------------------------

TEST_F(CDPServerTest, ImmediateRowsReplyAndDoWhatTheySay) {
    // The rows run in order on one connection and their effects add up, to be checked after the
    // loop. Some rows leave a parameter out or give it the wrong type: these still get the normal
    // reply, and the checks below show what they leave unchanged.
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
        {"Browser.getVersion", Json::object(), kVersion},
    };
    auto client = upgraded();
    // reply searches every message received so far, so each command needs an id of its own.
    int id = 10;
    for (const auto& c : cases) {
        client->command(id, c.method, c.params);
        EXPECT_EQ(reply(*client, id), Json({{"id", id}, {"result", c.result}})) << c.method;
        ++id;
    }
    EXPECT_EQ(web->reloads, 1);
    // Two rows navigate, but the one whose url is the number 5 loads nothing and leaves pageURL
    // alone.
    EXPECT_EQ(web->loads, std::vector<std::string>{"http://127.0.0.1:8000/x.html"});
    EXPECT_EQ(server->pageURL, "http://127.0.0.1:8000/x.html");
    // The first scripts are the automation's own console hook and evaluator, installed before any load.
    ASSERT_EQ(web->userScripts.size(), 4u);
    EXPECT_NE(web->userScripts[0].find("quorvaneAutomation"), std::string::npos);
    EXPECT_EQ(web->userScripts[1], server->evaluatorScript());
    // Past the two built-in scripts come those of the two rows, in order. The row without a source
    // adds an empty script.
    EXPECT_EQ(std::vector<std::string>(web->userScripts.begin() + 2, web->userScripts.end()),
              (std::vector<std::string>{"window.x = 1", ""}));
    // The later row gives the number 3 as its path, which must not replace the folder set before
    // it.
    EXPECT_EQ(app.presets.downloadDir, "/tmp/dl");
    // This client enabled no domain, so the reloads and loads may not bring it events: there is
    // one message for each row and no more.
    EXPECT_EQ(client->messages().size(), std::size(cases));
}

TEST_F(CDPServerTest, UnknownMethodsGetTheNotSupportedError) {
    auto client = upgraded();
    int id = 1;
    // A known domain does not make a method known, names are matched with their case, and an empty
    // name is answered like any other unknown one.
    for (const char* method : {"Runtime.disable", "runtime.enable", "DOM.disable", "Input.synthesizePinchGesture",
                               "Page.captureSnapshot", "dom.getDocument", ""}) {
        client->command(id, method);
        EXPECT_EQ(reply(*client, id),
                  Json({{"id", id},
                        {"error", {{"code", -32601}, {"message", std::string("QuorvaneShell CDP: ") + method + " not supported"}}}}));
        ++id;
    }
    // A name that differs from Runtime.enable in case alone must not enable the domain either.
    EXPECT_TRUE(server->sockets.begin()->second->enabled.empty());
}

TEST_F(CDPServerTest, BrowserCloseAnswersFirstAndTerminatesLater) {
    auto client = upgraded();
    client->command(4, "Browser.close");
    EXPECT_EQ(reply(*client, 4), Json({{"id", 4}, {"result", Json::object()}}));
    // The reply is in while the application still runs. It is running after 0.1 seconds and gone
    // after 0.2, so the client has time to read its answer.
    EXPECT_FALSE(fake.app.terminated);
    fake.dispatch.advance(0.1);
    EXPECT_FALSE(fake.app.terminated);
    fake.dispatch.advance(0.1);
    EXPECT_TRUE(fake.app.terminated);
}

// Awaited, an expression runs through the page world's runtime as a plain evaluation (the engine's
// function call would hand the expression and the names to the page's JSON.parse), and the
// answer comes when the runtime says it settled, with the secret.
TEST_F(CDPServerTest, AnAwaitedEvaluationRunsThroughThePageRuntimeAndRepliesWhenItSettles) {
    web->compilesAnswer = [](const std::string&) { return false; };
    std::string script;
    // The fake keeps the script, to be taken apart below, and answers with JSON as text. The text
    // says that the result comes later under the token s:1, the same token that the posts at the
    // end name as settled.
    web->evaluationAnswer = [&](const std::string& s) -> ScriptResult {
        script = s;
        return {Json(R"({"later":"s:1"})"), std::nullopt};
    };
    auto client = upgraded();
    // returnByValue is a string here and not a boolean; the command must run all the same.
    client->command(1, "Runtime.evaluate", {{"expression", "1+2"}, {"awaitPromise", true}, {"returnByValue", "yes"}});
    client->command(2, "Runtime.enable");
    // The immediate reply overtakes the evaluation's.
    EXPECT_EQ(reply(*client, 2), Json({{"id", 2}, {"result", Json::object()}}));
    EXPECT_TRUE(web->calls.empty());
    // The arguments start right behind the five characters of ".now(". Their end is searched from
    // the back, so that similar text inside an argument cannot be taken for it.
    size_t now = script.find(".now("), end = script.rfind(") : \"{");
    ASSERT_TRUE(now != std::string::npos && end != std::string::npos) << script;
    // The operation and its params, then the evaluator, named by the script.
    std::string inside = script.substr(now + 5, end - now - 5);
    // The four characters found are the quote closing the first argument, a comma, a space and the
    // quote opening the second. With "socket" in front, the match is at 7 and close starts at 11,
    // the first character inside the second argument. The loop then skips two characters at each
    // backslash, so that an escaped quote does not end it.
    size_t close = inside.find("\", \"") + 4;
    while (inside[close] != '"') close += inside[close] == '\\' ? 2 : 1;
    // In brackets the two literals form a JSON array, which undoes their escaping. The second is
    // itself JSON text and is parsed once more below.
    Json args = Json::parse("[" + inside.substr(0, close + 1) + "]");
    EXPECT_EQ(args[0], "socket");
    Json p = Json::parse(args[1].get<std::string>());
    EXPECT_EQ(p["expression"], "1+2");
    // The typeof test lets a document without the evaluator pass undefined, where the bare name
    // would throw a ReferenceError.
    EXPECT_EQ(inside.substr(close + 1), ", typeof " + server->evaluatorName() + " === \"function\" ? " + server->evaluatorName() + " : undefined");

    std::smatch found;
    // The secret is the run of hex digits that the console hook passes in front of the handler's
    // name. The test reads it from the installed script, as the posts below have to carry it.
    ASSERT_TRUE(std::regex_search(web->userScripts[0], found, std::regex(R"re(\("([0-9A-F]+)", "quorvaneAutomation", ""\))re")));
    // The handler takes the message as JSON text in a string, not as an object.
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    Json three = {{"threw", false}, {"type", "number"}, {"json", "3"}, {"description", "3"}};
    // This post differs from the next in its secret alone, so nothing else can be why it is
    // ignored. The one message counted after it is the reply to Runtime.enable.
    post({{"secret", "guess"}, {"world", ""}, {"settled", "s:1"}, {"answer", three}});
    settle(*client);
    EXPECT_EQ(client->messages().size(), 1u) << "a post without the secret answers nothing";
    post({{"secret", std::string(found[1])}, {"world", ""}, {"settled", "s:1"}, {"answer", three}});
    // The text "3" in the answer's json becomes the number 3, and the description is left out of
    // the reply.
    EXPECT_EQ(reply(*client, 1), Json({{"id", 1}, {"result", {{"result", {{"type", "number"}, {"value", 3}}}}}}));
}

TEST_F(CDPServerTest, AnExpressionNotAwaitedGoesStraightToTheEvaluatorTheWrapperLeftInTheDocument) {
    // A page that has the evaluator only after the wrapper has run in its document.
    // Texts the engine's parser is not asked about, so that each goes the evaluator's way.
    web->compilesAnswer = [](const std::string&) { return false; };
    // Stands for the state of the document: false while it has no evaluator, true once the wrapper
    // has run. Setting it back to false further down plays the part of a new document.
    bool installed = false;
    std::string name = server->evaluatorName();
    web->answer("(0, eval)(expr)", [&](const Json&) {
        installed = true;
        return ScriptResult{Json("through the wrapper"), std::nullopt};
    });
    // With no evaluator, a script that starts with "try { " fails; the name reported as missing is
    // what stands between those six characters and the first dot. Other scripts ask for an
    // install. With the evaluator there, the text "fails" gives an exception and the rest gives 5.
    web->evaluationAnswer = [&](const std::string& script) -> ScriptResult {
        if (!installed) {
            // As the engine does: a script that runs the expression itself stops at the missing name.
            if (script.rfind("try { ", 0) == 0)
                return {std::nullopt, "about:blank:1:7: ReferenceError: Can't find variable: " + script.substr(6, script.find('.') - 6)};
            return {Json{{"install", true}}, std::nullopt};
        }
        if (script.find("fails") != std::string::npos) return {std::nullopt, std::string("JavaScript exception")};
        return {Json(5), std::nullopt};
    };
    auto client = upgraded();

    // Missing params take their defaults; the document has no evaluator yet.
    client->command(1, "Runtime.evaluate");
    EXPECT_EQ(reply(*client, 1),
              Json({{"id", 1}, {"result", {{"result", {{"type", "string"}, {"value", "through the wrapper"}}}}}}));
    // The wrapper runs it with an evaluator of its own; the document gets its evaluator as a
    // script-level constant, which the page cannot list.
    ASSERT_EQ(web->evaluations.size(), 2u);
    ASSERT_EQ(web->calls.size(), 1u);
    EXPECT_EQ(web->calls[0].args, Json({{"expr", ""}, {"wait", false}}));
    // The direct script is tried first and its answer asks for an install. The second evaluation
    // is that install, made besides the one wrapper call.
    EXPECT_EQ(web->evaluations[0], evaluation::directScript(name, ""));
    EXPECT_EQ(web->evaluations[1], server->evaluatorScript());
    EXPECT_EQ(web->evaluations[1].rfind("const " + name + " = ", 0), 0u);

    // Both characters need care inside a script: a bare quote would end the string literal, and
    // U+2028 is a line separator, which older JavaScript does not allow unescaped in one.
    const std::string expression = "say \"hi\"\u2028";
    client->command(2, "Runtime.evaluate", {{"expression", expression}});
    EXPECT_EQ(reply(*client, 2), Json({{"id", 2}, {"result", {{"result", {{"type", "number"}, {"value", 5}}}}}}));
    ASSERT_EQ(web->evaluations.size(), 3u);
    EXPECT_EQ(web->evaluations[2], evaluation::directScript(name, expression));
    EXPECT_EQ(web->calls.size(), 1u) << "no second wrapper call";

    client->command(3, "Runtime.evaluate", {{"expression", "fails"}});
    // An exception in the page is still a result, with exceptionDetails in it, and not a protocol
    // error. Running the expression again could repeat its side effects.
    EXPECT_EQ(reply(*client, 3)["result"]["exceptionDetails"]["text"], "JavaScript exception");
    EXPECT_EQ(web->calls.size(), 1u) << "a failure is answered, not run again";

    // A new document has no evaluator: the script that runs the expression itself fails before it
    // runs it, and the wrapper runs once more.
    installed = false;
    size_t before = web->evaluations.size();
    client->command(4, "Runtime.evaluate", {{"expression", "7"}});
    EXPECT_EQ(reply(*client, 4)["result"]["result"]["value"], "through the wrapper");
    ASSERT_EQ(web->calls.size(), 2u);
    EXPECT_EQ(web->calls[1].args["expr"], "7");
    // The three scripts are the one that runs 7 itself and stops at the missing name, the direct
    // one that asks for the install, and the install. The value comes from the wrapper.
    ASSERT_EQ(web->evaluations.size(), before + 3);
    // expressionScript returns an optional. The test counts on a value for plain expressions such
    // as 7 and 6*7, though the fake says that no text compiles.
    EXPECT_EQ(web->evaluations[before], *evaluation::expressionScript(name, "7"));
    EXPECT_EQ(web->evaluations[before + 1], evaluation::directScript(name, "7"));

    // With the evaluator there, one script.
    client->command(5, "Runtime.evaluate", {{"expression", "6*7"}});
    // 5 is the fake's fixed answer and not the product; the scripts and calls counted below show
    // which way was taken.
    EXPECT_EQ(reply(*client, 5), Json({{"id", 5}, {"result", {{"result", {{"type", "number"}, {"value", 5}}}}}}));
    ASSERT_EQ(web->evaluations.size(), before + 4);
    EXPECT_EQ(web->evaluations.back(), *evaluation::expressionScript(name, "6*7"));
    EXPECT_EQ(web->calls.size(), 2u);
}

TEST_F(CDPServerTest, AnEvaluationForAClientThatLeftIsDropped) {
    // Answers are held back until flushDeferred, which leaves room for the client to go while its
    // evaluation is under way.
    web->deferAnswers = true;
    web->evaluationAnswer = [](const std::string&) { return ScriptResult{Json(1), std::nullopt}; };
    auto client = upgraded();
    client->command(1, "Runtime.evaluate", {{"expression", "1"}});
    // Without this wait the close could be handled before the evaluation had started, and no late
    // answer would be left to drop.
    ASSERT_TRUE(pump(*client, [&] { return web->evaluations.size() == 1; }));
    client->write(clientFrame(ws::close, closeStatus(1000)));
    ASSERT_TRUE(pump(*client, [&] { return server->sockets.empty(); }));
    // The late answer finds no client and nothing more is written.
    web->flushDeferred();
    ASSERT_TRUE(pump(*client, [&] { return client->eof; }));
    // messages holds text frames alone, so an echoed close does not count here.
    EXPECT_TRUE(client->messages().empty());
}

TEST_F(CDPServerTest, EventsReachOnlyClientsThatEnabledTheirDomain) {
    auto runtime = upgraded();
    auto page = upgraded();
    auto none = upgraded();
    runtime->command(1, "Runtime.enable");
    page->command(1, "Page.enable");
    // Both replies are awaited before any event is raised, because an event that came before the
    // enable was handled would not reach the client.
    reply(*runtime, 1);
    reply(*page, 1);
    server->event("Page.frameStoppedLoading", {{"frameId", "page1"}});
    server->event("Runtime.consoleAPICalled", {{"type", "error"}});
    ASSERT_TRUE(pump(*page, [&] { return page->messages().size() == 2; }));
    ASSERT_TRUE(pump(*runtime, [&] { return runtime->messages().size() == 2; }));
    settle(*none);
    // Message 0 is the reply to the enable. Two messages in all mean that the other domain's event
    // was not sent here.
    EXPECT_EQ(page->messages()[1], Json({{"method", "Page.frameStoppedLoading"}, {"params", {{"frameId", "page1"}}}}));
    EXPECT_EQ(runtime->messages()[1], Json({{"method", "Runtime.consoleAPICalled"}, {"params", {{"type", "error"}}}}));
    EXPECT_TRUE(none->messages().empty());
    // A text that JSON cannot carry is skipped rather than sent broken.
    server->event("Runtime.consoleAPICalled", {{"type", "\xff"}});
    // A lone 0xff is not valid UTF-8. This client has Runtime enabled, so the text alone can have
    // held the event back, and the count stays at the enable reply and the first event.
    settle(*runtime);
    EXPECT_EQ(runtime->messages().size(), 2u);
}

// --- the listener -----------------------------------------------------------------------------

namespace {

// Binding to port 0 makes the kernel pick a port, and getsockname tells which. The socket is
// closed before the return, so the caller can bind the number but does not hold it.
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

// The kernel completes the connection from the listener's backlog, so connect returns before the
// server has accepted and needs no turn of the loop. Unlike the fixture's pairs this socket
// blocks, but drain reads with MSG_DONTWAIT and so does not hang.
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
    // A second listening socket in this process plays the other one; for bind it makes no
    // difference who holds the port.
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
    // The first try comes with start and the others 0.2 seconds apart, so ten intervals make 11
    // tries. The extra 0.01 keeps rounding from missing the tenth.
    fake.dispatch.advance(0.2 * 10 + 0.01);
    EXPECT_EQ(busy.bindTries, 11);
    // Fifty tries are over after 49 intervals, or 9.8 seconds. At 60 seconds the count would be
    // far higher if the server had not given up.
    fake.dispatch.advance(60);
    EXPECT_EQ(busy.bindTries, 50);
    EXPECT_EQ(busy.listenFD, -1);
    ::close(taken);
}

TEST_F(CDPServerTest, AConnectionFromAnotherUserIsClosedUnreadAndLogged) {
    if (!canActAsAnotherUser()) GTEST_SKIP() << "only root can connect as another user";
    uint16_t port = freePort();
    // The fixture's own server is never started, so a second one listens on a real port, where the
    // kernel can tell which user connects.
    CDPServer listening(port, app);
    listening.start();
    ASSERT_GE(listening.listenFD, 0);
    // Another user asks the server to open a page; it gets nothing, not even a refusal.
    pid_t attacker = startAsNobody([port] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
        // The array ends in a zero byte, which the send leaves off by taking one from its size.
        const char request[] = "GET /json/new?http%3A%2F%2Fevil.test%2F HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[512];
        // The child's exit status carries the outcome: 2 if it could not connect, 1 if it received
        // even one byte, 0 if it got nothing.
        return ::recv(fd, buffer, sizeof buffer, 0) > 0 ? 1 : 0;
    });
    EXPECT_EQ(awaitChild(attacker), 0);
    EXPECT_TRUE(web->loads.empty());
    // 65534 is the user id of nobody, under which the child runs.
    EXPECT_EQ(app.report()["cdpRefused"], Json::array({"a connection from uid 65534"}));

    // The same listener then serves a connection of the test's own user, so refusing one does not
    // stop the others.
    auto own = tcpConnect(port);
    own->write("GET /json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(pump(*own, [&] { return own->eof; }));
    EXPECT_EQ(own->raw.rfind("HTTP/1.1 200", 0), 0u);
}

TEST(CDPLaunch, ACdpGateWhoseFirstPageDoesNotLoadServesAllTheSame) {
    TempDir temp("cdp-launch");
    std::ofstream(temp.path() + "/quorvane3d.html") << "<!doctype html>";
    // The first page can fail to arrive in two ways, and each gets a fresh platform and
    // application so that no state carries over.
    for (int failed : {0, 1}) {
        SCOPED_TRACE(failed ? "the load failed" : "the load never ends");
        FakePlatform fake;
        fake.env["QUORVANE_WEB_DIR"] = temp.path();
        fake.platform.arguments = {"quorvane", "--gate", "cdp", "--cdp-port", std::to_string(freePort()), "http://127.0.0.1:1/start"};
        AppDelegate app(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::nullopt));
        app.applicationDidFinishLaunching();
        ASSERT_TRUE(app.cdp);
        EXPECT_GE(app.cdp->listenFD, 0);
        // The port is open already, but clients are held until the first page has come, failed or
        // taken too long.
        EXPECT_FALSE(app.cdp->serving());
        if (failed) {
            // A reported failure ends the hold at once; no time is advanced on this path.
            app.didFailProvisionalNavigation("Could not connect");
        } else {
            // Half a second before the limit the server still holds; one more second ends half a
            // second past it.
            fake.dispatch.advance(AppDelegate::kFirstLoadWait - 0.5);
            EXPECT_FALSE(app.cdp->serving());
            fake.dispatch.advance(1);
        }
        EXPECT_TRUE(app.cdp->serving());
    }
}

TEST(CDPLaunch, ACdpGateListensOnLoopbackNavigatesAndForwardsLoadsAndLogLines) {
    TempDir temp("cdp-launch");
    const std::string folder = temp.path();
    std::ofstream(folder + "/quorvane3d.html") << "<!doctype html>";
    FakePlatform fake;
    fake.env["QUORVANE_WEB_DIR"] = folder;
    uint16_t port = freePort();
    fake.platform.arguments = {"quorvane", "--gate", "cdp", "--cdp-port", std::to_string(port), "http://127.0.0.1:1/start"};
    AppDelegate app(fake.platform, Bundle::fromInfo({{"QuorvaneDevBuild", true}}, std::nullopt));
    app.applicationDidFinishLaunching();

    ASSERT_TRUE(app.cdp);
    // The cdp gate stays out of the user's way: an accessory application whose window is far off
    // screen at x -20000 and does not take the keyboard.
    EXPECT_TRUE(fake.app.accessory);
    EXPECT_EQ(fake.app.window->frameRect.x, -20000);
    EXPECT_FALSE(fake.app.window->key);
    EXPECT_EQ(fake.app.web->loads, std::vector<std::string>{"http://127.0.0.1:1/start"});
    EXPECT_EQ(app.cdp->pageURL, "http://127.0.0.1:1/start");
    // Clients may connect at once, and are served once the first page is in: its load cannot
    // pass for one of theirs.
    ASSERT_GE(app.cdp->listenFD, 0);
    EXPECT_FALSE(app.cdp->serving());
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // The address is read back from the listening socket itself, which shows that it is bound to
    // loopback and not to every interface. The bound values are in network order and are turned
    // round before they are compared.
    ASSERT_EQ(::getsockname(app.cdp->listenFD, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(bound.sin_port), port);

    auto client = tcpConnect(port);
    // Both commands arrive while the server holds, so the upgrade is answered now and the replies
    // wait for the first page.
    client->write(std::string(kUpgrade) + clientFrame(ws::text, R"({"id":1,"method":"Page.enable"})") +
                  clientFrame(ws::text, R"({"id":2,"method":"Runtime.enable"})"));
    ASSERT_TRUE(runMainLoopUntil([&] {
        client->drain();
        return client->upgraded;
    }));
    // The two loads finish at different clock times, so a load event tells which of them it
    // belongs to. Quarters and halves are exact in a double, which lets the timestamps be compared
    // for equality.
    fake.dispatch.clock = 1700000000.25;
    app.didFinishNavigation();
    // Every message once `count` have come; fewer when they do not come in time.
    auto pump = [&](size_t count) {
        bool all = runMainLoopUntil([&] {
            client->drain();
            return client->messages().size() >= count;
        });
        EXPECT_TRUE(all) << "waiting for " << count << " messages";
        return client->messages();
    };
    // The first load releases the two replies. An event for that load would turn up as message 2
    // below, with the earlier timestamp.
    ASSERT_EQ(pump(2).size(), 2u);
    fake.dispatch.clock = 1700000000.5;
    app.didFinishNavigation();
    app.append("errors", "boom");
    app.append("console", "said");
    // Six messages are the two replies, two events for the second load, one for the error and one
    // for the console line.
    auto got = pump(6);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[2], Json({{"method", "Page.loadEventFired"}, {"params", {{"timestamp", 1700000000.5}}}}));
    EXPECT_EQ(got[3], Json({{"method", "Page.frameStoppedLoading"}, {"params", {{"frameId", "page1"}}}}));
    EXPECT_EQ(got[4], Json({{"method", "Runtime.exceptionThrown"},
                            {"params", {{"timestamp", 1700000000.5},
                                        {"exceptionDetails", {{"text", "boom"}, {"exception", {{"description", "boom"}}}}}}}}));
    // A console line goes out with type error and, unlike the exception, without a timestamp.
    EXPECT_EQ(got[5], Json({{"method", "Runtime.consoleAPICalled"},
                            {"params", {{"type", "error"}, {"args", {{{"type", "string"}, {"value", "said"}}}}}}}));
    // The error is kept in the application's report as well as sent to the client.
    EXPECT_EQ(app.report()["errors"], Json::array({"boom"}));
}
