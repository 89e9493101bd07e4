/*
 * Checks how the bytes of an HTTP request become a verdict and a reply for a DevTools client.
 * splitHead cuts the head off the received bytes, HttpHead::parse reads it, and judge picks
 * refuse, discovery or upgrade from its headers. For discovery, discoveryBody chooses the JSON by
 * path and discoveryResponse wraps it in an HTTP answer, while newTargetURL and isLoadableURL deal
 * with the address a client wants opened. The tests pass literal input to these functions, so they
 * need no socket and share no state.
 */
#include <gtest/gtest.h>

#include "automation/HttpHead.h"

using namespace quorvane;

TEST(HttpHead, ParsesTheRequestLineAndHeadersWithNamesLowerCasedAndValuesTrimmed) {
    // The doubled spaces around the path must not yield an empty path, and the last line counts as
    // a header although no line break ends it.
    HttpHead head = HttpHead::parse("GET  /json/list  HTTP/1.1\r\nHost:  127.0.0.1:9222 \t\r\nSEC-WebSocket-KEY:\tabc==\r\n"
                                    "x-empty:\r\nno colon here\r\nHost: localhost");
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.path, "/json/list");
    // A later line with the same name replaces the earlier value; lines without a colon are ignored.
    EXPECT_EQ(head.header("host"), "localhost");
    EXPECT_EQ(head.header("sec-websocket-key"), "abc==");
    // A header with nothing after its colon is present with an empty value, which differs from an
    // absent one, whose lookup tests false.
    EXPECT_EQ(head.header("x-empty"), "");
    // Five lines follow the request line, but the one without a colon is dropped and the two Host
    // lines share an entry, which leaves three.
    EXPECT_EQ(head.headers.size(), 3u);
}

TEST(HttpHead, AMissingMethodOrPathHasItsDefault) {
    EXPECT_EQ(HttpHead::parse("").method, "?");
    EXPECT_EQ(HttpHead::parse("").path, "/");
    HttpHead onlyMethod = HttpHead::parse("GET");
    EXPECT_EQ(onlyMethod.method, "GET");
    EXPECT_EQ(onlyMethod.path, "/");
    EXPECT_TRUE(onlyMethod.headers.empty());
}

// Names are lower-cased but not trimmed, so the space stays part of the key. judge then finds no
// WebSocket key and treats the request as plain discovery.
TEST(HttpHead, ANameWithASpaceBeforeTheColonDoesNotMatch) {
    HttpHead head = HttpHead::parse("GET / HTTP/1.1\r\nSec-WebSocket-Key : abc\r\nHost: 127.0.0.1");
    EXPECT_FALSE(head.header("sec-websocket-key"));
    EXPECT_EQ(head.header("sec-websocket-key "), "abc");
    EXPECT_EQ(judge(head), HeadVerdict::discovery);
}

TEST(HttpHead, HeaderNamesMatchWhateverTheirCase) {
    EXPECT_EQ(judge(HttpHead::parse("GET /devtools/page/page1 HTTP/1.1\r\nSEC-WEBSOCKET-KEY: k")), HeadVerdict::upgrade);
}

TEST(HttpHead, SplitWaitsForTheBlankLineAndKeepsWhatFollows) {
    EXPECT_EQ(splitHead("GET /json HTTP/1.1\r\nHost: x\r\n").status, HeadSplit::incomplete);
    // One byte short of the blank line: a reader has to keep collecting until the final line feed
    // arrives.
    EXPECT_EQ(splitHead("GET /json HTTP/1.1\r\nHost: x\r\n\r").status, HeadSplit::incomplete);
    // The length is passed because the NUL would otherwise end the literal: 14 bytes of request
    // line, 4 of line breaks and 6 that follow make 24. Those 6 must come back unchanged, since
    // they already belong to whatever comes after the head.
    HeadSplit split = splitHead(std::string("GET / HTTP/1.1\r\n\r\n\x81\x00rest", 24));
    ASSERT_EQ(split.status, HeadSplit::complete);
    EXPECT_EQ(split.head, "GET / HTTP/1.1");
    EXPECT_EQ(split.rest, std::string("\x81\x00rest", 6));
}

