/*
 * Checks the server's WebSocket codec without a socket: the handshake answer, the frames it
 * writes, the decoder and the reading of a command from a message. Client bytes are built by
 * clientFrame and fed to a Decoder, which returns the events that each read completes. The decoder
 * keeps state between feeds, so the tests cut and join frames at will, and start a new Decoder
 * where an earlier close or failure would have ended the stream.
 */
#include <gtest/gtest.h>

#include "automation/WebSocket.h"
#include "WsFrames.h"

using namespace quorvane;
using namespace quorvane::websocket;
using quorvane::testing::clientFrame;
using quorvane::testing::closeStatus;

namespace {

// Keeps just the payloads of message events, in order. Pings, closes and failures vanish here, so
// tests about those look at the events themselves.
std::vector<std::string> messages(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.kind == Event::message) out.push_back(e.payload);
    return out;
}

}  // namespace

TEST(WebSocketCodec, TheAcceptValueIsTheOneOfTheProtocolsExample) {
    // This key and its answer are the sample pair of RFC 6455, which makes the check independent
    // of our own hashing and Base64 code.
    EXPECT_EQ(acceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    EXPECT_EQ(upgradeResponse("dGhlIHNhbXBsZSBub25jZQ=="),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

// The sizes lie on both sides of each step in the length coding. 0x81 is a final text frame. Up to
// 125 the second byte is the length itself, 126 needs 7e and the two bytes 00 7e, and 65536 needs
// 7f and eight bytes ending in 01 00 00. Headers with NUL bytes are given an explicit length, as a
// plain literal would end at the first one.
TEST(WebSocketCodec, ServerFramesUseOneThreeOrNineLengthBytesAndNoMask) {
    struct Case {
        size_t size;
        std::string header;
    } cases[] = {
        {0, std::string("\x81\x00", 2)},
        {125, "\x81\x7d"},
        {126, std::string("\x81\x7e\x00\x7e", 4)},
        {65535, "\x81\x7e\xff\xff"},
        {65536, std::string("\x81\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
    };
    for (const auto& c : cases) {
        std::string payload(c.size, 'p');
        std::string out = frame(text, payload);
        EXPECT_EQ(out.substr(0, c.header.size()), c.header) << c.size;
        EXPECT_EQ(out.size(), c.header.size() + c.size);
        EXPECT_EQ(out.substr(c.header.size()), payload);
        // Our own decoder reads it back: it accepts unmasked frames.
        Decoder d;
        EXPECT_EQ(messages(d.feed(out)), std::vector<std::string>{payload});
    }
}

TEST(WebSocketCodec, TwoFramesInOneReadAreBothHandledInOrder) {
    Decoder d;
    auto events = d.feed(clientFrame(text, "one") + clientFrame(text, "two"));
    EXPECT_EQ(messages(events), (std::vector<std::string>{"one", "two"}));
}

// The frame has 2 + 2 + 4 header bytes and 300 of payload, 308 in all. The reads end after byte 1,
// after byte 6 in the middle of the mask key, and after byte 307, so the decoder must wait inside
// the header, the key and the payload.
TEST(WebSocketCodec, AFrameOverThreeReadsIsHandledOnceItsLastByteArrives) {
    std::string f = clientFrame(text, std::string(300, 'x'));
    Decoder d;
    EXPECT_TRUE(d.feed(f.substr(0, 1)).empty());
    EXPECT_TRUE(d.feed(f.substr(1, 5)).empty());
    EXPECT_TRUE(d.feed(f.substr(6, f.size() - 7)).empty());
    EXPECT_EQ(messages(d.feed(f.substr(f.size() - 1))), std::vector<std::string>{std::string(300, 'x')});
    // Nothing of a finished frame may stay behind, or it would be taken for the start of the next
    // one.
    EXPECT_EQ(d.buffered(), 0u);
}

TEST(WebSocketCodec, LengthCodesAndMaskingDecodeTheRightPayload) {
    std::string payload300;
    // A run of 26 letters does not line up with the 4-byte mask key, so unmasking from a wrong
    // position shows up in the text.
    for (int i = 0; i < 300; ++i) payload300.push_back(static_cast<char>('a' + i % 26));
    std::string payload70k(70000, 'z');
    // The mark on the last byte reveals a payload that is cut short or shifted, which a row of
    // equal letters would hide.
    payload70k[69999] = '!';
    for (bool masked : {true, false}) {
        Decoder d;
        auto got = messages(d.feed(clientFrame(text, payload300, true, masked) + clientFrame(binary, payload70k, true, masked)));
        ASSERT_EQ(got.size(), 2u) << masked;
        EXPECT_EQ(got[0], payload300);
        EXPECT_EQ(got[1], payload70k);
    }
    // A 127-code length may carry a small size too.
    Decoder d;
    EXPECT_EQ(messages(d.feed(clientFrame(text, "tiny", true, true, 127))), std::vector<std::string>{"tiny"});
}

// The ping comes out first although it arrived after the first fragment, because the message
// exists only once its final fragment is in. The ping must neither end nor join the message being
// gathered.
TEST(WebSocketCodec, FragmentsAreDispatchedOnceAsTheirConcatenationWithControlFramesBetween) {
    Decoder d;
    auto events = d.feed(clientFrame(text, "{\"id\":", false) + clientFrame(ping, "p") +
                         clientFrame(continuation, "1,", false) + clientFrame(continuation, "\"x\":2}", true));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, Event::ping);
    EXPECT_EQ(events[0].payload, "p");
    EXPECT_EQ(events[1].kind, Event::message);
    EXPECT_EQ(events[1].payload, "{\"id\":1,\"x\":2}");
}

TEST(WebSocketCodec, PongsAndUnknownOpcodesProduceNothing) {
    Decoder d;
    // Opcodes 3 and 0x0b are passed over like a pong, without a failure, and the decoder goes on
    // to the next frame.
    EXPECT_TRUE(d.feed(clientFrame(pong, "p") + clientFrame(3, "x") + clientFrame(0x0b, "y")).empty());
    EXPECT_FALSE(d.finished());
    EXPECT_EQ(messages(d.feed(clientFrame(text, "after"))), std::vector<std::string>{"after"});
}

TEST(WebSocketCodec, ACloseKeepsOnlyTheStatusAndEndsTheStream) {
    Decoder d;
    // The text frame arrives in the same read as the close and must still be dropped. Of the close
    // payload just the two status bytes remain, without the reason "bye".
    auto events = d.feed(clientFrame(websocket::close, closeStatus(1000, "bye")) + clientFrame(text, "ignored"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::close);
    EXPECT_EQ(events[0].payload, closeStatus(1000));
    EXPECT_TRUE(d.finished());
    EXPECT_TRUE(d.feed(clientFrame(text, "later")).empty());

    // A close without a status gives an empty payload, and no status is made up for it.
    Decoder empty;
    auto e = empty.feed(clientFrame(websocket::close, ""));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].payload, "");
}

TEST(WebSocketCodec, OversizedFramesAndMessagesAndTopBitLengthsFail) {
    // Gives the status of the failure that ended the feed, or 0 when the last event was no
    // failure.
    auto failure = [](const std::string& bytes) {
        Decoder d;
        auto events = d.feed(bytes);
        return events.empty() || events.back().kind != Event::fail ? 0 : int(events.back().status);
    };
    // Only the header of a frame too big is needed to refuse it.
    std::string big = clientFrame(text, "", true, true, 127);
    uint64_t tooBigLength = kMaxMessage + 1;
    for (int i = 0; i < 8; ++i) big[2 + i] = static_cast<char>((tooBigLength >> (56 - 8 * i)) & 0xff);
    // Ten bytes are the header up to the length, without even the mask key. Status 1009 stands for
    // a message that is too big.
    EXPECT_EQ(failure(big.substr(0, 10)), 1009);

    std::string top = big;
    // This length is above the limit as well, but a set top bit is a protocol error, so 1002 must
    // win over 1009.
    top[2] = static_cast<char>(0x80);
    EXPECT_EQ(failure(top.substr(0, 10)), 1002);

    // A reassembled message above the limit fails at the fragment that crosses it.
    Decoder d(10);
    EXPECT_TRUE(d.feed(clientFrame(text, "123456", false)).empty());
    EXPECT_TRUE(d.feed(clientFrame(ping, "still fine")).size() == 1);
    auto events = d.feed(clientFrame(continuation, "78901", true));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::fail);
    EXPECT_EQ(events[0].status, 1009);
    EXPECT_TRUE(d.finished());
}

// What counts is the value and not the spelling, so 7.0 is taken as 7 while 1.5 and "1" are
// refused. 18446744073709551615 is a whole number but does not fit into int64_t. An array of
// commands, JSON that is cut short and empty text give no command either.
TEST(WebSocketCodec, CommandsNeedAnIntegralIdAndAStringMethod) {
    struct Case {
        const char* text;
        bool ok;
        int64_t id;
    } cases[] = {
        {R"({"id":1,"method":"Runtime.enable"})", true, 1},
        {R"({"id":7.0,"method":"M"})", true, 7},
        {R"({"id":-3,"method":"M","params":[1]})", true, -3},
        {R"({"id":"1","method":"Runtime.enable"})", false, 0},
        {R"({"id":1.5,"method":"M"})", false, 0},
        {R"({"id":1})", false, 0},
        {R"({"id":1,"method":2})", false, 0},
        {R"({"method":"M"})", false, 0},
        {R"([{"id":1,"method":"M"}])", false, 0},
        {R"(1)", false, 0},
        {R"({"id":1,"method":"M")", false, 0},
        {R"({"id":18446744073709551615,"method":"M"})", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        auto command = decodeCommand(c.text);
        EXPECT_EQ(command.has_value(), c.ok) << c.text;
        if (command && c.ok) {
            EXPECT_EQ(command->id, c.id) << c.text;
        }
    }
    // Unknown keys beside the known ones are ignored and do not spoil the command.
    auto withParams = decodeCommand(R"({"id":2,"method":"Page.navigate","params":{"url":"about:blank"},"extra":1})");
    ASSERT_TRUE(withParams);
    EXPECT_EQ(withParams->params, Json({{"url", "about:blank"}}));
    // Params that are a plain string are replaced by an empty object, so the command itself still
    // goes through.
    EXPECT_EQ(decodeCommand(R"({"id":2,"method":"M","params":"x"})")->params, Json::object());
}
