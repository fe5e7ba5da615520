// Numbers and dates as texts in the regional formats of a Locale: what Variant reads from a
// string and writes to one.
#include "core/locale_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ole_date.h"
#include "core/text.h"
#include "core/variant.h"

namespace feliks {
namespace {

// Currency values count ten-thousandths: 1.5 is stored as 15000.
constexpr std::int64_t kCurrencyScale = 10000;

// A number written in a text: optional sign, digits, the locale's decimal separator, digits,
// optional exponent; blanks around it are allowed. Returns the text rewritten with '.' for
// std::from_chars, or nothing when the text is not such a number.
std::optional<std::string> NormalizeNumberText(std::string_view s, char decimalSeparator) {
  std::string trimmed = text::Trim(s);
  std::string out;
  std::size_t i = 0;
  // A leading '+' is dropped and a '-' kept, because std::from_chars accepts no plus sign.
  if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
    if (trimmed[i] == '-') out.push_back('-');
    ++i;
  }
  bool digits = false;
  bool separator = false;
  for (; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c >= '0' && c <= '9') {
      out.push_back(c);
      digits = true;
    } else if (c == decimalSeparator && !separator) {
      out.push_back('.');
      separator = true;
    } else {
      break;
    }
  }
  // A separator alone, as in ",", has no digits and is refused; "5," and ",5" are accepted.
  if (!digits) return std::nullopt;
  if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
    out.push_back('e');
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) out.push_back(trimmed[i++]);
    const std::size_t expStart = i;
    while (i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9')
      out.push_back(trimmed[i++]);
    // An 'e' with no exponent digits after it, as in "1e", is refused.
    if (i == expStart) return std::nullopt;
  }
  if (i != trimmed.size()) return std::nullopt;
  return out;
}

// Keeps the last two decimal digits: 7 gives "07", 2026 gives "26".
std::string TwoDigits(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Reads up to three unsigned numbers separated by any of `separators`.
std::optional<std::vector<int>> SplitNumbers(std::string_view s, std::string_view separators) {
  std::vector<int> out;
  int value = 0;
  bool digits = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      // The cap keeps value * 10 well inside int, so long runs of digits are refused instead of
      // overflowing.
      if (value > 100000) return std::nullopt;
      value = value * 10 + (c - '0');
      digits = true;
    } else if (separators.find(c) != std::string_view::npos && digits) {
      out.push_back(value);
      value = 0;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  out.push_back(value);
  if (out.size() > 3) return std::nullopt;
  return out;
}

}  // namespace

void ThrowVariantOverflow(std::string_view target) {
  throw VariantError("Переполнение при преобразовании значения в тип " + std::string(target));
}

