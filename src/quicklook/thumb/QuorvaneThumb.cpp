#include "quicklook/thumb/QuorvaneThumb.h"

#include <glib-object.h>

#include <array>
#include <cstring>

#include "quicklook/thumb/ScanIsa.h"
#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb {

namespace {

struct MappedFileUnref {
    void operator()(GMappedFile* file) const { g_mapped_file_unref(file); }
};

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
    case ScanKind::sse2:
        return true;
    case ScanKind::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
               __builtin_cpu_supports("popcnt");
    case ScanKind::avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
    }
    return false;
#else
    return kind == ScanKind::plain;
#endif
}

ScanKind widestKind() {
    for (ScanKind kind : {ScanKind::avx512, ScanKind::avx2, ScanKind::sse2})
        if (cpuHas(kind))
            return kind;
    return ScanKind::plain;
}

}  // namespace

void PixbufUnref::operator()(GdkPixbuf* pixbuf) const {
    g_object_unref(pixbuf);
}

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
            if (depth == 1) {
                if (auto found = kernel::matchMember(p, n, i))
                    return found;
            }
            std::size_t from = i + 1;
            for (;;) {
                const void* hit = from < n ? std::memchr(p + from, '"', n - from) : nullptr;
                if (hit == nullptr)
                    return std::nullopt;
                const std::size_t q = static_cast<const std::uint8_t*>(hit) - p;
                std::size_t backslashes = 0;
                while (q - backslashes > i + 1 && p[q - 1 - backslashes] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0) {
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

std::optional<std::size_t> scanWith(ScanKind kind, std::span<const std::uint8_t> document) {
    if (!cpuHas(kind))
        return scanPlain(document);
#if defined(__x86_64__)
    switch (kind) {
    case ScanKind::sse2:
        return isa::scanSse2(document.data(), document.size());
    case ScanKind::avx2:
        return isa::scanAvx2(document.data(), document.size());
    case ScanKind::avx512:
        return isa::scanAvx512(document.data(), document.size());
    case ScanKind::plain:
        break;
    }
#endif
    return scanPlain(document);
}

std::optional<std::size_t> scan(std::span<const std::uint8_t> document) {
    return scanWith(scanKind(), document);
}

std::optional<Bytes> decodeBase64Skipping(std::span<const std::uint8_t> text) {
    Bytes out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int inGroup = 0;
    int pads = 0;
    for (std::uint8_t c : text) {
        const std::uint8_t value = base64Table[c];
        if (value == notInAlphabet)
            continue;
        if (value == padding) {
            // Padding only fills the last group, and at most two of its places.
            if (inGroup < 2 || ++pads > 2)
                return std::nullopt;
            group <<= 6;
            if (++inGroup == 4) {
                out.push_back(static_cast<std::uint8_t>(group >> 16));
                if (pads == 1)
                    out.push_back(static_cast<std::uint8_t>(group >> 8));
                inGroup = 0;
            }
            continue;
        }
        if (pads > 0)
            return std::nullopt;
        group = (group << 6) | value;
        if (++inGroup == 4) {
            out.push_back(static_cast<std::uint8_t>(group >> 16));
            out.push_back(static_cast<std::uint8_t>(group >> 8));
            out.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            inGroup = 0;
        }
    }
    if (inGroup != 0)
        return std::nullopt;
    return out;
}

std::optional<Bytes> pngFromDocument(std::span<const std::uint8_t> document) {
    const auto start = scan(document);
    if (!start)
        return std::nullopt;
    const auto rest = document.subspan(*start);
    const void* quote = rest.empty() ? nullptr : std::memchr(rest.data(), '"', rest.size());
    if (quote == nullptr)
        return std::nullopt;
    const std::size_t length = static_cast<const std::uint8_t*>(quote) - rest.data();
    if (length > maxBase64Length)
        return std::nullopt;
    return decodeBase64Skipping(rest.first(length));
}

std::optional<Bytes> png(const std::filesystem::path& url) {
    std::unique_ptr<GMappedFile, MappedFileUnref> mapped(g_mapped_file_new(url.c_str(), FALSE, nullptr));
    if (!mapped)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(g_mapped_file_get_contents(mapped.get()));
    const std::size_t size = g_mapped_file_get_length(mapped.get());
    if (bytes == nullptr || size == 0)
        return std::nullopt;
    return pngFromDocument({bytes, size});
}

}  // namespace QuorvaneThumb
