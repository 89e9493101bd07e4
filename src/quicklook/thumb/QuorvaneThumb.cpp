/*
 * Finds a PNG's Base64 text inside a JSON document and decodes it to bytes. A scan gives the
 * offset of the first Base64 byte, a search for the next quotation mark gives the length, and the
 * decoder turns that stretch into bytes. The scan walks blocks with the widest instruction set the
 * machine reports, or goes byte by byte when there is none. Documents in memory are read directly,
 * while a DocumentFile is read inside guarded() calls, and a failed read gives nothing. File
 * windows must be walked in order because they share one ScanState.
 */
#include "quicklook/thumb/QuorvaneThumb.h"

#include <glib-object.h>

#include "quicklook/thumb/DocumentFile.h"

#include <array>
#include <cstring>

#include "quicklook/thumb/ScanIsa.h"
#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb {

namespace {

// Both markers lie above 63, so neither can be mistaken for a six-bit value.
constexpr std::uint8_t notInAlphabet = 0xFF;
constexpr std::uint8_t padding = 0xFE;

constexpr std::array<std::uint8_t, 256> base64Values() {
    std::array<std::uint8_t, 256> values{};
    for (auto& v : values)
        v = notInAlphabet;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        values[static_cast<std::uint8_t>(alphabet[i])] = i;
    values['='] = padding;
    return values;
}

constexpr auto base64Table = base64Values();

bool cpuHas(ScanKind kind) {
#if defined(__x86_64__)
    switch (kind) {
    case ScanKind::plain:
    // SSE2 is part of every x86-64 processor, so there is nothing to ask.
    case ScanKind::sse2:
        return true;
    case ScanKind::avx2:
        // Carry-less multiply and popcount are separate processor features that the kernel can be
        // built to use, so AVX2 alone is not enough.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
               __builtin_cpu_supports("popcnt");
    case ScanKind::avx512:
        // Comparing bytes into masks needs the BW extension on top of the AVX-512 foundation.
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    return kind == ScanKind::plain;
#endif
}

ScanKind widestKind() {
    // The order matters: the first kind the machine has wins, so the widest comes first.
    for (ScanKind kind : {ScanKind::avx512, ScanKind::avx2, ScanKind::sse2})
        if (cpuHas(kind))
            return kind;
    return ScanKind::plain;
}

}  // namespace

void PixbufUnref::operator()(GdkPixbuf* pixbuf) const {
    // unique_ptr calls its deleter only for a non-null pointer, so no null test is needed.
    g_object_unref(pixbuf);
}

// Tracks bracket depth and jumps over each string whole, so brackets inside strings never count.
// Depth is signed because a stray closer can take it below zero.
std::optional<std::size_t> scanPlain(std::span<const std::uint8_t> document) {
    const std::uint8_t* p = document.data();
    const std::size_t n = document.size();
    std::int64_t depth = 0;
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t c = p[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            // Every string opening at depth 1 is tried, values too; the colon in the key is what
            // keeps a plain value from matching.
            if (depth == 1) {
                if (auto found = kernel::matchMember(p, n, i))
                    return found;
            }
            std::size_t from = i + 1;
            // Looks for the closing quotation mark. One after an odd run of backslashes is escaped
            // and the search goes on; after an even run it closes the string, since the
            // backslashes pair off among themselves.
            for (;;) {
                const void* hit = from < n ? std::memchr(p + from, '"', n - from) : nullptr;
                // An unterminated string swallows the rest of the document, so no member can
                // follow.
                if (hit == nullptr)
                    return std::nullopt;
                const std::size_t q = static_cast<const std::uint8_t*>(hit) - p;
                std::size_t backslashes = 0;
                // The bound stops the count at the string's first byte, short of its opening
                // quotation mark.
                while (q - backslashes > i + 1 && p[q - 1 - backslashes] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0) {
                    // The increment at the foot of the loop then steps past the closing mark,
                    // which would otherwise open a new string.
                    i = q;
                    break;
                }
                from = q + 1;
            }
        }
        ++i;
    }
    return std::nullopt;
}

std::vector<ScanKind> availableScanKinds() {
    std::vector<ScanKind> kinds;
    for (ScanKind kind : {ScanKind::plain, ScanKind::sse2, ScanKind::avx2, ScanKind::avx512})
        if (cpuHas(kind))
            kinds.push_back(kind);
    return kinds;
}

