/*
 * Finds the user behind the other end of a connected TCP socket by reading both of its ends and
 * swapping them, since the peer's local end is our remote one. The swapped pair is first put to
 * the kernel over a netlink socket; when that yields no user, whatever the reason, the same pair
 * is looked for as text in the /proc table. The caller's descriptor is only queried and stays
 * open.
 */
#include "platform/LoopbackPeer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace quorvane {

namespace {

struct Ends {
    sockaddr_storage local{}, remote{};
    int family = AF_UNSPEC;
};

// None for a descriptor that is not connected, since getpeername then fails, and for families
// other than IPv4 and IPv6, such as a Unix socket.
std::optional<Ends> endsOf(int fd) {
    Ends ends;
    socklen_t length = sizeof ends.local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ends.local), &length) != 0) return std::nullopt;
    // The call above overwrote `length` with the size it filled in, so the full capacity is set
    // again.
    length = sizeof ends.remote;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ends.remote), &length) != 0) return std::nullopt;
    ends.family = ends.local.ss_family;
    if ((ends.family != AF_INET && ends.family != AF_INET6) || ends.remote.ss_family != ends.family) return std::nullopt;
    return ends;
}

// Port in network order and address as four 32-bit words, the way both kernel tables give them.
void split(const sockaddr_storage& address, uint16_t& port, uint32_t (&words)[4]) {
    // An IPv4 address fills one word; the other three must be zero rather than leftovers, as the
    // request carries all four.
    std::memset(words, 0, sizeof words);
    if (address.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        port = in.sin_port;
        words[0] = in.sin_addr.s_addr;
    } else {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        port = in6.sin6_port;
        std::memcpy(words, &in6.sin6_addr, sizeof words);
    }
}

std::string tableAddress(const sockaddr_storage& address) {
    uint16_t port = 0;
    uint32_t words[4];
    split(address, port, words);
    char text[48];
    if (address.ss_family == AF_INET)
        std::snprintf(text, sizeof text, "%08X:%04X", words[0], ntohs(port));
    else
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2], words[3], ntohs(port));
    return text;
}

}  // namespace

namespace loopbackpeer {

std::optional<uid_t> bySockDiag(int fd) {
    auto ends = endsOf(fd);
    if (!ends) return std::nullopt;
    int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0) return std::nullopt;
    // The kernel answers at once; a second is only there so the caller can never hang on it.
    timeval wait{1, 0};
    ::setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag this asks for the one socket named by the id below, not a listing of the
    // table.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<uint8_t>(ends->family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket has our remote end as its own and ours as its remote.
    split(ends->remote, message.request.id.idiag_sport, message.request.id.idiag_src);
    split(ends->local, message.request.id.idiag_dport, message.request.id.idiag_dst);
    // The peer's cookie is unknown here; this value has the kernel match on addresses and ports
    // alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> uid;
    if (::sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof message)) {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t n;
        while ((n = ::recv(nl, buffer, sizeof buffer, 0)) < 0 && errno == EINTR) {
        }
        auto* h = reinterpret_cast<nlmsghdr*>(buffer);
        // One message comes back: the socket's description, or an error when there is none.
        if (n >= ssize_t(NLMSG_LENGTH(sizeof(inet_diag_msg))) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            // Both sides hold ports in network order, so they compare unconverted. The check drops
            // an answer about another socket, such as a listener on the same port, whose remote
            // port is 0.
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // A socket its process has closed has no inode, and the kernel names no owner for it.
            if (found->id.idiag_sport == message.request.id.idiag_sport &&
                found->id.idiag_dport == message.request.id.idiag_dport && found->idiag_inode != 0)
                uid = found->idiag_uid;
        }
    }
    ::close(nl);
    return uid;
}

std::optional<uid_t> byProcTable(int fd) {
    auto ends = endsOf(fd);
    if (!ends) return std::nullopt;
    const std::string wantLocal = tableAddress(ends->remote), wantRemote = tableAddress(ends->local);
    std::ifstream table(ends->family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        // Pairs joined by a colon, such as the two queue sizes, read as one field, which puts the
        // uid eighth and the inode tenth.
        std::string slot, local, remote, state, queues, timer, retransmits, inode;
        unsigned long uid = 0;
        unsigned long timeout = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        if (local != wantLocal || remote != wantRemote) continue;
        if (inode == "0") return std::nullopt;
        return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

}  // namespace loopbackpeer

std::optional<uid_t> loopbackPeerUid(int connectedFD) {
    if (auto uid = loopbackpeer::bySockDiag(connectedFD)) return uid;
    return loopbackpeer::byProcTable(connectedFD);
}

}  // namespace quorvane
