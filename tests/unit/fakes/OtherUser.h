#pragma once
// Runs part of a test as another user of the machine, the way an attacker sharing it would: a
// child process that drops to "nobody" before it does anything. Only root can do that, so
// callers skip where the tests do not run as root.
#include <functional>
#include <optional>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/MainLoop.h"

namespace quorvane::fakes {

constexpr uid_t kNobody = 65534;

inline bool canActAsAnotherUser() { return ::geteuid() == 0; }

// Starts `body` in a child running as nobody; its answer is the child's exit status. Only
// system calls belong in `body`: the child of a threaded process may not take locks.
inline pid_t startAsNobody(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(111);
    ::_exit(body());
}

// The child's exit status once it has ended, the main loop running meanwhile; none at the deadline.
[[nodiscard]] inline std::optional<int> awaitChild(pid_t pid, double seconds = 10) {
    int status = 0;
    bool ended = runMainLoopUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

}  // namespace quorvane::fakes
