#pragma once

// A PNG taken apart into the chunks a thumbnail needs. The decoder is handed
// these alone: text, profile and private chunks (some of which it would
// inflate and keep whole) never reach it, so a document cannot make it hold
// more than the picture itself.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace QuorvaneThumb {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    bool interlaced = false;
};

struct PngChunks {
    PngHeader header;
    // The signature, then whole chunks (length, type, data, CRC) in file
    // order: IHDR first, then PLTE, tRNS and IDAT, and IEND last.
    std::vector<std::span<const std::uint8_t>> decoderInput;
    std::vector<std::span<const std::uint8_t>> imageData;  // the IDAT payloads
    std::span<const std::uint8_t> exif;                     // the first eXIf payload, or empty
};

// Nothing unless the bytes are a whole PNG: the signature, a valid IHDR first,
// every chunk complete up to IEND, and no critical chunk the decoder lacks.
std::optional<PngChunks> pngChunks(std::span<const std::uint8_t> png);

// Drops from a PNG held in memory every chunk the decoder and the orientation
// reader do not read, and gives the memory back, so that what is left to hold
// while the picture is decoded is little more than the picture. Leaves bytes
// that are not a whole PNG as they are.
void keepOnlyDecodedChunks(std::vector<std::uint8_t>& png);

// Whether two PNGs have the same chunks for the decoder and the orientation reader, whatever
// else either holds: the same picture, shown the same way.
bool sameDecodedChunks(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The bytes of filtered rows the header promises, filter bytes included.
std::uint64_t expectedImageBytes(const PngHeader& header);

// Whether the image data inflates to every row the header promises. A PNG cut
// short, or whose data ends early, does not decode completely.
bool imageDataComplete(const PngChunks& chunks);

}  // namespace QuorvaneThumb