ScanKind scanKind() {
    // Initialised once, even with several threads calling, so the processor is queried a single
    // time.
    static const ScanKind kind = widestKind();
    return kind;
}

std::string_view scanKindName(ScanKind kind) {
    switch (kind) {
    case ScanKind::plain:
        return "plain";
    case ScanKind::sse2:
        return "sse2";
    case ScanKind::avx2:
        return "avx2";
    case ScanKind::avx512:
        return "avx512";
    }
    return "unknown";
}

namespace {

// The block walk for a kind, or nothing for the plain walk.
isa::ScanRange blockScan(ScanKind kind) {
    // A kind the machine lacks falls back to the plain walk here, before any unsupported
    // instruction can run.
    if (!cpuHas(kind))
        return nullptr;
#if defined(__x86_64__)
    switch (kind) {
    case ScanKind::sse2:
        return isa::scanSse2;
    case ScanKind::avx2:
        return isa::scanAvx2;
    case ScanKind::avx512:
        return isa::scanAvx512;
    case ScanKind::plain:
        break;
    }
#endif
    return nullptr;
}

}  // namespace

std::optional<std::size_t> scanWith(ScanKind kind, std::span<const std::uint8_t> document) {
    const isa::ScanRange walk = blockScan(kind);
    if (walk == nullptr)
        return scanPlain(document);
    isa::ScanState state;
    return walk(document.data(), document.size(), 0, document.size(), state);
}

std::optional<std::size_t> scan(std::span<const std::uint8_t> document) {
    return scanWith(scanKind(), document);
}

// Collects six bits per character and writes three bytes for every four: TWFu has the values 19,
// 22, 5 and 46, which join to 0x4D616E. On failure, bytes already written stay in the output.
std::optional<std::size_t> decodeBase64Into(std::span<const std::uint8_t> text, std::uint8_t* out) {
    std::uint8_t* const start = out;
    std::uint32_t group = 0;
    int inGroup = 0;
    int pads = 0;
    for (std::uint8_t c : text) {
        const std::uint8_t value = base64Table[c];
        // Skipped bytes do not count towards a group, so the backslash in an escaped slash drops
        // out and the slash is decoded.
        if (value == notInAlphabet)
            continue;
        if (value == padding) {
            // Padding only fills the last group, and at most two of its places.
            if (inGroup < 2 || ++pads > 2)
                return std::nullopt;
            // Padding shifts in zeros so the real bits land where a full group has them: TQ==
            // becomes 0x4D0000 and yields one byte, while a single pad yields two.
            group <<= 6;
            if (++inGroup == 4) {
                *out++ = static_cast<std::uint8_t>(group >> 16);
                if (pads == 1)
                    *out++ = static_cast<std::uint8_t>(group >> 8);
                // The pad count is kept, so any further padding or alphabet character after this
                // group is refused.
                inGroup = 0;
            }
            continue;
        }
        if (pads > 0)
            return std::nullopt;
        group = (group << 6) | value;
        if (++inGroup == 4) {
            *out++ = static_cast<std::uint8_t>(group >> 16);
            *out++ = static_cast<std::uint8_t>(group >> 8);
            *out++ = static_cast<std::uint8_t>(group);
            group = 0;
            inGroup = 0;
        }
    }
    // A group left short is an error, so unpadded text such as TQ is refused. Empty text passes
    // with length zero.
    if (inGroup != 0)
        return std::nullopt;
    return static_cast<std::size_t>(out - start);
}

std::optional<Bytes> decodeBase64Skipping(std::span<const std::uint8_t> text) {
    // The capacity covers the worst case, so the later resize only shrinks: 8 characters reserve 9
    // bytes and decode to at most 6.
    Bytes out(decodedCapacity(text.size()));
    const auto length = decodeBase64Into(text, out.data());
    if (!length)
        return std::nullopt;
    out.resize(*length);
    return out;
}

std::optional<Bytes> pngFromDocument(std::span<const std::uint8_t> document) {
    const auto start = scan(document);
    if (!start)
        return std::nullopt;
    const auto rest = document.subspan(*start);
    // The first quotation mark ends the text without a backslash check. The rest is empty when the
    // prefix is the document's last bytes.
    const void* quote = rest.empty() ? nullptr : std::memchr(rest.data(), '"', rest.size());
    if (quote == nullptr)
        return std::nullopt;
    const std::size_t length = static_cast<const std::uint8_t*>(quote) - rest.data();
    if (length > maxBase64Length)
        return std::nullopt;
    return decodeBase64Skipping(rest.first(length));
}