std::optional<double> ParseDouble(std::string_view s, const Locale& locale) {
  auto normalized = NormalizeNumberText(s, locale.decimalSeparator);
  if (!normalized) return std::nullopt;
  double value = 0;
  const char* first = normalized->data();
  const char* last = first + normalized->size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Out-of-range texts get an error code from from_chars and are refused, as is any result that is
  // not finite.
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Exact decimal reading for currency: no binary rounding on the way.
std::optional<Currency> ParseCurrency(std::string_view s, const Locale& locale) {
  auto normalized = NormalizeNumberText(s, locale.decimalSeparator);
  if (!normalized) return std::nullopt;
  // Exponent forms go through a double and the Variant conversion, so only plain decimal texts are
  // read exactly.
  if (normalized->find('e') != std::string::npos) {
    auto d = ParseDouble(s, locale);
    if (!d) return std::nullopt;
    return Variant(*d).ToCurrency(locale);
  }
  std::string_view n = *normalized;
  const bool negative = !n.empty() && n.front() == '-';
  if (negative) n.remove_prefix(1);
  const std::size_t dot = n.find('.');
  std::string_view whole = n.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : n.substr(dot + 1);
  std::int64_t scaled = 0;
  const auto push = [&scaled](int digit) {
    if (__builtin_mul_overflow(scaled, 10, &scaled) ||
        __builtin_add_overflow(scaled, digit, &scaled)) {
      ThrowVariantOverflow("Currency");
    }
  };
  // Digits are pushed with overflow checks: "12,5" splits into "12" and "5" and is pushed as
  // 1,2,5,0,0, which gives 125000.
  for (char c : whole) push(c - '0');
  for (std::size_t k = 0; k < 4; ++k) push(k < fraction.size() ? fraction[k] - '0' : 0);
  if (fraction.size() > 4) {
    // Round half to even on the digits past the fourth decimal.
    const char first = fraction[4];
    const bool restNonZero = fraction.find_first_not_of('0', 5) != std::string_view::npos;
    // Round half to even on the fourth decimal: 0.00005 stays 0.0000, 0.00015 becomes 0.0002, and
    // any nonzero digit after the fifth rounds up.
    if (first > '5' || (first == '5' && (restNonZero || (scaled % 2) == 1))) {
      if (__builtin_add_overflow(scaled, 1, &scaled)) ThrowVariantOverflow("Currency");
    }
  }
  return Currency{negative ? -scaled : scaled};
}

std::string FormatDouble(double value, int precision, char decimalSeparator) {
  char buffer[64];
  auto [ptr, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  // When to_chars fails the text is empty.
  std::string out(buffer, ec == std::errc() ? ptr : buffer);
  for (char& c : out) {
    // The general format may choose an exponent, which is written as 'E': 1.5e+20 becomes 1,5E+20
    // with a comma separator.
    if (c == '.') c = decimalSeparator;
    if (c == 'e') c = 'E';
  }
  return out;
}

std::string FormatCurrency(Currency c, char decimalSeparator) {
  const bool negative = c.scaled < 0;
  // Unsigned magnitude, so the most negative value formats too.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(c.scaled) : static_cast<std::uint64_t>(c.scaled);
  const std::uint64_t whole = magnitude / kCurrencyScale;
  const auto fraction = static_cast<unsigned>(magnitude % kCurrencyScale);
  std::string out = negative ? "-" : "";
  out += std::to_string(whole);
  if (fraction != 0) {
    // Adding 10000 and dropping the leading 1 pads the fraction to four digits. 1.005 is 10050,
    // its fraction 50 becomes "0050" and then "005", so the text is "1,005".
    std::string digits = std::to_string(fraction + 10000).substr(1);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += decimalSeparator;
    out += digits;
  }
  return out;
}

std::string FormatDate(OleDate d, const Locale& locale) {
  const DateTimeParts p = SplitOleDate(d);
  // A zero whole part is the epoch day, and the date is shown only when there is no time as well:
  // 0.5 prints as a time alone, 0 as the epoch date.
  const bool hasDate = std::trunc(d.days) != 0;
  const bool hasTime = p.hour != 0 || p.minute != 0 || p.second != 0;
  std::string out;
  if (hasDate || !hasTime) {
    const std::string dd = TwoDigits(p.day);
    const std::string mm = TwoDigits(p.month);
    const std::string yyyy = std::to_string(p.year);
    const char s = locale.dateSeparator;
    switch (locale.dateOrder) {
      case DateOrder::DayMonthYear:
        out = dd + s + mm + s + yyyy;
        break;
      case DateOrder::MonthDayYear:
        out = mm + s + dd + s + yyyy;
        break;
      case DateOrder::YearMonthDay:
        out = yyyy + s + mm + s + dd;
        break;
    }
  }
  if (hasTime) {
    if (!out.empty()) out += ' ';
    // The hour is not padded but minutes and seconds are, giving 9:05:00.
    out += std::to_string(p.hour) + locale.timeSeparator + TwoDigits(p.minute) +
           locale.timeSeparator + TwoDigits(p.second);
  }
  return out;
}

std::optional<OleDate> ParseDate(std::string_view s, const Locale& locale) {
  const std::string trimmed = text::Trim(s);
  std::string_view datePart = trimmed;
  std::string_view timePart;
  if (const auto space = trimmed.find(' '); space != std::string::npos) {
    datePart = std::string_view(trimmed).substr(0, space);
    timePart = text::Trim(std::string_view(trimmed).substr(space + 1));
    // The time part is re-taken as the tail of trimmed, with the length of the text after the
    // space once its leading blanks are removed: "31.12.2026   23:59" gives "23:59".
    timePart = std::string_view(trimmed).substr(trimmed.size() - timePart.size());
  } else if (trimmed.find(locale.timeSeparator) != std::string::npos) {
    datePart = {};
    timePart = trimmed;
  }
  DateTimeParts parts;
  if (!datePart.empty()) {
    // Besides the locale's own separator, '.', '/' and '-' are accepted, so "31/12/2026" reads
    // under Russian formats too.
    const std::string separators{locale.dateSeparator, '.', '/', '-'};
    auto numbers = SplitNumbers(datePart, separators);
    if (!numbers || numbers->size() != 3) return std::nullopt;
    int d = 0, m = 0, y = 0;
    const auto& n = *numbers;
    switch (locale.dateOrder) {
      case DateOrder::DayMonthYear:
        d = n[0], m = n[1], y = n[2];
        break;
      case DateOrder::MonthDayYear:
        m = n[0], d = n[1], y = n[2];
        break;
      case DateOrder::YearMonthDay:
        y = n[0], m = n[1], d = n[2];
        break;
    }
    if (y < 100) y += y < 30 ? 2000 : 1900;  // two-digit years: the automation window
    parts.year = y;
    parts.month = m;
    parts.day = d;
  }
  if (!timePart.empty()) {
    auto numbers = SplitNumbers(timePart, std::string{locale.timeSeparator, ':'});
    // Seconds are optional: "23:59" gives 23:59:00.
    if (!numbers || numbers->size() < 2) return std::nullopt;
    parts.hour = (*numbers)[0];
    parts.minute = (*numbers)[1];
    parts.second = numbers->size() > 2 ? (*numbers)[2] : 0;
  }
  if (datePart.empty()) {
    // Time only: the day stays the epoch day, so the value is the bare fraction.
    if (parts.hour > 23 || parts.minute > 59 || parts.second > 59) return std::nullopt;
    // 12:00:00 gives 43200 / 86400 = 0.5.
    return OleDate{((parts.hour * 60.0 + parts.minute) * 60.0 + parts.second) / 86400.0};
  }
  return MakeOleDate(parts);
}

}  // namespace feliks
