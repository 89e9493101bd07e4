#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include "automation/CDPServer.h"
#include "fakes/MainLoop.h"

using namespace quorvane;

namespace {

struct Pair {
    std::shared_ptr<CDPServer::Conn> conn;
    int peer = -1;
    bool ended = false;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        conn = std::make_shared<CDPServer::Conn>(fds[0]);
        peer = fds[1];
        conn->receive([this](std::optional<std::string_view> bytes) {
            if (!bytes) ended = true;
        });
    }
    ~Pair() { ::close(peer); }
    // Reads what has arrived while the main context runs, until `want` bytes, the end, or `seconds`.
    std::string read(size_t want, double seconds = 10) {
        std::string got;
        char buffer[65536];
        bool closed = false;
        EXPECT_TRUE(fakes::runMainLoopUntil(
            [&] {
                ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) got.append(buffer, size_t(n));
                else if (n == 0) closed = true;
                return closed || got.size() >= want;
            },
            seconds))
            << got.size() << " of " << want << " bytes came in time";
        return got;
    }
};

std::string pattern(size_t size, char seed) {
    std::string out(size, 0);
    for (size_t i = 0; i < size; ++i) out[i] = char(seed + i % 251);
    return out;
}

}  // namespace

// The peer reads nothing while far more than its socket holds is sent: every send returns with
// the rest queued, and once the peer reads, it gets every byte in order.
TEST(CDPConnQueue, SendsToAPeerThatIsNotReadingAreQueuedAndDeliveredInOrder) {
    Pair pair;
    std::string expected;
    for (char seed : {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}) {
        std::string chunk = pattern(1 << 20, seed);
        pair.conn->send(chunk);
        expected += chunk;
    }
    EXPECT_GT(pair.conn->queued(), size_t(4) << 20);
    std::string got = pair.read(expected.size());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(pair.conn->queued(), 0u);
    EXPECT_TRUE(pair.conn->isOpen());
}

// Past its cap the queue is not grown: the connection is shut down and its reader sees the end.
TEST(CDPConnQueue, AQueuePastItsCapClosesTheConnection) {
    Pair pair;
    EXPECT_EQ(CDPServer::Conn::kMaxQueued, size_t(64) << 20);
    pair.conn->maxQueued = size_t(2) << 20;
    for (int i = 0; i < 8 && !pair.ended; ++i) pair.conn->send(pattern(1 << 20, 'x'));
    EXPECT_EQ(pair.conn->queued(), 0u);
    EXPECT_TRUE(fakes::runMainLoopUntil([&] { return pair.ended; }));
}

// The cap counts what is still unsent, not one reply: a reply larger than the cap that comes to
// an empty queue is delivered whole.
TEST(CDPConnQueue, OneReplyLargerThanTheCapIsDeliveredWhole) {
    Pair pair;
    pair.conn->maxQueued = size_t(2) << 20;
    std::string reply = pattern(size_t(6) << 20, 'r');
    pair.conn->send(reply);
    EXPECT_TRUE(pair.conn->isOpen());
    std::string got = pair.read(reply.size());
    EXPECT_TRUE(got == reply);
    EXPECT_TRUE(pair.conn->isOpen());
}

// What comes while a reply larger than the cap is being read waits behind it, and the reader gets
// both: it is reading, not stalled.
TEST(CDPConnQueue, MessagesBehindALargeReplyBeingReadWaitTheirTurn) {
    Pair pair;
    pair.conn->maxQueued = size_t(2) << 20;
    std::string reply = pattern(size_t(6) << 20, 'r');
    pair.conn->send(reply);
    std::string expected = reply;
    for (char seed : {'a', 'b', 'c'}) {
        std::string event = pattern(1000, seed);
        pair.conn->send(event);
        expected += event;
    }
    std::string got = pair.read(expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(pair.conn->isOpen());
}
