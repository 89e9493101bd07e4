// An eXIf chunk's bytes straight into the orientation reader, which reads
// offsets and counts from them: no read may fall outside the bytes given.

#include <vector>

#include "quicklook/thumb/ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so the sanitizer sees any read past its end.
    const std::vector<std::uint8_t> tiff(data, data + size);
    const int orientation = QuorvaneThumb::tiffOrientation(tiff);
    if (orientation < 0 || orientation > 8)
        __builtin_trap();
    return 0;
}
