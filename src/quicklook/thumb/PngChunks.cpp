/*
 * Splits a PNG into views of its chunks and answers questions from them: which bytes the decoder
 * needs, whether two files show the same picture, and whether the image data is long enough.
 * Everything but the size arithmetic starts from pngChunks(), whose spans point into the caller's
 * buffer, so that buffer must stay alive and unmoved while they are used. For completeness, the
 * size the header promises is compared with what the data really inflates to.
 */
#include "quicklook/thumb/PngChunks.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace QuorvaneThumb {

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A chunk is four bytes of length, four of type, the data, then the checksum.
constexpr std::size_t headerSize = 8, crcSize = 4;
constexpr std::uint32_t largestChunk = 0x7fffffff;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Subtracting after the first comparison avoids a sum that could wrap.
bool fits(std::size_t at, std::size_t length, std::size_t size) {
    return at <= size && length <= size - at;
}

int channels(std::uint8_t colorType) {
    switch (colorType) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: return 0;
    }
}

// Palette images stop at 8 bits because a palette has at most 256 entries.
bool validDepth(std::uint8_t colorType, std::uint8_t depth) {
    switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// The 13 bytes are two four-byte sizes and five single bytes, so the fixed indexes below are in
// range once the length is checked.
std::optional<PngHeader> readHeader(std::span<const std::uint8_t> data) {
    if (data.size() != 13)
        return std::nullopt;
    PngHeader header;
    header.width = bigEndian32(&data[0]);
    header.height = bigEndian32(&data[4]);
    header.bitDepth = data[8];
    header.colorType = data[9];
    const std::uint8_t compression = data[10], filter = data[11], interlace = data[12];
    if (header.width == 0 || header.height == 0 || header.width > largestChunk || header.height > largestChunk ||
        !validDepth(header.colorType, header.bitDepth) || compression != 0 || filter != 0 || interlace > 1)
        return std::nullopt;
    header.interlaced = interlace == 1;
    return header;
}

bool isType(const std::uint8_t* type, std::string_view name) {
    return std::memcmp(type, name.data(), 4) == 0;
}

}  // namespace

// Gives nothing unless the whole chain of chunks holds together from the signature to IEND; bytes
// after IEND are ignored.
std::optional<PngChunks> pngChunks(std::span<const std::uint8_t> png) {
    if (png.size() < signature.size() || std::memcmp(png.data(), signature.data(), signature.size()) != 0)
        return std::nullopt;
    PngChunks chunks;
    chunks.decoderInput.push_back(png.first(signature.size()));
    bool haveExif = false;
    std::size_t at = signature.size();
    for (bool first = true;; first = false) {
        // Even a chunk without data takes 12 bytes, so length and type can be read after this
        // check. A file that ends before IEND fails here too.
        if (!fits(at, headerSize + crcSize, png.size()))
            return std::nullopt;
        const std::uint32_t length = bigEndian32(&png[at]);
        if (length > largestChunk || !fits(at + headerSize, std::size_t{length} + crcSize, png.size()))
            return std::nullopt;
        const std::uint8_t* type = &png[at + 4];
        // The length counts the data alone: an IHDR of 13 bytes is a chunk of 25, which moves the
        // position from 8 to 33.
        const auto whole = png.subspan(at, headerSize + length + crcSize);
        const auto data = png.subspan(at + headerSize, length);
        at += whole.size();

        // Works both ways: the first chunk must be IHDR, and no later one may be.
        if (first != isType(type, "IHDR"))
            return std::nullopt;
        if (first) {
            const auto header = readHeader(data);
            if (!header)
                return std::nullopt;
            chunks.header = *header;
            chunks.decoderInput.push_back(whole);
        } else if (isType(type, "IDAT")) {
            chunks.decoderInput.push_back(whole);
            chunks.imageData.push_back(data);
        } else if (isType(type, "PLTE") || isType(type, "tRNS")) {
            chunks.decoderInput.push_back(whole);
        } else if (isType(type, "IEND")) {
            chunks.decoderInput.push_back(whole);
            return chunks;
        } else if (isType(type, "eXIf")) {
            // The first eXIf chunk wins. The flag is needed because an empty first one would look
            // like none at all.
            if (!haveExif)
                chunks.exif = data;
            haveExif = true;
        } else if ((type[0] & 0x20) == 0) {
            // A critical chunk the decoder does not know: the picture cannot be shown as meant.
            return std::nullopt;
        }
    }
}

