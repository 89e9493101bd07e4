/*
 * Runs the shared block scan with AVX-512. One register holds a whole 64-byte block and each
 * compare gives its 64-bit mask directly, bit i for byte i, so there are no halves to join.
 */
#include "quicklook/thumb/ScanIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb::isa {

std::optional<std::size_t> scanAvx512(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                      ScanState& state) {
    return kernel::scanBlocks(
        p, n, begin, end, state,
        [](const std::uint8_t* block) {
            const __m512i v = _mm512_loadu_si512(block);
            return kernel::StringMasks{_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"')),
                                       _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'))};
        },
        [](const std::uint8_t* block) {
            // The raw bytes are kept beside the folded ones because the test for t must not accept
            // T, which folding would turn into it.
            const __m512i v = _mm512_loadu_si512(block);
            const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));  // [ onto {, ] onto }
            return kernel::BracketMasks{_mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{')),
                                        _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}')),
                                        _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('t'))};
        });
}

}  // namespace QuorvaneThumb::isa
#endif
