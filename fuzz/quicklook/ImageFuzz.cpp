// Bytes straight into the decoder, the way a document's decoded thumb reaches
// it. The decoder is not instrumented, so the fuzzer cannot learn its checksum:
// chunk CRCs are put right first, letting mutations reach the chunk parsers.

#include <array>
#include <vector>

#include "quicklook/thumb/QuorvaneThumb.h"

namespace {

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void repairChunkCrcs(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;
    while (png.size() >= 12 && at <= png.size() - 12) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - 12 - at)
            return;
        const std::uint32_t crc = crc32(&png[at + 4], length + 4);
        const std::size_t end = at + 8 + length;
        for (int i = 0; i < 4; ++i)
            png[end + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at = end + 4;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> png(data, data + size);
    if (size > 0 && (data[0] & 1))
        repairChunkCrcs(png);
    QuorvaneThumb::image(png, 128);
    return 0;
}
