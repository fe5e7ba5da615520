/*
 * Converts between digit text, integers and packed BCD bytes, and turns Currency amounts and
 * double quantities into hundredths and thousandths with half-even rounding. EncodeAmount chains
 * AmountToHundredths into EncodeBcd. EncodeBcd checks the digit count before calling StrToBCD, so
 * a value that fits the field is written whole and a longer one is refused rather than cut.
 */
#include "device/bcd.h"

#include <cmath>
#include <limits>

namespace feliks::device {

namespace {
// Returns -1 for any character that is not a hex digit, which StrToBCD takes as the signal to
// stop.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
}  // namespace

ByteString StrToBCD(std::string_view digits, std::size_t n) {
  std::size_t count = n == 0 ? digits.size() : 2 * n;
  std::string text(digits.substr(0, count));
  // The text is cut first, then padded: with n = 2, text 12345 keeps 1234 and gives bytes 12 34.
  if (text.size() < count) text.insert(0, count - text.size(), '0');
  ByteString out(count / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    // Stopping leaves this byte and all later ones at 0x00, since out was zero-filled.
    if (hi < 0 || lo < 0) break;
    out[i] = static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::string BCDToStr(std::string_view bytes, std::size_t n) {
  if (n == 0) n = bytes.size();
  ByteString taken(bytes.substr(0, n));
  if (taken.size() < n) taken.insert(0, n - taken.size(), '\0');
  std::string hex = ToHex(taken);
  std::erase(hex, ' ');
  return hex;
}

std::int32_t BCDToInt(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::int64_t value = 0;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    const int hi = b >> 4, lo = b & 0x0F;
    if (hi > 9 || lo > 9) return 0;
    // value is at most INT32_MAX before each step, so the int64 cannot overflow; bytes 12 34 give
    // 1234.
    value = value * 100 + hi * 10 + lo;
    if (value > kInt32Max) return 0;
  }
  return static_cast<std::int32_t>(value);
}

ByteString IntToBCD(std::int64_t value, std::size_t n) {
  return StrToBCD(std::to_string(value), n);
}

std::uint8_t ToBcdByte(int value) {
  // Wraps into 0..99 for either sign: 123 gives 0x23 and -1 gives 99, i.e. 0x99.
  value = ((value % 100) + 100) % 100;
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

int FromBcdByte(std::uint8_t b) {
  const int hi = b >> 4, lo = b & 0x0F;
  return hi > 9 || lo > 9 ? -1 : hi * 10 + lo;
}

bool AmountToHundredths(Currency amount, std::int32_t& hundredths) {
  // Currency keeps four decimals: divide by 100 exactly, ties to the even neighbour.
  const std::int64_t scaled = amount.scaled;
  std::int64_t q = scaled / 100;
  const std::int64_t r = scaled % 100;
  // Truncating division keeps the sign of r; scaled 12351 gives q 123 and r 51, rounded to 124.
  // Rounding happens before the sign test, so scaled -50 becomes 0 and is accepted.
  if (r > 50 || r < -50 || ((r == 50 || r == -50) && (q % 2 != 0))) q += r > 0 ? 1 : -1;
  if (q < 0 || q > kInt32Max) return false;
  hundredths = static_cast<std::int32_t>(q);
  return true;
}

bool QuantityToThousandths(double quantity, std::int32_t& thousandths) {
  if (!std::isfinite(quantity)) return false;
  // nearbyint in the default rounding mode rounds ties to even.
  const double v = std::nearbyint(quantity * 1000.0);
  // Negative results are refused after rounding; 1.5 gives 1500.
  if (v < 0 || v > static_cast<double>(kInt32Max)) return false;
  thousandths = static_cast<std::int32_t>(v);
  return true;
}

bool EncodeBcd(std::int64_t value, std::size_t n, ByteString& out) {
  if (value < 0) return false;
  const std::string digits = std::to_string(value);
  // Refusing more than 2n digits keeps StrToBCD from cutting the number: 123456 fits n = 3 as 12
  // 34 56, but with n = 2 it is refused.
  if (digits.size() > 2 * n) return false;
  out += StrToBCD(digits, n);
  return true;
}

bool EncodeAmount(Currency amount, std::size_t n, ByteString& out) {
  std::int32_t hundredths = 0;
  // Short-circuits, so out is untouched when the amount cannot be expressed.
  return AmountToHundredths(amount, hundredths) && EncodeBcd(hundredths, n, out);
}

}  // namespace feliks::device
