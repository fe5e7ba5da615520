/*
 * Converts between integers and packed BCD, two decimal digits per byte with the most significant
 * byte first.
 */
#include "bcd.h"

namespace feliks::emu {

std::optional<std::int64_t> DecodeBcd(std::span<const std::uint8_t> bytes) {
  std::int64_t value = 0;
  for (std::uint8_t b : bytes) {
    const int high = b >> 4;
    const int low = b & 0x0F;
    // A nibble above 9 makes the whole input invalid.
    if (high > 9 || low > 9) return std::nullopt;
    value = value * 100 + high * 10 + low;
  }
  return value;
}

Bytes EncodeBcd(std::int64_t value, std::size_t size) {
  Bytes out(size, 0);
  // Negative values encode as all zeros.
  if (value < 0) value = 0;
  // Digits beyond size*2 are dropped: 12345 in two bytes gives 0x23 0x45.
  for (std::size_t i = size; i-- > 0;) {
    const int pair = static_cast<int>(value % 100);
    value /= 100;
    out[i] = static_cast<std::uint8_t>(((pair / 10) << 4) | (pair % 10));
  }
  return out;
}

std::int64_t MaxBcd(std::size_t size) {
  std::int64_t max = 0;
  // Size 2 gives 9999.
  for (std::size_t i = 0; i < size * 2; ++i) max = max * 10 + 9;
  return max;
}

}  // namespace feliks::emu