TEST(HttpHead, InvalidUtf8InTheHeadIsReplaced) {
    HeadSplit split = splitHead(std::string("GET /\xff\x00x HTTP/1.1\r\n\r\n", 21));
    ASSERT_EQ(split.status, HeadSplit::complete);
    // Both the stray 0xFF and the NUL turn into U+FFFD, three bytes each in UTF-8, although a NUL
    // alone is valid UTF-8.
    EXPECT_EQ(HttpHead::parse(split.head).path, "/\xEF\xBF\xBD\xEF\xBF\xBDx");
}

TEST(HttpHead, AHeadAboveTheLimitIsTooLargeWhetherOrNotItsBlankLineCame) {
    std::string line = "GET / HTTP/1.1\r\nX: ";
    // Pads the header value until the whole head is exactly kMaxBytes long, so that one more byte
    // crosses the limit.
    std::string exact = line + std::string(HttpHead::kMaxBytes - line.size(), 'a');
    EXPECT_EQ(splitHead(exact + "\r\n\r\n").status, HeadSplit::complete);
    EXPECT_EQ(splitHead(exact + "b\r\n\r\n").status, HeadSplit::tooLarge);
    // The limit counts the head without its blank line. These three extra bytes may still be the
    // start of that blank line, so the answer is to wait; the four in the next check cannot be, so
    // the head is already too long.
    EXPECT_EQ(splitHead(exact + "\r\n\r").status, HeadSplit::incomplete);
    EXPECT_EQ(splitHead(exact + "bbbb").status, HeadSplit::tooLarge);
}

