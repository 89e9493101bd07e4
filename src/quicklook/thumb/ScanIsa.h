#pragma once

// One entry per instruction-set source; each is built with that set enabled
// and called only after the machine has been asked whether it has it.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace QuorvaneThumb::isa {

// Where a walk of the blocks stopped: depth, whether inside a string, and
// whether the next byte follows an odd run of backslashes.
struct ScanState {
    std::int64_t depth = 0;
    std::uint64_t inString = 0;
    std::uint64_t carry = 0;
};

// The blocks of p[0, n) from `begin` to `end` (multiples of 64, or n), so a
// long document can be walked a window at a time.
using ScanRange = std::optional<std::size_t> (*)(const std::uint8_t* p, std::size_t n, std::size_t begin,
                                                 std::size_t end, ScanState& state);

std::optional<std::size_t> scanSse2(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                    ScanState& state);
std::optional<std::size_t> scanAvx2(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                    ScanState& state);
std::optional<std::size_t> scanAvx512(const std::uint8_t* p, std::size_t n, std::size_t begin, std::size_t end,
                                      ScanState& state);

}  // namespace QuorvaneThumb::isa
