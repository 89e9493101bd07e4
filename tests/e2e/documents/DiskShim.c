// Preloaded into the application by the slow-disk tests and the save-stall benchmark: a disk that
// is slow, or refuses chmod, below one folder, and a probe of the main loop.
//
//   QUORVANE_SHIM_LOG       where the lines below go (required; without it the shim does nothing)
//   QUORVANE_SHIM_UNDER     the faults touch the files whose paths start with this
//   QUORVANE_SHIM_WRITE_MS  each write() to such a file first waits this long
//   QUORVANE_SHIM_SYNC_MS   each fsync()/fdatasync() of such a file or folder first waits this long
//   QUORVANE_SHIM_CHMOD_ERRNO  fchmod() of such a file fails with this errno
//
// The probe is a 5 ms timer on the default main context. Each delayed call logs
// "delayed CALL main|worker TICKS" with the probe's ticks during its wait (none when the main
// loop was the one waiting); every gap between ticks over 10 ms logs "gap START SECONDS" with its
// start on the wall clock.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <glib.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int logFd = -1;
static char under[4096];
static long writeMs, syncMs;
static int chmodErrno;
static atomic_long ticks;
static gint64 lastTick;

static void logLine(const char* line) {
    if (logFd >= 0) (void)syscall(SYS_write, logFd, line, strlen(line));
}

static double wallSeconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static gboolean tick(gpointer unused) {
    (void)unused;
    gint64 now = g_get_monotonic_time();
    gint64 gap = now - lastTick;
    if (gap > 10000) {
        char line[128];
        snprintf(line, sizeof line, "gap %.6f %.6f\n", wallSeconds() - (double)gap / 1e6, (double)gap / 1e6);
        logLine(line);
    }
    lastTick = now;
    atomic_fetch_add(&ticks, 1);
    return G_SOURCE_CONTINUE;
}

static int affected(int fd) {
    if (!under[0]) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return strncmp(path, under, strlen(under)) == 0;
}

static void delay(const char* call, long ms) {
    long before = atomic_load(&ticks);
    g_usleep((gulong)ms * 1000);
    char line[128];
    snprintf(line, sizeof line, "delayed %s %s %ld\n", call, syscall(SYS_gettid) == getpid() ? "main" : "worker",
             atomic_load(&ticks) - before);
    logLine(line);
}

__attribute__((constructor)) static void start(void) {
    const char* log = getenv("QUORVANE_SHIM_LOG");
    if (!log) return;
    // The engine's own processes inherit nothing of this.
    unsetenv("LD_PRELOAD");
    logFd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char* folder = getenv("QUORVANE_SHIM_UNDER");
    if (folder) snprintf(under, sizeof under, "%s", folder);
    const char* value;
    if ((value = getenv("QUORVANE_SHIM_WRITE_MS"))) writeMs = atol(value);
    if ((value = getenv("QUORVANE_SHIM_SYNC_MS"))) syncMs = atol(value);
    if ((value = getenv("QUORVANE_SHIM_CHMOD_ERRNO"))) chmodErrno = atoi(value);
    lastTick = g_get_monotonic_time();
    g_timeout_add(5, tick, NULL);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (writeMs > 0 && affected(fd)) delay("write", writeMs);
    return syscall(SYS_write, fd, data, size);
}

int fsync(int fd) {
    if (syncMs > 0 && affected(fd)) delay("fsync", syncMs);
    return (int)syscall(SYS_fsync, fd);
}

int fdatasync(int fd) {
    if (syncMs > 0 && affected(fd)) delay("fdatasync", syncMs);
    return (int)syscall(SYS_fdatasync, fd);
}

int fchmod(int fd, mode_t mode) {
    if (chmodErrno && affected(fd)) {
        errno = chmodErrno;
        return -1;
    }
    return (int)syscall(SYS_fchmod, fd, mode);
}
