// The thumb scan over a 1 GiB document whose thumb is its last member, against
// memchr for a byte that never occurs (the memory-bandwidth floor) and against
// reading the same member with simdjson; and a whole thumbnail (scan, decode,
// draw) of the same document. The document is made once and kept for the rest of
// the run in $QUORVANE_BENCH_DATA (the temporary folder without it).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <simdjson.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <nlohmann/json.hpp>

#include "quicklook/thumb/QuorvaneThumb.h"
#include "quicklook/thumbnail/ThumbnailProvider.h"

namespace {

// Exactly 1,073,741,824 bytes. makeDocument() pads its output to this size and takes a file of
// this size as already made, and both simdjson parsers get their capacity from it.
constexpr std::size_t documentSize = std::size_t{1} << 30;
// A real thumbnail as a page embeds one: 512 pixels square, a gradient, a PNG
// that decodes (checksums and all), in Base64.
const std::string& thumbBase64() {
    // Built on the first call and then shared: the document embeds this text, and expectedStart()
    // and BM_Png compare against it. A changed picture therefore no longer matches a document kept
    // from an earlier run.
    static const std::string text = [] {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 512, 512);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        // Rows may be padded beyond 512 * 4 bytes, so each one is found by the stride.
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                guchar* p = pixels + y * stride + x * 4;
                // Every channel stays within a byte: x / 2 ends at 511 / 2 = 255 and (x + y) / 4
                // at 1022 / 4 = 255.
                p[0] = guchar(x / 2), p[1] = guchar(y / 2), p[2] = guchar((x + y) / 4), p[3] = 255;
            }
        gchar* buffer = nullptr;
        gsize size = 0;
        if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
            std::fprintf(stderr, "bench: cannot encode the thumbnail\n");
            std::exit(1);
        }
        g_object_unref(pixbuf);
        // GLib encodes without line breaks, so the text can stand in a JSON string as it is.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(buffer), size);
        std::string out = encoded;
        g_free(encoded);
        g_free(buffer);
        return out;
    }();
    return text;
}

// Scene data as a page writes it: objects with names, transforms, vertex
// arrays, nested materials, escaped text and Base64 buffers.
std::string sceneChunk(std::mt19937& random, int first, std::size_t bytes) {
    std::string out;
    std::uniform_real_distribution<double> coordinate(-100, 100);
    std::uniform_int_distribution<int> letter(0, 63);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char number[32];
    // The size is tested before each object, so a chunk ends with a whole object and its comma,
    // and may run past `bytes` by less than one object.
    for (int id = first; out.size() < bytes; ++id) {
        out += "{\"id\":" + std::to_string(id) + ",\"name\":\"Part " + std::to_string(id) +
               "\",\"type\":\"mesh\",\"transform\":[1,0,0,0,0,1,0,0,0,0,1,0,";
        // Twelve fixed numbers stand before these three and a 1 follows them, which makes the 16
        // of a 4 by 4 matrix.
        for (int i = 0; i < 3; ++i) {
            std::snprintf(number, sizeof number, "%.4f,", coordinate(random));
            out += number;
        }
        out += "1],\"positions\":[";
        for (int i = 0; i < 48; ++i) {
            std::snprintf(number, sizeof number, i ? ",%.5g" : "%.5g", coordinate(random));
            out += number;
        }
        // The note holds escaped quotes, a backslash, braces and brackets inside a string, so a
        // reader that takes them for structure goes astray.
        out += "],\"material\":{\"color\":\"#7fa3c2\",\"roughness\":0.5,\"tags\":[\"matte\",\"blue\"]},"
               "\"note\":\"a \\\"quoted\\\" {brace} [bracket] \\\\ path\\/to\",\"buffer\":\"";
        for (int i = 0; i < 600; ++i)
            out += alphabet[letter(random)];
        // This quote, brace and comma occur together nowhere else in an object, which is what lets
        // makeDocument() search for them as the object's end.
        out += "\"},";
    }
    return out;
}

