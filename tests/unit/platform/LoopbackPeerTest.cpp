/*
 * Connects to a loopback listener and checks that the accepted end can be traced to the user
 * running the other end. The netlink and /proc lookups are each tested alone, then
 * loopbackPeerUid, first with this process as the peer and then, where permitted, with a child
 * running as another user.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fakes/OtherUser.h"
#include "platform/LoopbackPeer.h"

using namespace quorvane;
using namespace quorvane::fakes;

namespace {

// Binds to port 0, so the kernel picks a free port; getsockname then writes that port back into
// address for clients to connect to. Returns -1 on failure, otherwise a descriptor the caller must
// close.
int listenOnLoopback(sockaddr_in& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connects, then holds the connection until the other end closes it.
int connectAndHold(const sockaddr_in& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
    char byte;
    // recv gives 0 once the other end closes and -1 on an error; both end the wait.
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
    return 0;
}

}  // namespace

TEST(LoopbackPeer, BothLookupsNameTheUserWhoseProgramConnected) {
    sockaddr_in address;
    int listener = listenOnLoopback(address);
    ASSERT_GE(listener, 0);

    int own = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(own, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(loopbackpeer::bySockDiag(accepted), ::geteuid());
    EXPECT_EQ(loopbackpeer::byProcTable(accepted), ::geteuid());
    // Once its program has let go of it, the peer's socket has no owner to name.
    ::close(own);
    EXPECT_EQ(loopbackPeerUid(accepted), std::nullopt);
    ::close(accepted);

    if (canActAsAnotherUser()) {
        pid_t child = startAsNobody([&] { return connectAndHold(address); });
        int other = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_EQ(loopbackpeer::bySockDiag(other), kNobody);
        EXPECT_EQ(loopbackpeer::byProcTable(other), kNobody);
        EXPECT_EQ(loopbackPeerUid(other), kNobody);
        ::close(other);
        // This must come after other is closed: the child sits in recv until then, and waiting for
        // it earlier would never finish.
        EXPECT_EQ(awaitChild(child), 0);
    }

    // Not a TCP connection: nothing to look up.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(loopbackPeerUid(pair[0]), std::nullopt);
    ::close(pair[0]);
    ::close(pair[1]);
    ::close(listener);
}
