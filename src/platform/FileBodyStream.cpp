#include "platform/FileBodyStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvane {

namespace {

// The engine asks for a few kilobytes at a time; a piece lasts it some milliseconds, longer than
// reading the next one from the page cache takes.
constexpr gsize kPiece = 2 * 1024 * 1024;

struct Piece {
    char* data = nullptr;
    gsize length = 0;  // bytes held
    gsize taken = 0;   // bytes handed on
};

}  // namespace

struct FileBodyStream {
    GInputStream parent;
    int fd;
    guint64 size;
    guint64 loaded;  // file bytes read into pieces so far
    Piece pieces[2];
    int current;     // the piece being handed on; the other is being read or waits full
    bool loading;
    bool spareFull;
    GError* failure;
    // The engine's read that came before its bytes did.
    GTask* waiting;
    void* waitingBuffer;
    gsize waitingCount;
};

struct FileBodyStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(FileBodyStream, file_body_stream, G_TYPE_INPUT_STREAM)

namespace {

struct PieceRead {
    int fd;
    guint64 offset;
    char* data;
    gsize length;
};

// On a worker thread: one whole piece, or an error.
void readPiece(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* read = static_cast<PieceRead*>(data);
    gsize got = 0;
    while (got < read->length) {
        ssize_t n = ::pread(read->fd, read->data + got, read->length - got, static_cast<off_t>(read->offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int code = errno;
            return g_task_return_new_error(task, G_IO_ERROR, g_io_error_from_errno(code), "The file could not be read: %s",
                                           g_strerror(code));
        }
        if (n == 0)
            return g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
                                           "The file became shorter while it was read");
        got += static_cast<gsize>(n);
    }
    g_task_return_int(task, static_cast<gssize>(got));
}

void loadSpare(FileBodyStream* self);

// Hands on up to `count` bytes into `buffer`; -1 when none are held yet.
gssize take(FileBodyStream* self, void* buffer, gsize count) {
    Piece* piece = &self->pieces[self->current];
    if (piece->taken == piece->length && self->spareFull) {
        // The next piece is in: it is handed on, and the one just used up is read into.
        piece->length = piece->taken = 0;
        self->current = 1 - self->current;
        self->spareFull = false;
        piece = &self->pieces[self->current];
        loadSpare(self);
    }
    if (piece->taken < piece->length) {
        gsize n = MIN(count, piece->length - piece->taken);
        memcpy(buffer, piece->data + piece->taken, n);
        piece->taken += n;
        return static_cast<gssize>(n);
    }
    if (self->loaded == self->size && !self->loading) return 0;
    return -1;
}

void answerWaiting(FileBodyStream* self) {
    if (!self->waiting) return;
    GTask* task = self->waiting;
    if (self->failure) {
        self->waiting = nullptr;
        g_task_return_error(task, g_error_copy(self->failure));
    } else {
        gssize n = take(self, self->waitingBuffer, self->waitingCount);
        if (n < 0) return;
        self->waiting = nullptr;
        g_task_return_int(task, n);
    }
    g_object_unref(task);
}

void pieceLoaded(GObject* source, GAsyncResult* result, gpointer) {
    auto* self = reinterpret_cast<FileBodyStream*>(source);
    self->loading = false;
    GError* error = nullptr;
    gssize n = g_task_propagate_int(G_TASK(result), &error);
    if (error) {
        self->failure = error;
    } else {
        self->pieces[1 - self->current].length = static_cast<gsize>(n);
        self->loaded += static_cast<guint64>(n);
        self->spareFull = true;
    }
    answerWaiting(self);
}

void loadSpare(FileBodyStream* self) {
    if (self->loading || self->spareFull || self->failure || self->loaded == self->size) return;
    Piece& spare = self->pieces[1 - self->current];
    gsize length = static_cast<gsize>(MIN(static_cast<guint64>(kPiece), self->size - self->loaded));
    if (!spare.data) spare.data = static_cast<char*>(g_malloc(length));
    auto* read = g_new(PieceRead, 1);
    *read = {self->fd, self->loaded, spare.data, length};
    self->loading = true;
    // The task holds the stream, so the descriptor and the piece outlive the read.
    GTask* task = g_task_new(self, nullptr, pieceLoaded, nullptr);
    g_task_set_task_data(task, read, g_free);
    g_task_run_in_thread(task, readPiece);
    g_object_unref(task);
}

void readAsync(GInputStream* stream, void* buffer, gsize count, int priority, GCancellable* cancellable,
               GAsyncReadyCallback callback, gpointer data) {
    auto* self = reinterpret_cast<FileBodyStream*>(stream);
    GTask* task = g_task_new(stream, cancellable, callback, data);
    g_task_set_priority(task, priority);
    if (self->failure) {
        g_task_return_error(task, g_error_copy(self->failure));
        return g_object_unref(task);
    }
    gssize n = take(self, buffer, count);
    if (n >= 0) {
        g_task_return_int(task, n);
        return g_object_unref(task);
    }
    self->waiting = task;
    self->waitingBuffer = buffer;
    self->waitingCount = count;
    loadSpare(self);
}

gssize readFinish(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

}  // namespace

static void file_body_stream_finalize(GObject* object) {
    auto* self = reinterpret_cast<FileBodyStream*>(object);
    if (self->fd >= 0) ::close(self->fd);
    for (Piece& piece : self->pieces) g_free(piece.data);
    if (self->failure) g_error_free(self->failure);
    G_OBJECT_CLASS(file_body_stream_parent_class)->finalize(object);
}

static void file_body_stream_class_init(FileBodyStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = file_body_stream_finalize;
    // Reads are asynchronous only: the engine's are, and a blocking read would wait on the disk.
    G_INPUT_STREAM_CLASS(klass)->read_async = readAsync;
    G_INPUT_STREAM_CLASS(klass)->read_finish = readFinish;
}

static void file_body_stream_init(FileBodyStream* self) {
    self->fd = -1;
    self->size = self->loaded = 0;
    self->pieces[0] = self->pieces[1] = Piece{};
    self->current = 0;
    self->loading = self->spareFull = false;
    self->failure = nullptr;
    self->waiting = nullptr;
    self->waitingBuffer = nullptr;
    self->waitingCount = 0;
}

GInputStream* fileBodyStreamNew(int fd, guint64 size) {
    auto* self = static_cast<FileBodyStream*>(g_object_new(file_body_stream_get_type(), nullptr));
    self->fd = fd;
    self->size = size;
    // The first piece is read at once, before the engine asks for it.
    loadSpare(self);
    return G_INPUT_STREAM(self);
}

}  // namespace quorvane
