// Packed BCD as the register keeps it: two decimal digits a byte, the most significant digit
// first, numbers right-aligned in a fixed byte count. The register checks every nibble: a digit
// above 9 is a format error, never silently read as something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace feliks::emu {

using Bytes = std::vector<std::uint8_t>;

// Value of packed BCD bytes, or nothing when a nibble is not a decimal digit.
std::optional<std::int64_t> DecodeBcd(std::span<const std::uint8_t> bytes);
// `value` (non-negative) as `size` packed BCD bytes; digits beyond the field are dropped from
// the left, as a register counter wraps.
Bytes EncodeBcd(std::int64_t value, std::size_t size);
// Largest value that fits `size` BCD bytes (99..9).
std::int64_t MaxBcd(std::size_t size);

}  // namespace feliks::emu