// One function serves both Host values and Origin values, so a scheme and a port are optional. The
// host left after removing them must match as a whole and without regard to case: a local name at
// the front of a longer one does not count, nor does 127.0.0.2.
TEST(HttpHead, LocalityOfHostAndOriginValues) {
    struct Case {
        const char* value;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:9222", true},
        {"localhost", true},
        {"LocalHost:80", true},
        {"[::1]:9222", true},
        {"[::1]", true},
        {"http://localhost:3000", true},
        {"https://127.0.0.1", true},
        {"http://[::1]:8080", true},
        {"example.com", false},
        {"127.0.0.2", false},
        {"localhost.example.com", false},
        {"http://evil.test", false},
        {"http://127.0.0.1.evil.test", false},
        {"", false},
        {"[::1", false},
        {"::1", false},  // without brackets the colons read as a port
        {"chrome-extension://abcdef", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isLocal(c.value), c.local) << c.value;
}

// Host, Origin and Sec-Fetch-Site are each checked when present, and a missing one passes. One bad
// value refuses the request even if the others are local; after that, Sec-WebSocket-Key decides
// between upgrade and discovery.
TEST(HttpHead, ChecksRefuseForeignHostsAndForeignOrOpaqueOrigins) {
    struct Case {
        const char* head;
        HeadVerdict verdict;
    } cases[] = {
        {"GET /json HTTP/1.1\r\nHost: 127.0.0.1:9222", HeadVerdict::discovery},
        {"GET /json HTTP/1.1\r\nHost: evil.test:9222", HeadVerdict::refuse},
        {"GET /json HTTP/1.1\r\nHost: localhost\r\nOrigin: null", HeadVerdict::refuse},
        {"GET /x HTTP/1.1\r\nHost: localhost\r\nOrigin: null\r\nSec-WebSocket-Key: k", HeadVerdict::refuse},
        {"GET /json HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost:5555", HeadVerdict::discovery},
        {"GET /json HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.test", HeadVerdict::refuse},
        {"GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.test\r\nSec-WebSocket-Key: k", HeadVerdict::refuse},
        {"GET /x HTTP/1.1\r\nHost: evil.test\r\nSec-WebSocket-Key: k", HeadVerdict::refuse},
        {"GET /x HTTP/1.1\r\nSec-WebSocket-Key: k", HeadVerdict::upgrade},
        // What a browser says of a request from a web site that sends no Origin (an image, a link).
        {"GET /json/new?x HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nSec-Fetch-Site: cross-site", HeadVerdict::refuse},
        {"GET /json HTTP/1.1\r\nHost: localhost:9222\r\nSec-Fetch-Site: same-site", HeadVerdict::refuse},
        {"GET /x HTTP/1.1\r\nHost: localhost\r\nSec-Fetch-Site: cross-site\r\nSec-WebSocket-Key: k", HeadVerdict::refuse},
        {"GET /json HTTP/1.1\r\nHost: localhost:9222\r\nSec-Fetch-Site: none", HeadVerdict::discovery},
        {"GET /json HTTP/1.1\r\nHost: localhost:9222\r\nSec-Fetch-Site: same-origin", HeadVerdict::discovery},
        // No header lines at all: nothing to check.
        {"GET /json HTTP/1.1", HeadVerdict::discovery},
    };
    for (const auto& c : cases) EXPECT_EQ(judge(HttpHead::parse(c.head)), c.verdict) << c.head;
}

// Since /json/version and /json/new also begin with /json, the longer prefixes have to win over
// the shorter one. Anything else under /json gets the target list, even /jsonx, and the comparison
// respects case.
TEST(Discovery, PathsAnswerByPrefix) {
    Json target = pageTarget(9222, "about:blank");
    EXPECT_EQ(target, Json({{"id", "page1"},
                            {"type", "page"},
                            {"title", "Quorvane"},
                            {"url", "about:blank"},
                            {"webSocketDebuggerUrl", "ws://127.0.0.1:9222/devtools/page/page1"}}));
    Json version = {{"Browser", "QuorvaneShell/WebKit"},
                    {"Protocol-Version", "1.3"},
                    {"webSocketDebuggerUrl", "ws://127.0.0.1:9222/devtools/browser/shell"}};
    Json unknown = {{"error", "unknown"}};
    struct Case {
        const char* path;
        Json body;
    } cases[] = {
        {"/json", Json::array({target})},     {"/json/list", Json::array({target})}, {"/jsonx", Json::array({target})},
        {"/json/version", version},           {"/json/version?x=1", version},         {"/json/new", target},
        {"/", unknown},                        {"/devtools", unknown},                  {"/JSON", unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(discoveryBody(c.path, 9222, "about:blank"), c.body) << c.path;
}

// No address comes back for an empty query, a broken escape, an escape that decodes to NUL, or a
// path other than /json/new.
TEST(Discovery, NewTargetDecodesItsQueryOnlyWhenItDecodes) {
    EXPECT_EQ(newTargetURL("/json/new?about%3Ablank"), "about:blank");
    EXPECT_EQ(newTargetURL("/json/new?http://127.0.0.1:8000/a%20b"), "http://127.0.0.1:8000/a b");
    EXPECT_FALSE(newTargetURL("/json/new"));
    EXPECT_FALSE(newTargetURL("/json/new?"));
    EXPECT_FALSE(newTargetURL("/json/new?%zz"));
    EXPECT_FALSE(newTargetURL("/json/new?a%00b"));
    EXPECT_FALSE(newTargetURL("/json?about:blank"));
}

TEST(Discovery, TheAnswerCarriesItsLengthAndCloses) {
    // Content-Length counts the bytes of the serialized body: {"error":"unknown"} is 19 bytes
    // long.
    EXPECT_EQ(discoveryResponse(Json{{"error", "unknown"}}),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
              "{\"error\":\"unknown\"}");
    // A body that cannot be written goes out empty.
    EXPECT_EQ(discoveryResponse(Json("\xff")),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// A relative name, a malformed escape and a raw byte that is not UTF-8 are turned down along with
// the empty string.
TEST(Discovery, OnlyAbsoluteWellFormedUrlsAreLoadable) {
    EXPECT_TRUE(isLoadableURL("about:blank"));
    EXPECT_TRUE(isLoadableURL("http://127.0.0.1:8000/quorvane3d.html"));
    EXPECT_FALSE(isLoadableURL(""));
    EXPECT_FALSE(isLoadableURL("quorvane3d.html"));
    EXPECT_FALSE(isLoadableURL("http://x/%zz"));
    EXPECT_FALSE(isLoadableURL("http://x/\xff"));
}