// A PNG that cannot be split is left as it is. An unchanged size afterwards tells the caller that
// nothing was dropped.
void keepOnlyDecodedChunks(std::vector<std::uint8_t>& png) {
    const auto chunks = pngChunks(png);
    if (!chunks)
        return;
    std::vector<std::span<const std::uint8_t>> kept = chunks->decoderInput;
    // The view covers only the data, so it is widened to the whole chunk: 20 bytes of data become
    // 32, starting 8 earlier. The pointer tells an empty chunk from a missing one.
    if (!chunks->exif.empty() || chunks->exif.data() != nullptr)
        kept.push_back({chunks->exif.data() - headerSize, chunks->exif.size() + headerSize + crcSize});
    // The eXIf part was added last; sorting by address restores the file's order, which the moves
    // below depend on.
    std::sort(kept.begin(), kept.end(), [](auto a, auto b) { return a.data() < b.data(); });
    // Each kept part moves towards the front, never over one still to move.
    std::size_t to = 0;
    for (auto part : kept) {
        // Source and target can overlap when little was dropped before a part, which rules out
        // memcpy.
        std::memmove(png.data() + to, part.data(), part.size());
        to += part.size();
    }
    // From here on the spans no longer describe the buffer and must not be used.
    png.resize(to);
    png.shrink_to_fit();
}

// Other chunks, such as text, may differ. The comparison goes chunk by chunk, so the same image
// data divided differently counts as a different picture.
bool sameDecodedChunks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const auto first = pngChunks(a), second = pngChunks(b);
    if (!first || !second || first->decoderInput.size() != second->decoderInput.size())
        return false;
    auto same = [](std::span<const std::uint8_t> x, std::span<const std::uint8_t> y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
    };
    for (std::size_t i = 0; i < first->decoderInput.size(); ++i)
        if (!same(first->decoderInput[i], second->decoderInput[i]))
            return false;
    return same(first->exif, second->exif);
}

std::uint64_t expectedImageBytes(const PngHeader& header) {
    const std::uint64_t bitsPerPixel = std::uint64_t(channels(header.colorType)) * header.bitDepth;
    auto rowsOf = [&](std::uint64_t columns, std::uint64_t rows) -> std::uint64_t {
        // An empty pass has no rows and so no filter bytes either; small interlaced images rely on
        // this.
        if (columns == 0 || rows == 0)
            return 0;
        // Each row starts with a filter byte, and its pixels are rounded up to whole bytes. Ten
        // RGB pixels of 8 bits take 1 + 30 = 31 bytes; ten of 1 bit take 1 + 2 = 3.
        return rows * (1 + (columns * bitsPerPixel + 7) / 8);
    };
    if (!header.interlaced)
        return rowsOf(header.width, header.height);
    // Adam7: each pass takes every step-th pixel from its start, in both directions.
    constexpr std::array<std::array<int, 4>, 7> passes = {{
        {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
    }};
    std::uint64_t total = 0;
    for (const auto& [x0, y0, dx, dy] : passes) {
        // Rounds up the number of steps that fit, after checking that the subtraction cannot wrap.
        // For a start of 4 and a step of 8, a width of 5 gives one column and a width of 4 gives
        // none.
        const std::uint64_t columns = header.width > std::uint32_t(x0) ? (header.width - x0 + dx - 1) / dx : 0;
        const std::uint64_t rows = header.height > std::uint32_t(y0) ? (header.height - y0 + dy - 1) / dy : 0;
        total += rowsOf(columns, rows);
    }
    return total;
}

bool imageDataComplete(const PngChunks& chunks) {
    const std::uint64_t expected = expectedImageBytes(chunks.header);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    // The inflated bytes are only counted, so each round overwrites the last.
    std::array<std::uint8_t, 1 << 16> scratch;
    std::uint64_t produced = 0;
    bool stopped = false;
    // Counting stops at the promised size: the decoder ignores anything after
    // it, so a stream that inflates on and on costs no more than the picture.
    for (auto data : chunks.imageData) {
        // All IDAT chunks together form one zlib stream, so the inflate state carries over from
        // chunk to chunk.
        stream.next_in = const_cast<Bytef*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        while (stream.avail_in > 0 && !stopped && produced < expected) {
            stream.next_out = scratch.data();
            stream.avail_out = scratch.size();
            const int status = inflate(&stream, Z_NO_FLUSH);
            produced += scratch.size() - stream.avail_out;
            stopped = status != Z_OK;  // the stream's end, or data that is not zlib
        }
        if (stopped || produced >= expected)
            break;
    }
    inflateEnd(&stream);
    // The last round may go past the promised size, hence no test for equality.
    return produced >= expected;
}

}  // namespace QuorvaneThumb
