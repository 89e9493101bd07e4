#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <string>
#include <utility>

#include "fakes/MainLoop.h"
#include "fakes/TempDir.h"
#include "platform/FileBodyStream.h"

using namespace quorvane;

namespace {

// Bytes that differ at every offset a piece could start at, so a misplaced piece shows.
std::string patterned(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 2654435761u) >> 13);
    return out;
}

struct ReadOut {
    std::string bytes;
    GError* error = nullptr;
    ~ReadOut() {
        if (error) g_error_free(error);
    }
};

// Reads the stream to its end as the engine does: one asynchronous read of `chunk` bytes after
// another, each asked from the callback of the one before. The reader holds the stream and lives
// on the heap, so a read still in flight never lands in a finished test's memory.
struct Reader {
    GInputStream* stream;
    std::string buffer;
    GCancellable* cancel = g_cancellable_new();
    std::string bytes;
    GError* error = nullptr;
    bool done = false;

    Reader(GInputStream* s, size_t chunk) : stream(G_INPUT_STREAM(g_object_ref(s))), buffer(chunk, '\0') {}
    ~Reader() {
        g_object_unref(cancel);
        g_object_unref(stream);
        if (error) g_error_free(error);
    }
    void next() {
        g_input_stream_read_async(stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancel, &Reader::onRead,
                                  this);
    }
    static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Reader*>(data);
        gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &self->error);
        if (n <= 0) {
            self->done = true;
            return;
        }
        self->bytes.append(self->buffer.data(), static_cast<size_t>(n));
        self->next();
    }
};

void readAll(GInputStream* stream, ReadOut& out, size_t chunk = 8192) {
    auto* reader = new Reader(stream, chunk);
    reader->next();
    if (!fakes::runMainLoopUntil([&] { return reader->done; }, 30)) {
        ADD_FAILURE() << "the stream did not end within 30 s, after " << reader->bytes.size() << " bytes";
        g_cancellable_cancel(reader->cancel);
        // A stream that does not answer even a cancelled read keeps its reader.
        if (!fakes::runMainLoopUntil([&] { return reader->done; }, 10)) return;
    }
    out.bytes = std::move(reader->bytes);
    out.error = std::exchange(reader->error, nullptr);
    delete reader;
}

int openRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

}  // namespace

TEST(FileBodyStream, GivesTheFilesFirstBytesInOrderAcrossPieces) {
    fakes::TempDir temp{"body-stream"};
    const std::string whole = patterned((5u << 20) + 123);
    std::string path = temp.write("body.bin", whole);
    struct Case {
        const char* name;
        uint64_t size;
        size_t chunk;
    };
    const Case cases[] = {
        {"empty", 0, 8192},
        {"one byte", 1, 8192},
        {"within one piece", 100000, 8192},
        {"exactly one piece", 2u << 20, 8192},
        {"several pieces and a partial one", whole.size(), 8192},
        {"reads larger than a piece", whole.size(), 3u << 20},
        {"odd read sizes", whole.size(), 4093},
        {"the file is longer than the body", 3u << 20, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GInputStream* stream = fileBodyStreamNew(openRead(path), c.size);
        ReadOut out;
        readAll(stream, out, c.chunk);
        EXPECT_EQ(out.error, nullptr) << (out.error ? out.error->message : "");
        ASSERT_EQ(out.bytes.size(), c.size);
        EXPECT_TRUE(out.bytes == whole.substr(0, c.size));
        g_object_unref(stream);
    }
}

TEST(FileBodyStream, AFileShorterThanItsBodyFailsTheStream) {
    fakes::TempDir temp{"body-stream"};
    const std::string whole = patterned(3u << 20);
    std::string path = temp.write("body.bin", whole);

    // Shorter from the start.
    {
        GInputStream* stream = fileBodyStreamNew(openRead(path), whole.size() + 1);
        ReadOut out;
        readAll(stream, out);
        ASSERT_NE(out.error, nullptr);
        EXPECT_TRUE(g_error_matches(out.error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT)) << out.error->message;
        EXPECT_LT(out.bytes.size(), whole.size() + 1);
        EXPECT_TRUE(out.bytes == whole.substr(0, out.bytes.size()));
        g_object_unref(stream);
    }
    // Cut short by another program after the first piece was asked for: never a short success.
    {
        GInputStream* stream = fileBodyStreamNew(openRead(path), whole.size());
        ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0);
        ReadOut out;
        readAll(stream, out);
        ASSERT_NE(out.error, nullptr) << "ended after " << out.bytes.size() << " bytes";
        // A read that meets the cut as it happens may see the lost end as zeros (the kernel's
        // truncation races its readers); what the file still holds must come through unchanged.
        size_t kept = std::min(out.bytes.size(), size_t(1) << 20);
        EXPECT_TRUE(out.bytes.compare(0, kept, whole, 0, kept) == 0);
        g_object_unref(stream);
    }
}

TEST(FileBodyStream, OwnsItsDescriptorEvenWhenDroppedWhileReading) {
    fakes::TempDir temp{"body-stream"};
    std::string path = temp.write("body.bin", patterned(4u << 20));
    int fd = openRead(path);
    ASSERT_GE(fd, 0);
    // Dropped at once, while its first piece is being read on a worker.
    g_object_unref(fileBodyStreamNew(fd, 4u << 20));
    EXPECT_TRUE(fakes::runMainLoopUntil([&] { return fcntl(fd, F_GETFD) == -1; }, 10)) << "the descriptor stayed open";
}