std::filesystem::path makeDocument() {
    const char* folder = std::getenv("QUORVANE_BENCH_DATA");
    const auto base = std::filesystem::path(folder && *folder ? folder : g_get_tmp_dir());
    std::filesystem::create_directories(base);
    // A kept file is recognised by this name and its size alone, so a change to the contents needs
    // another name or the old file removed.
    const auto path = base / "quorvane-bench-1gib-thumb512.quorvane";
    std::error_code error;
    // The overload with an error code reports a missing file without throwing, and the document is
    // then written.
    const auto existing = std::filesystem::file_size(path, error);
    if (!error && existing == documentSize)
        return path;
    std::fprintf(stderr, "bench: writing %s\n", path.c_str());
    std::mt19937 random(7);
    // Written under another name and renamed at the end, so an interrupted run leaves no
    // half-written file under the final name.
    const auto temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        std::string head = "{\"version\":3,\"scene\":{\"objects\":[";
        out << head;
        std::size_t written = head.size();
        // Counts the chunks written, not objects; it picks the four chunks in turn.
        int id = 0;
        // Several distinct chunks, so the document is not one pattern repeated.
        std::vector<std::string> chunks;
        // Each chunk is about 8 MiB, so a document takes some 128 of them and its object ids
        // repeat. Within the four, ids do not collide: an object has over 600 bytes, so a chunk
        // holds fewer than 14,000, well below the step of 100,000.
        for (int i = 0; i < 4; ++i)
            chunks.push_back(sceneChunk(random, i * 100000, 8 << 20));
        // Chunks end in a comma, so a last object without one closes the array. The tail is built
        // before the loop because its length has to be kept free at the end of the document.
        const std::string tail = "{\"id\":-1}]},\"thumb\":\"data:image/png;base64," + thumbBase64() + "\"}";
        while (written + tail.size() < documentSize) {
            const std::string& chunk = chunks[id++ % chunks.size()];
            const std::size_t take = std::min(chunk.size(), documentSize - tail.size() - written);
            // Cut only after a whole object, keeping the document valid JSON.
            std::size_t cut = take == chunk.size() ? take : chunk.rfind("\"},", take);
            // No whole object fits in the room that is left; the spaces written after the loop
            // fill it.
            if (cut == std::string::npos || cut == 0)
                break;
            if (cut != take)
                cut += 3;
            out.write(chunk.data(), static_cast<std::streamsize>(cut));
            written += cut;
            if (cut != chunk.size())
                break;
        }
        // Whitespace between array elements makes the size exact.
        out << std::string(documentSize - tail.size() - written, ' ') << tail;
    }
    // The block above has ended, so the stream is closed and its buffer written out before the
    // file gets its final name.
    std::filesystem::rename(temporary, path);
    return path;
}

// A plain view that frees nothing: whoever calls freshMapping() has to unmap the result, while the
// one from mapping() stays for the whole run.
struct Mapping {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

const std::filesystem::path& documentPath() {
    static const auto path = makeDocument();
    return path;
}

// Mapped once and faulted in, so every contender reads the same warm memory.
const Mapping& mapping() {
    static const Mapping mapped = [] {
        const int fd = open(documentPath().c_str(), O_RDONLY);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            std::perror("bench: open");
            std::exit(1);
        }
        // MAP_POPULATE reads the pages in and sets up their table entries here, so the timed
        // bodies do not pay for the faults. The mapping outlives the descriptor closed next.
        void* data = mmap(nullptr, info.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        close(fd);
        if (data == MAP_FAILED) {
            std::perror("bench: mmap");
            std::exit(1);
        }
        return Mapping{static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(info.st_size)};
    }();
    return mapped;
}

// Mean seconds of one iteration, keyed by the name given to timed(). main() looks its figures up
// by the same strings, so a name changed in one place alone makes its ratio 0.
std::map<std::string, double>& secondsPerRun() {
    static std::map<std::string, double> seconds;
    return seconds;
}

// Runs `body` once per iteration and keeps its mean time. The library may call a benchmark several
// times while it looks for an iteration count; each call overwrites the entry, so the last one
// counts.
template <class Body>
void timed(benchmark::State& state, const std::string& name, Body body) {
    // Fetched before the loop, so making and mapping the document stays out of the timing.
    const auto& m = mapping();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body(m);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    secondsPerRun()[name] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.size));
}

