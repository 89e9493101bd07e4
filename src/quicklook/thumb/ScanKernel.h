#pragma once

// The block form of the thumb scan. Each instruction-set source includes this
// with its own compiler flags; everything here has internal linkage so that no
// wider-ISA copy can be picked by the linker for a narrower machine.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "quicklook/thumb/QuorvaneThumb.h"
#include "quicklook/thumb/ScanIsa.h"

#if defined(__PCLMUL__)
#include <immintrin.h>
#endif

namespace QuorvaneThumb::kernel {
namespace {

inline bool isJsonSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// At a quotation mark at depth 1: the key, JSON whitespace, then the prefix.
inline std::optional<std::size_t> matchMember(const std::uint8_t* p, std::size_t n, std::size_t i) {
    if (n - i < key.size() || std::memcmp(p + i, key.data(), key.size()) != 0)
        return std::nullopt;
    std::size_t j = i + key.size();
    while (j < n && isJsonSpace(p[j]))
        ++j;
    if (n - j < prefix.size() || std::memcmp(p + j, prefix.data(), prefix.size()) != 0)
        return std::nullopt;
    return j + prefix.size();
}

// Bit i set for every byte of a 64-byte block that is of the class. The
// string marks are classified first; the rest only when a block needs them.
struct StringMasks {
    std::uint64_t quote;
    std::uint64_t backslash;
};

struct BracketMasks {
    std::uint64_t open;   // { or [
    std::uint64_t close;  // } or ]
    std::uint64_t letterT;
};

// Bit i of the result is the parity of bits 0..i of x.
inline std::uint64_t prefixXor(std::uint64_t x) {
#if defined(__PCLMUL__)
    __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    return static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), all, 0)));
#else
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
#endif
}

// Bytes preceded by an odd run of backslashes. `carry` says the block's first
// byte is one of them, and is updated for the next block.
inline std::uint64_t escapedBytes(std::uint64_t backslash, std::uint64_t& carry) {
    constexpr std::uint64_t even = 0x5555555555555555ULL;
    backslash &= ~carry;
    std::uint64_t follows = (backslash << 1) | carry;
    std::uint64_t oddStarts = backslash & ~even & ~follows;
    std::uint64_t sum;
    carry = __builtin_add_overflow(oddStarts, backslash, &sum) ? 1 : 0;
    return (even ^ (sum << 1)) & follows;
}

// The scan, 64 bytes at a time: string interiors come from the parity of the
// unescaped quotes, depth from counting brackets outside them. Only quotes
// followed by 't' can start the key, so depth is computed at those alone.
// The blocks from `begin` to `end` are walked, continuing from `state`, which
// is left for the blocks after `end`; the member may be read on past `end`.
template <class ClassifyStrings, class ClassifyBrackets>
std::optional<std::size_t> scanBlocks(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                      isa::ScanState& state, ClassifyStrings classifyStrings,
                                      ClassifyBrackets classifyBrackets) {
    std::int64_t depth = state.depth;
    std::uint64_t inString = state.inString;  // all ones when the block starts inside a string
    std::uint64_t carry = state.carry;
    alignas(64) std::uint8_t tail[64];

    for (std::size_t base = begin; base < end; base += 64) {
        const std::uint8_t* block = p + base;
        if (__builtin_expect(n - base < 64, 0)) {
            // Spaces are inert to the scan, so the last block is padded with them.
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, block, n - base);
            block = tail;
        }
        const StringMasks strings = classifyStrings(block);
        if ((strings.quote | strings.backslash | carry) == 0) {
            // No string starts or ends here: inside one, nothing changes; outside,
            // only the brackets count. Long string values and number arrays are
            // mostly blocks like these.
            if (inString == 0) {
                const BracketMasks brackets = classifyBrackets(block);
                depth += std::popcount(brackets.open) - std::popcount(brackets.close);
            }
            continue;
        }
        const BracketMasks brackets = classifyBrackets(block);
        const struct {
            std::uint64_t quote, backslash, open, close, letterT;
        } m{strings.quote, strings.backslash, brackets.open, brackets.close, brackets.letterT};
        const std::uint64_t escaped = escapedBytes(m.backslash, carry);
        const std::uint64_t plainQuotes = m.quote & ~escaped;
        const std::uint64_t interior = prefixXor(plainQuotes) ^ inString;

        if ((m.quote & escaped & ~interior) == 0) {
            const std::uint64_t opens = m.open & ~interior;
            const std::uint64_t closes = m.close & ~interior;
            // The key is a quote, 't', five bytes, a quote: bits near the block's
            // end, whose followers are in the next block, stay candidates.
            std::uint64_t candidates = plainQuotes & interior & ((m.letterT >> 1) | (~0ULL << 63)) &
                                       ((m.quote >> 6) | (~0ULL << 58));
            // Depth 1 is out of reach when even every closer here cannot bring it down.
            if (depth - std::popcount(closes) > 1)
                candidates = 0;
            while (candidates != 0) {
                const int bit = std::countr_zero(candidates);
                const std::uint64_t below = (1ULL << bit) - 1;
                const std::int64_t at = depth + std::popcount(opens & below) - std::popcount(closes & below);
                if (at == 1) {
                    if (auto found = matchMember(p, n, base + static_cast<std::size_t>(bit)))
                        return found;
                }
                candidates &= candidates - 1;
            }
            depth += std::popcount(opens) - std::popcount(closes);
            inString = static_cast<std::uint64_t>(static_cast<std::int64_t>(interior) >> 63);
            continue;
        }

        // A backslashed quote outside a string (malformed text) still opens
        // one, which the parity cannot express: walk this block's marks in order.
        bool in = inString != 0;
        std::uint64_t marks = m.quote | m.open | m.close;
        while (marks != 0) {
            const int bit = std::countr_zero(marks);
            const std::uint64_t one = 1ULL << bit;
            marks &= marks - 1;
            if (in) {
                if ((m.quote & one) && !(escaped & one))
                    in = false;
            } else if (m.open & one) {
                ++depth;
            } else if (m.close & one) {
                --depth;
            } else {
                if (depth == 1) {
                    if (auto found = matchMember(p, n, base + static_cast<std::size_t>(bit)))
                        return found;
                }
                in = true;
            }
        }
        inString = in ? ~0ULL : 0;
    }
    state = {depth, inString, carry};
    return std::nullopt;
}

}  // namespace
}  // namespace QuorvaneThumb::kernel
