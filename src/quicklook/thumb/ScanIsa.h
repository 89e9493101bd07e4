#pragma once

// One entry per instruction-set source; each is built with that set enabled
// and called only after the machine has been asked whether it has it.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace QuorvaneThumb::isa {

std::optional<std::size_t> scanSse2(const std::uint8_t* p, std::size_t n);
std::optional<std::size_t> scanAvx2(const std::uint8_t* p, std::size_t n);
std::optional<std::size_t> scanAvx512(const std::uint8_t* p, std::size_t n);

}  // namespace QuorvaneThumb::isa
