/*
 * Reads a regular file in pieces on a background worker, turns each into valid UTF-8 and passes it
 * to a receiver function in the page. push makes a Push object and open starts it; from there pump
 * decides each next step: sending what is ready, starting one more read, or finishing. Reads run
 * one after another, because each needs the offset and the cut-off character left by the one
 * before. Pending callbacks keep the Push alive, and its destructor closes the file.
 */
#include "hosting/OfferText.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

namespace quorvane::OfferText {

namespace {

// How many bytes at the end of `bytes` start a character that needs more than are there.
size_t cutCharacter(const char* bytes, size_t size) {
    // Three bytes back is far enough, as a UTF-8 character has at most four. For bytes ending E2
    // 82, E2 needs 3 and only 2 are there, so 2 is returned; for E2 82 AC all 3 are there and
    // nothing is cut.
    for (size_t back = 1; back <= 3 && back <= size; ++back) {
        auto c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t needs = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needs > back ? back : 0;
    }
    // A complete four-byte character such as F0 9F 98 80 ends here too, its last three bytes all
    // being continuations.
    return 0;
}

// Has to be owned by a shared_ptr before open is called, since shared_from_this throws otherwise.
// The dispatch and web view are held by reference and must outlive the transfer.
struct Push : std::enable_shared_from_this<Push> {
    Dispatch& dispatch;
    WebView& web;
    std::string path, key;
    std::function<void(std::optional<std::string>)> done;
    size_t piece;
    int fd = -1;
    uint64_t size = 0, offset = 0;
    std::string tail;
    bool first = true, reading = false, finished = false;
    int out = 0;  // pieces read or being read, not yet taken by the page
    std::deque<std::string> ready;

    Push(Dispatch& d, WebView& w, std::string p, std::string k, std::function<void(std::optional<std::string>)> f,
         size_t bytes)
        : dispatch(d), web(w), path(std::move(p)), key(std::move(k)), done(std::move(f)), piece(bytes) {}
    ~Push() {
        if (fd >= 0) ::close(fd);
    }

    void finish(std::optional<std::string> failure) {
        // A failed read and a failed page call can both arrive; only the first outcome is
        // reported.
        if (finished) return;
        finished = true;
        done(std::move(failure));
    }

    void open() {
        auto self = shared_from_this();
        auto failure = std::make_shared<std::string>();
        dispatch.background(
            [self, failure] {
                // Without O_NONBLOCK, opening a FIFO that has no writer would block the worker
                // before the regular-file test could refuse it.
                self->fd = ::open(self->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                struct stat st {};
                if (self->fd < 0 || ::fstat(self->fd, &st) != 0) *failure = std::string("The file could not be opened: ") + g_strerror(errno);
                else if (!S_ISREG(st.st_mode)) *failure = "Not a regular file";
                else self->size = static_cast<uint64_t>(st.st_size);
            },
            [self, failure] {
                if (!failure->empty()) return self->finish(*failure);
                self->pump();
            });
    }

    // Reads the next piece on the pool, its text made there too; what the read moves on is taken
    // back on the main thread.
    void read() {
        reading = true;
        ++out;
        auto self = shared_from_this();
        struct Piece {
            uint64_t at;
            size_t want;
            bool first, last;
            std::string tail, text, failure;
        };
        // The worker gets this Piece and a copy of fd, so it touches no member that the main
        // thread may be changing.
        auto next = std::make_shared<Piece>();
        next->at = offset;
        // With 4 MiB pieces a 10 MiB file is read as 4, 4 and 2 MiB, and the third is marked last.
        // Bytes appended after the open are not read.
        next->want = static_cast<size_t>(std::min<uint64_t>(piece, size - offset));
        next->first = first;
        next->last = offset + next->want == size;
        next->tail = tail;
        dispatch.background(
            [next, fd = fd] {
                std::string bytes(next->want, '\0');
                size_t got = 0;
                while (got < next->want) {
                    ssize_t n = ::pread(fd, bytes.data() + got, next->want - got, static_cast<off_t>(next->at + got));
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) return void(next->failure = std::string("The file could not be read: ") + g_strerror(errno));
                    // pread gives 0 at the end of the file; without this test a truncated file
                    // would keep the loop running forever.
                    if (n == 0) return void(next->failure = "The file became shorter while it was read");
                    got += static_cast<size_t>(n);
                }
                // Only the first piece can start with a byte order mark, and the minimum piece of
                // 4 bytes keeps the three-byte mark from being split between reads.
                size_t skip = next->first && got >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
                next->text = pieceText(bytes.data() + skip, got - skip, next->last, next->tail);
            },
            [self, next] {
                self->reading = false;
                if (!next->failure.empty()) return self->finish(next->failure);
                self->first = false;
                self->offset = next->at + next->want;
                self->tail = std::move(next->tail);
                self->ready.push_back(std::move(next->text));
                self->pump();
            });
    }

    void pump() {
        if (finished) return;
        while (!ready.empty()) send();
        // An empty file finishes here straight from open. Otherwise the last read is done, but the
        // finish waits until out is 0, when the page has taken every piece.
        if (offset == size && !reading) {
            if (out == 0) finish(std::nullopt);
            return;
        }
        // out rises when a read starts and falls when the page replies. With piece 1 sent it is 1,
        // so piece 2 is read; at 2, the next read waits for a reply.
        if (!reading && out < 2) read();
    }

    void send() {
        auto self = shared_from_this();
        std::string piece = std::move(ready.front());
        ready.pop_front();
        web.callAsyncWithText(kReceiver, Json{{"k", key}}, "x", std::move(piece), [self](ScriptResult result) {
            --self->out;
            if (result.failed()) return self->finish("The page did not take the text: " + *result.error);
            self->pump();
        });
    }
};

}  // namespace

std::string pieceText(const char* bytes, size_t size, bool last, std::string& tail) {
    std::string joined;
    // If E2 82 was held back, a piece starting with AC is joined to it and the character is
    // decoded whole. bytes then points into joined, so tail can be cleared and refilled.
    if (!tail.empty()) {
        joined = tail + std::string(bytes, size);
        bytes = joined.data();
        size = joined.size();
        tail.clear();
    }
    size_t cut = last ? 0 : cutCharacter(bytes, size);
    tail.assign(bytes + size - cut, cut);
    size -= cut;
    // Validation with an explicit length also fails on a NUL, so such text takes the repair path.
    // The repaired text has no NUL inside, so making a string from the C pointer loses nothing.
    if (g_utf8_validate_len(bytes, size, nullptr)) return std::string(bytes, size);
    gchar* valid = g_utf8_make_valid(bytes, static_cast<gssize>(size));
    std::string text = valid;
    g_free(valid);
    return text;
}

void push(Dispatch& dispatch, WebView& web, const std::string& path, const std::string& key,
          std::function<void(std::optional<std::string>)> done, size_t piece) {
    // A piece of 0 bytes would never move the offset, so the size is raised to at least 4.
    std::make_shared<Push>(dispatch, web, path, key, std::move(done), std::max<size_t>(piece, 4))->open();
}

}  // namespace quorvane::OfferText
