/*
 * Follows the offset in the TIFF header to the first directory and walks its entries until one
 * holds the orientation. The byte order found in the header applies to all later numbers, and a
 * bounds check precedes every read.
 */
#include "quicklook/thumb/ExifOrientation.h"

#include <cstddef>

namespace QuorvaneThumb {

namespace {

// Every bound below is an offset plus a length compared with the size, in
// 64-bit arithmetic from 32-bit fields, so no comparison can wrap.
bool fits(std::size_t at, std::size_t length, std::size_t size) {
    return at <= size && length <= size - at;
}

}  // namespace

int tiffOrientation(std::span<const std::uint8_t> tiff) {
    if (!fits(0, 8, tiff.size()))
        return 0;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
    if (!little && !big)
        return 0;
    // Does no checking itself. Big-endian bytes 0 and 6 give 6, as do little-endian 6 and 0.
    auto read = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t{tiff[at + static_cast<std::size_t>(little ? i : bytes - 1 - i)]} << (8 * i);
        return value;
    };
    constexpr std::size_t entrySize = 12;
    const std::size_t ifd = read(4, 4);
    if (!fits(ifd, 2, tiff.size()))
        return 0;
    const std::size_t entries = read(ifd, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + entrySize * i;
        // The entry count is only a claim by the file; the walk ends at the first entry that does
        // not fit.
        if (!fits(entry, entrySize, tiff.size()))
            return 0;
        constexpr std::uint32_t orientationTag = 0x0112, shortType = 3;
        if (read(entry, 2) == orientationTag && read(entry + 2, 2) == shortType && read(entry + 4, 4) == 1) {
            // A short fills the first two bytes of the value field in either byte order.
            const std::uint32_t value = read(entry + 8, 2);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
        }
    }
    return 0;
}

}  // namespace QuorvaneThumb