namespace {

// A long document is walked a window at a time, each window's pages let go
// once walked, so memory holds a window and not the whole file.
constexpr std::size_t scanWindow = std::size_t{64} << 20;

// The callbacks given to guarded() capture nothing, so arguments and result travel through one
// context pointer in structs like this.
struct WindowScan {
    isa::ScanRange walk;
    std::span<const std::uint8_t> document;
    std::size_t begin, end;
    isa::ScanState* state;
    std::optional<std::size_t> found;
};

struct QuoteSearch {
    std::span<const std::uint8_t> rest;
    const void* quote;
};

struct Base64Decode {
    std::span<const std::uint8_t> text;
    std::uint8_t* out;
    std::optional<std::size_t> length;
};

std::optional<std::size_t> scanFile(const DocumentFile& file) {
    const auto document = file.bytes();
    const isa::ScanRange walk = blockScan(scanKind());
    if (walk == nullptr) {
        // The plain walk cannot resume from a saved state, so it takes the whole document in one
        // guarded call.
        WindowScan whole{nullptr, document, 0, document.size(), nullptr, std::nullopt};
        const bool read = file.guarded(
            [](void* context) {
                auto* scan = static_cast<WindowScan*>(context);
                scan->found = scanPlain(scan->document);
            },
            &whole);
        return read ? whole.found : std::nullopt;
    }
    // Lives outside the loop so that depth, string and backslash state carry over a window's edge.
    isa::ScanState state;
    // The window size is a multiple of 64, as the block walk requires of each starting offset.
    for (std::size_t begin = 0; begin < document.size(); begin += scanWindow) {
        WindowScan window{walk, document, begin, std::min(document.size(), begin + scanWindow), &state, std::nullopt};
        const bool read = file.guarded(
            [](void* context) {
                auto* scan = static_cast<WindowScan*>(context);
                scan->found = scan->walk(scan->document.data(), scan->document.size(), scan->begin, scan->end,
                                         *scan->state);
            },
            &window);
        // The walk saves its state only on reaching a window's end, so after a failed read there
        // is nothing valid to continue from.
        if (!read)
            return std::nullopt;
        if (window.found)
            return window.found;
        // The walk never looks back before its current block, so a finished window is not needed
        // by the next.
        file.release(begin, window.end);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Bytes> png(const std::filesystem::path& url) {
    const auto file = DocumentFile::open(url);
    if (!file)
        return std::nullopt;
    return png(*file);
}

std::optional<Bytes> png(const DocumentFile& file) {
    const auto start = scanFile(file);
    if (!start)
        return std::nullopt;
    // A quote further on than the longest text allowed makes no difference to
    // the answer, so the search stops there.
    const auto after = file.bytes().subspan(*start);
    // The one extra byte leaves room for the mark that closes a text of exactly the longest
    // length.
    QuoteSearch search{after.first(std::min(after.size(), maxBase64Length + 1)), nullptr};
    const bool searched = file.guarded(
        [](void* context) {
            auto* find = static_cast<QuoteSearch*>(context);
            find->quote = find->rest.empty() ? nullptr : std::memchr(find->rest.data(), '"', find->rest.size());
        },
        &search);
    if (!searched || search.quote == nullptr)
        return std::nullopt;
    const std::size_t length = static_cast<const std::uint8_t*>(search.quote) - after.data();
    if (length > maxBase64Length)
        return std::nullopt;
    // Decoded straight from the mapping into memory made beforehand, so that
    // nothing is left half-built if the file shrinks meanwhile.
    Bytes decoded(decodedCapacity(length));
    Base64Decode decode{after.first(length), decoded.data(), std::nullopt};
    const bool read = file.guarded(
        [](void* context) {
            auto* job = static_cast<Base64Decode*>(context);
            job->length = decodeBase64Into(job->text, job->out);
        },
        &decode);
    // The pages are let go on failure too; the decoded bytes are in memory of their own.
    file.release(*start, *start + length);
    if (!read || !decode.length)
        return std::nullopt;
    decoded.resize(*decode.length);
    return decoded;
}

}  // namespace QuorvaneThumb
