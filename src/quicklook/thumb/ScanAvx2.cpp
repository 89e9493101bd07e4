/*
 * Runs the shared block scan with AVX2. A 64-byte block is loaded as two 32-byte halves, and the
 * compare results of both are joined into one 64-bit mask, the low half in the low bits. The
 * kernel calls the first classifier for every block and the second only where brackets matter.
 */
#include "quicklook/thumb/ScanIsa.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb::isa {

std::optional<std::size_t> scanAvx2(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                    ScanState& state) {
    // The movemask result is a signed int, so it passes through a 32-bit unsigned type first.
    // Otherwise a match at byte 31 would sign-extend and set all the upper bits, which belong to
    // the other half.
    auto bits = [](__m256i eqLo, __m256i eqHi) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(eqLo))) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(eqHi))) << 32;
    };
    // Unaligned loads, because the document may start at any address.
    auto load = [](const std::uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
    return kernel::scanBlocks(
        p, n, begin, end, state,
        [&](const std::uint8_t* block) {
            const __m256i lo = load(block);
            const __m256i hi = load(block + 32);
            const __m256i quote = _mm256_set1_epi8('"');
            const __m256i backslash = _mm256_set1_epi8('\\');
            const __m256i quoteLo = _mm256_cmpeq_epi8(lo, quote), quoteHi = _mm256_cmpeq_epi8(hi, quote);
            const __m256i slashLo = _mm256_cmpeq_epi8(lo, backslash), slashHi = _mm256_cmpeq_epi8(hi, backslash);
            // Most blocks have neither; one test says so without extracting masks.
            const __m256i any = _mm256_or_si256(_mm256_or_si256(quoteLo, quoteHi), _mm256_or_si256(slashLo, slashHi));
            // True only when no byte in either half matched.
            if (_mm256_testz_si256(any, any))
                return kernel::StringMasks{0, 0};
            return kernel::StringMasks{bits(quoteLo, quoteHi), bits(slashLo, slashHi)};
        },
        [&](const std::uint8_t* block) {
            const __m256i lo = load(block);
            const __m256i hi = load(block + 32);
            const __m256i caseBit = _mm256_set1_epi8(0x20);  // folds [ onto { and ] onto }
            const __m256i foldedLo = _mm256_or_si256(lo, caseBit);
            const __m256i foldedHi = _mm256_or_si256(hi, caseBit);
            const __m256i open = _mm256_set1_epi8('{');
            const __m256i close = _mm256_set1_epi8('}');
            // Compared with the unfolded bytes, since folding would turn T into t.
            const __m256i letterT = _mm256_set1_epi8('t');
            return kernel::BracketMasks{bits(_mm256_cmpeq_epi8(foldedLo, open), _mm256_cmpeq_epi8(foldedHi, open)),
                                        bits(_mm256_cmpeq_epi8(foldedLo, close), _mm256_cmpeq_epi8(foldedHi, close)),
                                        bits(_mm256_cmpeq_epi8(lo, letterT), _mm256_cmpeq_epi8(hi, letterT))};
        });
}

}  // namespace QuorvaneThumb::isa
#endif
