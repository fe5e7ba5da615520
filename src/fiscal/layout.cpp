/*
 * Lays out receipt text by characters rather than bytes: trimming, centring, justifying, splitting
 * into lines and cutting into pieces, and rendering amounts, quantities and dates. Width and cut
 * logic measures and slices through text::Length, Left and Mid, and TrimBlank walks code points
 * with text::DecodeOne, so a multibyte character is never split. Numbers are printed by snprintf
 * with a point, and the point is then replaced by the locale's decimal separator. Each date
 * formatter splits the date once with SplitOleDate and joins fields of two digits, or four for the
 * long year.
 */
#include "fiscal/layout.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/ole_date.h"
#include "core/text.h"

namespace feliks::fiscal {
namespace {

// Space, every control code below it and DEL count as blank.
bool IsBlank(char32_t c) {
  return c <= 0x20 || c == 0x7F;
}

// Characters in [begin, end) of `s` after dropping blank code points at both ends.
std::string TrimBlank(std::string_view s) {
  std::size_t pos = 0;
  // first equal to s.size() means no non-blank code point has been seen yet; it stays so for an
  // empty or all-blank text.
  std::size_t first = s.size();
  std::size_t last = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t c = text::DecodeOne(s, pos);
    if (IsBlank(c)) continue;
    if (first == s.size()) first = start;
    // last is the byte just past the code point, so a multibyte character at the end is kept
    // whole; for " \tab " first is 2 and last is 4, giving "ab".
    last = pos;
  }
  if (first == s.size()) return {};
  return std::string(s.substr(first, last - first));
}

// Used on snprintf output, which holds at most one point.
std::string WithSeparator(std::string number, char separator) {
  for (char& c : number) {
    if (c == '.') c = separator;
  }
  return number;
}

std::string TwoDigits(int value) {
  char buf[8];
  // Only the last two digits are kept, so the year 2024 prints as "24".
  std::snprintf(buf, sizeof buf, "%02d", value % 100);
  return buf;
}

}  // namespace

std::string CenterText(std::string_view input, int width) {
  // A negative width acts as 0, which keeps spare and the Mid counts from going below zero.
  if (width < 0) width = 0;
  const std::string trimmed = TrimBlank(input);
  const long long length = static_cast<long long>(text::Length(trimmed));
  const long long spare = width - length;
  // Width 10 and "abc" give a spare of 7: 3 spaces before and 4 after.
  if (spare >= 0) {
    return std::string(static_cast<std::size_t>(spare / 2), ' ') + trimmed +
           std::string(static_cast<std::size_t>(spare - spare / 2), ' ');
  }
  // Width 4 and a 9-character text give an excess of 5: the cut starts at character 2, so 2
  // characters go at the start and 3 at the end.
  return text::Mid(trimmed, static_cast<std::size_t>((length - width) / 2),
                   static_cast<std::size_t>(width));
}

std::string JustifyText(std::string_view left, std::string_view right, int width, char fill) {
  if (width < 0) width = 0;
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t rightLength = text::Length(right);
  // This also covers width 0, and it keeps w - rightLength - 1 below from wrapping around.
  if (rightLength >= w) return text::Left(right, w);
  // With width 20 and a 5-character right part, left is cut to 14 characters, and at least one
  // fill character follows it.
  std::string line = text::Left(left, w - rightLength - 1);
  line.append(w - rightLength - text::Length(line), fill);
  line.append(right);
  return line;
}

std::string FormatAmount(Currency amount, const Locale& locale) {
  // Hundredths from ten-thousandths, half away from zero.
  const std::int64_t scaled = amount.scaled;
  // magnitude is the amount in hundredths, truncated, and rest is the ten-thousandths left over (0
  // to 99); dividing before negating never negates the most negative value.
  const std::int64_t magnitude = scaled < 0 ? -(scaled / 100) : scaled / 100;
  const std::int64_t rest = scaled < 0 ? -(scaled % 100) : scaled % 100;
  // 12.5050 (scaled 125050) gives 1250 plus 1, printed "12.51"; -12.5049 gives 1250, printed
  // "-12.50".
  const std::uint64_t hundredths = static_cast<std::uint64_t>(magnitude) + (rest >= 50 ? 1u : 0u);
  char buf[40];
  // The sign is printed only when the rounded amount is not zero, so -0.0040 prints "0.00".
  std::snprintf(buf, sizeof buf, "%s%llu%c%02llu", scaled < 0 && hundredths != 0 ? "-" : "",
                static_cast<unsigned long long>(hundredths / 100), locale.decimalSeparator,
                static_cast<unsigned long long>(hundredths % 100));
  return buf;
}

