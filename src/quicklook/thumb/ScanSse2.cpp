/*
 * Scans JSON text for structural bytes with SSE2 on x86-64. It builds 64-bit masks, one bit per
 * byte of a 64-byte block, and hands two mask builders to kernel::scanBlocks, which gets the range
 * and the state.
 */
#include "quicklook/thumb/ScanIsa.h"

#if defined(__x86_64__)
#include <emmintrin.h>

#include "quicklook/thumb/ScanKernel.h"

namespace QuorvaneThumb::isa {

std::optional<std::size_t> scanSse2(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                    ScanState& state) {
    // Four 16-byte parts make one 64-byte block; each compare gives 16 bits.
    auto bits = [](const std::uint8_t* block, auto compare) {
        std::uint64_t mask = 0;
        for (int part = 0; part < 4; ++part) {
            // The load accepts any alignment, but 16 bytes must be readable at each part. A match
            // at byte 37 is bit 5 of part 2, shifted by 32 to bit 37.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
            mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(compare(v)))) << (16 * part);
        }
        return mask;
    };
    auto equal = [](char c) { return [c](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }; };
    // Folds [ onto { and ] onto }.
    auto foldedEqual = [](char c) {
        return [c](__m128i v) { return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(c)); };
    };
    return kernel::scanBlocks(
        p, n, begin, end, state,
        [&](const std::uint8_t* block) {
            return kernel::StringMasks{bits(block, equal('"')), bits(block, equal('\\'))};
        },
        [&](const std::uint8_t* block) {
            // '[' | 0x20 is '{', so one compare finds both; 't' stays exact, or 'T' would match.
            return kernel::BracketMasks{bits(block, foldedEqual('{')), bits(block, foldedEqual('}')),
                                        bits(block, equal('t'))};
        });
}

}  // namespace QuorvaneThumb::isa
#endif