// The offset of the first Base64 character, after the data URL's prefix. The search runs from the
// end, where only a quote and a brace follow the text, so it matches almost at once: at the size
// minus 2 minus the text's length.
std::size_t expectedStart() {
    const auto& m = mapping();
    static const std::size_t start = [&] {
        const std::string_view text(reinterpret_cast<const char*>(m.data), m.size);
        return text.rfind(thumbBase64());
    }();
    return start;
}

void BM_Memchr(benchmark::State& state) {
    timed(state, "memchr", [&](const Mapping& m) {
        // The document is written as printable text, so byte 0x01 is absent and memchr has to read
        // to the end.
        if (std::memchr(m.data, 0x01, m.size) != nullptr)
            state.SkipWithError("the absent byte occurs");
    });
}

// The file mapped afresh as the thumbnailer maps it, for one read through it.
Mapping freshMapping() {
    const int fd = open(documentPath().c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::perror("bench: open");
        std::exit(1);
    }
    // Without MAP_POPULATE, unlike mapping(): the page faults then fall into the read that
    // follows.
    void* data = mmap(nullptr, info.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (data == MAP_FAILED) {
        std::perror("bench: mmap");
        std::exit(1);
    }
    madvise(data, info.st_size, MADV_SEQUENTIAL);
    return Mapping{static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(info.st_size)};
}

// The anchor of a whole thumbnail: what memchr costs on a mapping made in the same iteration,
// faults and page tables included, as the thumbnailer's own scan pays them.
void BM_MemchrFresh(benchmark::State& state) {
    timed(state, "memchr fresh mapping", [&](const Mapping&) {
        const Mapping fresh = freshMapping();
        if (std::memchr(fresh.data, 0x01, fresh.size) != nullptr)
            state.SkipWithError("the absent byte occurs");
        // Inside the timed body, so the cost of unmapping counts too, and no mapping is left over
        // from one iteration to the next.
        munmap(const_cast<std::uint8_t*>(fresh.data), fresh.size);
    });
}

// How the page cache holds the document, as a fresh mapping of it sees it: the share mapped in
// 2 MiB blocks moves a fresh read of it by about half.
std::string cacheLayout() {
    // The memchr touches every page first, since smaps counts only pages that are already mapped.
    // The mapping has to stay until smaps has been read.
    const Mapping fresh = freshMapping();
    if (std::memchr(fresh.data, 0x01, fresh.size) != nullptr)
        std::fprintf(stderr, "bench: the absent byte occurs\n");
    char start[32];
    // smaps opens each mapping with its address range in bare hexadecimal, so the start address
    // and a dash identify this one.
    std::snprintf(start, sizeof start, "%lx-", reinterpret_cast<unsigned long>(fresh.data));
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    // -1 stands for a field not seen, which a kernel without FilePmdMapped also leaves.
    long rss = -1, blocks = -1;
    bool inside = false;
    while (std::getline(smaps, line)) {
        // A mapping's first line starts with its address range; its fields start with "Name:".
        const auto word = line.substr(0, line.find(' '));
        if (word.empty() || word.back() != ':') {
            inside = line.rfind(start, 0) == 0;
            continue;
        }
        if (!inside)
            continue;
        // The offsets 4 and 14 are the lengths of the field names with their colons; atol skips
        // the blanks and stops before the unit.
        if (line.rfind("Rss:", 0) == 0)
            rss = std::atol(line.c_str() + 4);
        else if (line.rfind("FilePmdMapped:", 0) == 0)
            blocks = std::atol(line.c_str() + 14);
    }
    munmap(const_cast<std::uint8_t*>(fresh.data), fresh.size);
    std::string setting = "unknown";
    std::ifstream huge("/sys/kernel/mm/transparent_hugepage/enabled");
    // If the file cannot be opened, getline leaves the string alone and "unknown" stays.
    std::getline(huge, setting);
    char text[200];
    // Also keeps the division below from a zero. Both figures are in KiB: 524288 of 1048576 gives
    // 50% of 1024 MiB.
    if (rss <= 0 || blocks < 0)
        std::snprintf(text, sizeof text, "page-cache layout unknown (no smaps entry); transparent huge pages: %s",
                      setting.c_str());
    else
        std::snprintf(text, sizeof text,
                      "page cache: %.0f%% of %ld MiB mapped in 2 MiB blocks, the rest in 4 KiB pages; "
                      "transparent huge pages: %s",
                      100.0 * static_cast<double>(blocks) / static_cast<double>(rss), rss / 1024, setting.c_str());
    return text;
}

void BM_Scan(benchmark::State& state, QuorvaneThumb::ScanKind kind) {
    const std::string name = "scan " + std::string(QuorvaneThumb::scanKindName(kind));
    timed(state, name, [&](const Mapping& m) {
        const auto start = QuorvaneThumb::scanWith(kind, {m.data, m.size});
        // A wrong offset fails the benchmark, so a fast scan that misses the thumb does not pass
        // as a result.
        if (start != expectedStart())
            state.SkipWithError("the scan missed the thumb");
    });
}

// What the thumbnailer runs: map the file, scan, decode the member.
void BM_Png(benchmark::State& state) {
    timed(state, "png()", [&](const Mapping&) {
        // Static, so the reference bytes are decoded once, not in every iteration.
        static const auto expected = QuorvaneThumb::decodeBase64Skipping(
            {reinterpret_cast<const std::uint8_t*>(thumbBase64().data()), thumbBase64().size()});
        const auto png = QuorvaneThumb::png(documentPath());
        if (!png || png != expected)
            state.SkipWithError("png() missed the thumb");
    });
}

// A whole file-manager thumbnail: scan, decode at 256 pixels, draw into the reply's context.
void BM_Thumbnail(benchmark::State& state) {
    timed(state, "thumbnail 256", [&](const Mapping&) {
        ThumbnailRequest request{documentPath(), {256, 256}, 1};
        bool drawn = false;
        // The callback writes to a local by reference and `drawn` is tested right after the call,
        // so this relies on the provider answering before it returns. Rendering inside the
        // callback puts the drawing in the timing.
        ThumbnailProvider().provideThumbnail(request, [&](std::optional<ThumbnailReply> reply,
                                                          std::optional<QuickLookError>) {
            drawn = reply && reply->render(request.scale) != nullptr;
        });
        if (!drawn)
            state.SkipWithError("the thumbnail was not drawn");
    });
}

// simdjson reads past the end of its input and needs padding there, which the mapping does not
// offer, so this holds a second full copy of the document in memory.
const simdjson::padded_string& padded() {
    static const simdjson::padded_string text(reinterpret_cast<const char*>(mapping().data), mapping().size);
    return text;
}

void BM_SimdjsonOnDemand(benchmark::State& state) {
    // Made outside the timed body, so its buffers are reused between iterations.
    simdjson::ondemand::parser parser(documentSize + 64);
    timed(state, "simdjson on-demand", [&](const Mapping&) {
        // iterate() indexes the structure of the whole text first; the lookup then walks the
        // top-level members up to the last one.
        auto document = parser.iterate(padded());
        std::string_view thumb;
        // 22 is the length of "data:image/png;base64,", the prefix makeDocument() writes; a
        // shorter value cannot hold the picture.
        if (document["thumb"].get_string().get(thumb) != simdjson::SUCCESS || thumb.size() < 22)
            state.SkipWithError("simdjson on-demand missed the thumb");
    });
}

void BM_SimdjsonDom(benchmark::State& state) {
    simdjson::dom::parser parser(documentSize + 64);
    timed(state, "simdjson DOM", [&](const Mapping&) {
        std::string_view thumb;
        // The DOM parser builds the whole document before the member can be looked up.
        if (parser.parse(padded())["thumb"].get(thumb) != simdjson::SUCCESS || thumb.size() < 22)
            state.SkipWithError("simdjson DOM missed the thumb");
    });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Printing the path and size also makes the document if needed and maps it, before any
    // benchmark runs.
    std::fprintf(stderr, "bench: %s, %zu bytes, simdjson kernel %s, scan kind %s\n", documentPath().c_str(),
                 mapping().size, simdjson::get_active_implementation()->name().c_str(),
                 std::string(QuorvaneThumb::scanKindName(QuorvaneThumb::scanKind())).c_str());
    benchmark::RegisterBenchmark("memchr/absent-byte", BM_Memchr)->Unit(benchmark::kMillisecond)->MinTime(2);
    for (auto kind : QuorvaneThumb::availableScanKinds())
        benchmark::RegisterBenchmark(("scan/" + std::string(QuorvaneThumb::scanKindName(kind))).c_str(), BM_Scan, kind)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2);
    benchmark::RegisterBenchmark("png/file", BM_Png)->Unit(benchmark::kMillisecond)->MinTime(2);
    benchmark::RegisterBenchmark("memchr/fresh-mapping", BM_MemchrFresh)->Unit(benchmark::kMillisecond)->MinTime(2);
    benchmark::RegisterBenchmark("thumbnail/256", BM_Thumbnail)->Unit(benchmark::kMillisecond)->MinTime(2);
    // Makes the padded copy now, so that the first simdjson iteration does not time it.
    padded();
    // A fixed count here and below, in place of a minimum time.
    benchmark::RegisterBenchmark("simdjson/on-demand", BM_SimdjsonOnDemand)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("simdjson/dom", BM_SimdjsonDom)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& seconds = secondsPerRun();
    const std::string scan = "scan " + std::string(QuorvaneThumb::scanKindName(QuorvaneThumb::scanKind()));
    // Seconds of `a` over seconds of `b`, or 0 when either did not run, as under a benchmark
    // filter.
    auto ratio = [&](const std::string& a, const std::string& b) {
        return seconds.count(a) && seconds.count(b) ? seconds.at(a) / seconds.at(b) : 0.0;
    };
    const double gib = static_cast<double>(mapping().size) / (1 << 30);
    for (const auto& [name, s] : seconds)
        std::printf("%-20s %8.1f ms  %6.2f GiB/s\n", name.c_str(), s * 1e3, gib / s);
    // Throughput is the inverse of time, so memchr's seconds go on top: 50 ms against a scan of 80
    // ms gives 0.63.
    std::printf("scan throughput / memchr throughput: %.2f (target >= 0.5)\n", ratio("memchr", scan));
    std::printf("scan speed-up over simdjson DOM:       %.1fx (target >= 10)\n", ratio("simdjson DOM", scan));
    std::printf("scan speed-up over simdjson on-demand: %.1fx\n", ratio("simdjson on-demand", scan));
    const std::string layout = cacheLayout();
    std::printf("whole thumbnail / memchr on a fresh mapping: %.2f (%s)\n",
                ratio("thumbnail 256", "memchr fresh mapping"), layout.c_str());
    if (const char* folder = std::getenv("QUORVANE_BENCH_DIR")) {
        // One result record, with times in milliseconds. A figure that was not measured becomes
        // null, and `met` is null as well without a ratio or a target; a target of 0 means none.
        auto row = [&](const std::string& figure, const std::string& ours, const std::string& anchor, double target,
                       const std::string& note = "") {
            nlohmann::json r = {{"figure", figure}, {"unit", "ms"}, {"better", "lower"}};
            if (!note.empty())
                r["note"] = note;
            r["ours"] = seconds.count(ours) ? nlohmann::json(seconds.at(ours) * 1e3) : nlohmann::json();
            r["anchor"] = seconds.count(anchor) ? nlohmann::json(seconds.at(anchor) * 1e3) : nlohmann::json();
            const double q = ratio(ours, anchor);
            r["ratio"] = q > 0 ? nlohmann::json(q) : nlohmann::json();
            r["target"] = target > 0 ? nlohmann::json(target) : nlohmann::json();
            r["met"] = q > 0 && target > 0 ? nlohmann::json(q <= target) : nlohmann::json();
            return r;
        };
        // These ratios are times, ours over the anchor's, so the targets are the printed ones
        // inverted: 0.5 becomes at most 2.0, and 10 becomes at most 0.1.
        const nlohmann::json rows = {row("Thumb scan of 1 GiB vs memchr (warm)", scan, "memchr", 2.0),
                                     row("Thumb scan of 1 GiB vs simdjson DOM", scan, "simdjson DOM", 0.1),
                                     row("Whole 256 px thumbnail of a 1 GiB document vs memchr on a fresh mapping",
                                         "thumbnail 256", "memchr fresh mapping", 0, layout)};
        std::filesystem::create_directories(folder);
        std::ofstream(std::filesystem::path(folder) / "quicklook.json") << rows.dump(2) << "\n";
    }
    return 0;
}