namespace {

std::string FormatFixed(double value, int decimals, const Locale& locale) {
  // NaN and the infinities print as zero.
  if (!std::isfinite(value)) value = 0;
  char buf[400];  // %.Nf of the largest double has 309 integer digits
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string result = WithSeparator(buf, locale.decimalSeparator);
  // A value such as -0.001 at two decimals prints "-0.00"; when nothing but sign, zeros, points
  // and commas is left, the sign is dropped.
  if (result[0] == '-' && result.find_first_not_of("-0.,") == std::string::npos) {
    result.erase(0, 1);  // no "-0.00"
  }
  return result;
}

}  // namespace

std::string FormatMoney(double amount, const Locale& locale) {
  return FormatFixed(amount, 2, locale);
}

std::string FormatQuantity(double quantity, const Locale& locale) {
  return FormatFixed(quantity, 3, locale);
}

std::string FormatZeroPadded(long long value, int digits) {
  char buf[32];
  // Pads with zeros to `digits` characters and never cuts: 42 with 4 digits gives "0042", and
  // 123456 stays whole.
  std::snprintf(buf, sizeof buf, "%0*lld", digits, value);
  return buf;
}

std::string FormatReceiptDate(OleDate date) {
  const DateTimeParts p = SplitOleDate(date);
  return TwoDigits(p.day) + "/" + TwoDigits(p.month) + "/" + TwoDigits(p.year) + " " +
         TwoDigits(p.hour) + ":" + TwoDigits(p.minute);
}

std::string FormatShortDateTime(OleDate date, const Locale& locale) {
  const DateTimeParts p = SplitOleDate(date);
  const char ts = locale.timeSeparator;
  return TwoDigits(p.day) + '.' + TwoDigits(p.month) + '.' + TwoDigits(p.year) + " " +
         TwoDigits(p.hour) + ts + TwoDigits(p.minute);
}

std::string FormatLongDateTime(OleDate date, const Locale& locale) {
  const DateTimeParts p = SplitOleDate(date);
  const char ts = locale.timeSeparator;
  return TwoDigits(p.day) + '.' + TwoDigits(p.month) + '.' + FormatZeroPadded(p.year, 4) + " " +
         TwoDigits(p.hour) + ts + TwoDigits(p.minute) + ts + TwoDigits(p.second);
}

std::vector<std::string> SplitLines(std::string_view input) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < input.size()) {
    if (input[i] == '\r' || input[i] == '\n') {
      lines.emplace_back(input.substr(start, i - start));
      // CR LF counts as a single break, so "a\r\nb" gives "a" and "b", while "a\n\nb" keeps an
      // empty middle line.
      i += (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // A text ending in a break leaves start at the end, so no empty last line is added.
  if (start < input.size()) lines.emplace_back(input.substr(start));
  return lines;
}

std::vector<std::string> CutIntoPieces(std::string_view input, int width) {
  std::vector<std::string> pieces;
  // A width of zero or less returns the whole text as a single piece.
  if (width <= 0) {
    pieces.emplace_back(input);
    return pieces;
  }
  const std::size_t w = static_cast<std::size_t>(width);
  // A length of 10 with width 4 gives 3 pieces (4, 4 and 2 characters); a length of 8 also gives
  // 3, the third starting at character 8.
  const std::size_t count = text::Length(input) / w + 1;
  pieces.reserve(count);
  for (std::size_t k = 0; k < count; ++k) pieces.push_back(text::Mid(input, k * w, w));
  return pieces;
}

}  // namespace feliks::fiscal
