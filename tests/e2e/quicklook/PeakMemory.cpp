// quicklook-peak LIMIT PROGRAM [ARGS...]: runs PROGRAM with its address space
// limited to LIMIT bytes and its output silenced, then prints its pid as soon
// as it starts, and when it ends how (exit or signal) and its peak resident
// memory. This process stays small, so the peak it reports is the program's.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quicklook-peak LIMIT PROGRAM [ARGS...]\n");
        return 2;
    }
    const rlim_t limit = std::strtoull(argv[1], nullptr, 10);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit as{limit, limit};
        setrlimit(RLIMIT_AS, &as);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    std::printf("pid %d\n", child);
    std::fflush(stdout);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return 1;
    if (WIFEXITED(status))
        std::printf("exit %d\n", WEXITSTATUS(status));
    else
        std::printf("signal %d\n", WTERMSIG(status));
    std::printf("maxrss %ld\n", usage.ru_maxrss);
    return 0;
}
