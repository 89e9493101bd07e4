#include "quicklook/thumb/ScanIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb::isa {

std::optional<std::size_t> scanAvx512(const std::uint8_t* p, std::size_t n) {
    return kernel::scanBlocks(p, n, [](const std::uint8_t* block) {
        const __m512i v = _mm512_loadu_si512(block);
        const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));  // [ onto {, ] onto }
        kernel::Masks m;
        m.quote = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
        m.backslash = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
        m.open = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('{'));
        m.close = _mm512_cmpeq_epi8_mask(folded, _mm512_set1_epi8('}'));
        m.letterT = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('t'));
        return m;
    });
}

}  // namespace QuorvaneThumb::isa
#endif
