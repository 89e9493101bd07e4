#pragma once
#include <optional>
#include <sys/types.h>

namespace quorvane {

// The user that owns the other end of an accepted TCP connection on this machine: the kernel's
// socket table is asked for the socket whose addresses mirror ours (sock_diag, with
// /proc/net/tcp and tcp6 where that is not available). None when the peer is not a local
// socket, or has gone.
std::optional<uid_t> loopbackPeerUid(int connectedFD);

// The two ways it asks, on their own so that each can be checked.
namespace loopbackpeer {
std::optional<uid_t> bySockDiag(int connectedFD);
std::optional<uid_t> byProcTable(int connectedFD);
}  // namespace loopbackpeer

}  // namespace quorvane
