// Packed BCD and the value encodings the register's commands use. Pure functions, shared with
// the register emulator.
//
// Packed BCD: two decimal digits per byte, high nibble first, numbers right-aligned in a fixed
// byte count (the text 7 in 2 bytes is 00 07, 123456 in 3 bytes is 12 34 56). Money travels as
// hundredths, quantities as thousandths, dates and times as one BCD byte per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/variant.h"
#include "device/frame_codec.h"

namespace feliks::device {

// Packed BCD of a digit text in `n` bytes (n = 0: as many bytes as the text has digit pairs).
// The text is cut to its first 2n characters, then padded with '0' on the left. Characters that
// are not hexadecimal digits end the conversion; the remaining bytes are 0x00.
ByteString StrToBCD(std::string_view digits, std::size_t n);
// Upper-case hexadecimal digits of the first `n` bytes (n = 0: all), left-padded with 0x00 bytes.
std::string BCDToStr(std::string_view bytes, std::size_t n = 0);
// Decimal value of packed BCD bytes; 0 when a nibble is above 9 or the value exceeds int32.
std::int32_t BCDToInt(std::string_view bytes);
// StrToBCD of the decimal text of `value`; a value with more than 2n digits keeps its first 2n.
ByteString IntToBCD(std::int64_t value, std::size_t n);
inline bool IsBitSet(std::uint32_t value, int bit) {
  return ((value >> bit) & 1u) != 0;
}

// One packed BCD byte of 0..99 (dates, times, departments, payment types).
std::uint8_t ToBcdByte(int value);
// Value of one packed BCD byte; -1 when a nibble is above 9.
int FromBcdByte(std::uint8_t b);

// The encodings below refuse (return false) what cannot travel exactly: negative values, values
// beyond the 32-bit range the register counts in, and values with more digits than the field.

// Amount in hundredths, rounded half to even (0.005 -> 0, 0.015 -> 2).
bool AmountToHundredths(Currency amount, std::int32_t& hundredths);
// Quantity in thousandths, rounded half to even.
bool QuantityToThousandths(double quantity, std::int32_t& thousandths);
// Right-aligned packed BCD of a non-negative value in exactly `n` bytes.
bool EncodeBcd(std::int64_t value, std::size_t n, ByteString& out);
// Convenience: amount rounded to hundredths and encoded in `n` bytes.
bool EncodeAmount(Currency amount, std::size_t n, ByteString& out);

// Currency from an integer count of hundredths.
inline Currency HundredthsToCurrency(std::int64_t hundredths) {
  return Currency{hundredths * 100};
}

}  // namespace feliks::device
