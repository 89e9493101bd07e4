/*
 * Maps a file and turns a bus error while reading it into an ordinary false result. guarded()
 * installs one handler for the whole process, publishes the mapping's range for the current thread
 * and runs the callback; a fault inside that range jumps straight back into guarded(). The range
 * is kept per thread, so a read on one thread is never taken for another's.
 */
#include "quicklook/thumb/DocumentFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <mutex>

namespace QuorvaneThumb {

namespace {

struct Guard {
    sigjmp_buf resume;
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

thread_local Guard* activeGuard = nullptr;
struct sigaction previousBusAction;

void onBusError(int signal, siginfo_t* info, void* context) {
    Guard* guard = activeGuard;
    const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
    // A positive code means the kernel raised the signal, and only then is the address that of a
    // fault.
    if (guard != nullptr && info->si_code > 0 && at >= guard->begin && at < guard->end) {
        activeGuard = nullptr;
        siglongjmp(guard->resume, 1);
    }
    // Not a page of a guarded mapping: the error is someone else's and is
    // handled as it was before; a fault repeats on return, a sent signal is sent again.
    sigaction(SIGBUS, &previousBusAction, nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

void installBusHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previousBusAction);
    });
}

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

std::optional<DocumentFile> DocumentFile::open(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    // An empty file is refused here because a mapping of length zero is an error.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid without the descriptor.
    close(fd);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    madvise(mapped, size, MADV_SEQUENTIAL);
    return DocumentFile(static_cast<const std::uint8_t*>(mapped), size);
}

// The source is emptied so that its destructor does not unmap the pages this object now owns.
DocumentFile::DocumentFile(DocumentFile&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

DocumentFile::~DocumentFile() {
    if (data_ != nullptr)
        munmap(const_cast<std::uint8_t*>(data_), size_);
}

bool DocumentFile::guarded(void (*read)(void* context), void* context) const {
    installBusHandler();
    Guard guard;
    guard.begin = data_;
    guard.end = data_ + size_;
    // Calls may nest: the outer range is put back however the inner one ends.
    Guard* const outer = activeGuard;
    // Returns 0 when set up and 1 when the handler jumps here. The signal mask is saved as well,
    // so the jump restores it.
    if (sigsetjmp(guard.resume, 1) != 0) {
        activeGuard = outer;
        return false;
    }
    activeGuard = &guard;
    // The fences keep the compiler from moving the callback's reads out of the stretch where the
    // guard is set.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeGuard = outer;
    return true;
}

void DocumentFile::release(std::size_t from, std::size_t to) const {
    // Whole pages only, so nothing still to be read is dropped with them.
    const std::size_t page = pageSize();
    // The start is rounded up and the end down: with pages of 4096, the range 5000 to 13000
    // releases 8192 to 12288, one page.
    const std::size_t first = (from + page - 1) / page * page;
    const std::size_t last = std::min(to, size_) / page * page;
    if (first < last)
        madvise(const_cast<std::uint8_t*>(data_) + first, last - first, MADV_DONTNEED);
}

}  // namespace QuorvaneThumb
