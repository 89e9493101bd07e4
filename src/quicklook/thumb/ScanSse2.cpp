#include "quicklook/thumb/ScanIsa.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb::isa {

std::optional<std::size_t> scanSse2(const std::uint8_t* p, std::size_t n) {
    return kernel::scanBlocks(p, n, [](const std::uint8_t* block) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i open = _mm_set1_epi8('{');
        const __m128i close = _mm_set1_epi8('}');
        const __m128i letterT = _mm_set1_epi8('t');
        const __m128i caseBit = _mm_set1_epi8(0x20);  // folds [ onto { and ] onto }
        kernel::Masks m{};
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
            const __m128i folded = _mm_or_si128(v, caseBit);
            const int shift = 16 * part;
            auto bits = [&](__m128i eq) {
                return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(eq))) << shift;
            };
            m.quote |= bits(_mm_cmpeq_epi8(v, quote));
            m.backslash |= bits(_mm_cmpeq_epi8(v, backslash));
            m.open |= bits(_mm_cmpeq_epi8(folded, open));
            m.close |= bits(_mm_cmpeq_epi8(folded, close));
            m.letterT |= bits(_mm_cmpeq_epi8(v, letterT));
        }
        return m;
    });
}

}  // namespace QuorvaneThumb::isa
#endif
