#pragma once

// The PNG that the page embeds in a document's root "thumb" member, found
// without parsing the document, and the bitmap made from it. Shared by the
// thumbnailer and the previewer; every function is pure and thread-safe.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace QuorvaneThumb {

// The member name as the page writes it: no space before the colon.
inline constexpr std::string_view key = "\"thumb\":";
inline constexpr std::string_view prefix = "\"data:image/png;base64,";

inline constexpr std::size_t maxBase64Length = (std::size_t{1} << 26) - 1;
inline constexpr int maxImageSide = 8192;

struct PixbufUnref {
    void operator()(GdkPixbuf* pixbuf) const;
};
using Bitmap = std::unique_ptr<GdkPixbuf, PixbufUnref>;

using Bytes = std::vector<std::uint8_t>;

class DocumentFile;

// The decoded PNG bytes embedded in the document at `url`, or nothing.
std::optional<Bytes> png(const std::filesystem::path& url);

// The same for a document file already open.
std::optional<Bytes> png(const DocumentFile& file);

// The same over a document already in memory. png() gives the same answer
// for the file's bytes, walking them a window at a time.
std::optional<Bytes> pngFromDocument(std::span<const std::uint8_t> document);

// A bitmap of the image whose longer side is at most min(maxPixel, its own
// longer side), orientation applied; nothing for an unreadable or oversized image.
Bitmap image(std::span<const std::uint8_t> data, int maxPixel);

// Offset of the first Base64 byte of the root-level PNG thumb, or nothing.
// scan() classifies many bytes at a time; scanPlain() walks them one by one.
// Both give the same answer for every input.
std::optional<std::size_t> scan(std::span<const std::uint8_t> document);
std::optional<std::size_t> scanPlain(std::span<const std::uint8_t> document);

// The instruction sets scan() can classify with; it picks the widest the
// machine has. Each gives the same answers as the plain walk.
enum class ScanKind { plain, sse2, avx2, avx512 };
std::vector<ScanKind> availableScanKinds();
ScanKind scanKind();
std::string_view scanKindName(ScanKind kind);
std::optional<std::size_t> scanWith(ScanKind kind, std::span<const std::uint8_t> document);

// Standard Base64, ignoring every byte outside the alphabet.
std::optional<Bytes> decodeBase64Skipping(std::span<const std::uint8_t> text);

// The same into `out`, which has room for decodedCapacity(text.size())
// bytes; the decoded length, or nothing. Allocates nothing.
std::optional<std::size_t> decodeBase64Into(std::span<const std::uint8_t> text, std::uint8_t* out);
constexpr std::size_t decodedCapacity(std::size_t textLength) {
    return textLength / 4 * 3 + 3;
}

}  // namespace QuorvaneThumb
