#pragma once

// The orientation a PNG's eXIf chunk records. The PNG loader does not read
// eXIf, so the thumb reads the one tag it needs itself, from bytes that come
// from outside and are never read past.

#include <cstdint>
#include <span>

namespace QuorvaneThumb {

// The Orientation tag (1 to 8) of IFD0 in TIFF-structured EXIF data, or 0
// when there is none or the data is malformed.
int tiffOrientation(std::span<const std::uint8_t> tiff);

}  // namespace QuorvaneThumb
