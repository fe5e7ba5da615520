/*
 * Converts template field values to a field type and turns them into text. ConvertFieldValue
 * coerces a Variant: text, numbers that accept either decimal mark, dates, or hex pairs for binary
 * fields. FormatFieldValue first takes the value's plain text. For number and date fields with a
 * format, it then parses "name=value;..." items, named in Latin or Cyrillic, into a FieldFormat
 * and reshapes that text. Numbers go through FormatFixed, which rounds the shortest decimal form
 * half away from zero. Dates go through the date-pattern writer. An exception thrown while
 * formatting leaves the text built so far.
 */
#include "templates/field_value.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "core/text.h"
#include "templates/date_format.h"

namespace feliks::templates {

namespace {

// Wider or finer numbers than this are no layout for a receipt; asking for them counts as a
// number that cannot be formatted, so the value's default text is shown instead.
constexpr int kMaxNumberWidth = 1024;
constexpr int kMaxFractionDigits = 64;

int HexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Drops spaces, then reads digits in pairs. A trailing odd digit is ignored, and a pair with a
// non-hex character gives code point 0. Each pair becomes one code point written as UTF-8, so "41
// 42" gives "AB", while "C3" gives U+00C3 in two bytes.
std::string DecodeHexPairs(std::string_view hex) {
  std::u32string digits;
  for (std::size_t pos = 0; pos < hex.size();) {
    char32_t c = text::DecodeOne(hex, pos);
    if (c != U' ') digits.push_back(c);
  }
  std::string out;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    const int hi = HexDigit(digits[i]);
    const int lo = HexDigit(digits[i + 1]);
    text::AppendUtf8(out, hi < 0 || lo < 0 ? 0 : static_cast<char32_t>(hi * 16 + lo));
  }
  return out;
}

double ReadNumberText(std::string text, const Locale& locale) {
  for (char& c : text) {
    // Under a '.' locale a comma also counts as the decimal mark. Otherwise a '.' is turned into
    // the locale's mark: "12.5" becomes "12,5" under ','.
    if (locale.decimalSeparator == '.') {
      if (c == ',') c = '.';
    } else if (c == '.') {
      c = locale.decimalSeparator;
    }
  }
  try {
    return Variant(std::move(text)).ToDouble(locale);
  } catch (const std::exception&) {
    // Text that cannot be read counts as 0 instead of raising an error.
    return 0;
  }
}

std::string ReplaceAll(std::string_view source, char what, std::string_view with) {
  std::string out;
  for (char c : source) {
    if (c == what) {
      out += with;
    } else {
      out += c;
    }
  }
  return out;
}

// Format items as (name, value) in written order; items without "=" are left out.
std::vector<std::pair<std::string, std::string>> SplitFormatItems(std::string_view format) {
  std::vector<std::pair<std::string, std::string>> items;
  while (!format.empty()) {
    const auto semicolon = format.find(';');
    const std::string_view item = format.substr(0, semicolon);
    const auto eq = item.find('=');
    if (eq != std::string_view::npos)
      items.emplace_back(text::Trim(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    if (semicolon == std::string_view::npos) break;
    format.remove_prefix(semicolon + 1);
  }
  return items;
}

std::string FormatNumber(double value, const FieldFormat& f, const std::string& defaultText,
                         const Locale& locale) {
  // In both fields, -1 means not set. Without either field, the caller's default text is kept and
  // only the separator and zero steps below apply.
  const bool widthSet = f.totalWidth >= 0;
  const bool digitsSet = f.fractionDigits >= 0;
  std::string out = defaultText;
  if (widthSet || digitsSet) {
    // A width or digit count that is too large returns the default text, skipping the separator
    // and zero steps as well.
    if (f.totalWidth > kMaxNumberWidth || f.fractionDigits > kMaxFractionDigits) return out;
    out = FormatFixed(value, widthSet ? f.totalWidth : 0, digitsSet ? f.fractionDigits : 0);
    // FormatFixed always writes '.'. Here it becomes the locale's mark, which the NDS step then
    // looks for.
    out = ReplaceAll(out, '.', std::string(1, locale.decimalSeparator));
  }
  if (!f.decimalSeparator.empty())
    out = ReplaceAll(out, locale.decimalSeparator, f.decimalSeparator);
  // Turns FormatFixed's left padding into zeros: 3.5 with ND=8 and NFD=2 is "    3.50", which
  // becomes "00003.50".
  if (f.leadingZeros) out = ReplaceAll(out, ' ', "0");
  return out;
}

// Rounds a plain decimal magnitude ("2.675") to `digits` decimals, half away from zero.
std::string RoundDecimal(std::string_view plain, int digits) {
  const auto dot = plain.find('.');
  std::string whole(plain.substr(0, dot));
  std::string fraction(dot == std::string_view::npos ? "" : plain.substr(dot + 1));
  const bool roundUp = static_cast<int>(fraction.size()) > digits && fraction[digits] >= '5';
  fraction.resize(static_cast<std::size_t>(digits), '0');
  std::string all = whole + fraction;
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    for (; i >= 0 && all[i] == '9'; --i) all[i] = '0';
    if (i >= 0) {
      ++all[i];
    } else {
      all.insert(all.begin(), '1');
    }
  }
  const std::size_t wholeDigits = all.size() - static_cast<std::size_t>(digits);
  if (digits == 0) return all;
  return all.substr(0, wholeDigits) + "." + all.substr(wholeDigits);
}

}  // namespace

// Trims the text and allows one leading '+'. Anything from_chars does not take in full, including
// out-of-range numbers and trailing text, gives nullopt: " +12 " is 12, "12px" is nullopt.
std::optional<int> ParseWholeNumber(std::string_view textIn) {
  const std::string t = text::Trim(textIn);
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string FormatFixed(double value, int width, int fractionDigits) {
  std::string out;
  if (!std::isfinite(value)) {
    out = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  } else {
    // The shortest decimal form that reads back as the same double: what the cashier keyed.
    char buffer[400];
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    std::string digits = RoundDecimal(std::string_view(buffer, ptr - buffer), fractionDigits);
    const bool allZero = digits.find_first_not_of("0.") == std::string::npos;
    // A negative value that rounds to all zeros loses its sign: -0.004 to 2 decimals gives "0.00".
    out = (value < 0 && !allZero ? "-" : "") + digits;
  }
  // Pads with spaces up to `width` and never cuts longer text.
  if (static_cast<int>(out.size()) < width)
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

FieldFormat ParseFieldFormat(std::string_view format) {
  const auto items = SplitFormatItems(format);
  const auto find = [&items](std::string_view name) -> const std::string* {
    for (const auto& [itemName, value] : items)
      if (text::EqualsNoCase(itemName, name)) return &value;
    return nullptr;
  };
  const auto number = [&find](std::string_view name) {
    const std::string* value = find(name);
    // A missing item or one that is not a whole number gives -1, the same as not set. So does a
    // negative number, for the callers that test for >= 0.
    return value ? ParseWholeNumber(*value).value_or(-1) : -1;
  };
  const auto textValue = [&find](std::string_view name) {
    const std::string* value = find(name);
    return value ? *value : std::string();
  };
  FieldFormat f;
  f.totalWidth = number("ND");
  // The Cyrillic name is consulted only when the Latin one gave -1.
  if (f.totalWidth == -1) f.totalWidth = number("ЧЦ");
  f.fractionDigits = number("NFD");
  if (f.fractionDigits == -1) f.fractionDigits = number("ЧДЦ");
  f.decimalSeparator = textValue("NDS");
  if (f.decimalSeparator.empty()) f.decimalSeparator = textValue("ЧРД");
  // Only the presence of the name counts, so "NLZ=0" still turns leading zeros on.
  f.leadingZeros = find("NLZ") != nullptr || find("ЧВН") != nullptr;
  f.datePattern = textValue("DF");
  if (f.datePattern.empty()) f.datePattern = textValue("ДФ");
  return f;
}

Variant ConvertFieldValue(const Variant& value, int type, const Locale& locale) {
  switch (type) {
    case kFieldText:
    case kFieldText3:
      // Null becomes empty text.
      return Variant(value.IsNull() ? std::string() : value.ToString(locale));
    case kFieldNumber:
      // Number text goes through ReadNumberText, so either mark is accepted and unreadable text
      // becomes 0.
      if (value.IsString()) return Variant(ReadNumberText(value.AsString(), locale));
      return Variant(value.ToDouble(locale));
    case kFieldDateTime:
      // A date given as text stays text here.
      if (value.IsString()) return value;
      return Variant(value.ToDate(locale));
    case kFieldBinary:
      return Variant(DecodeHexPairs(value.IsNull() ? std::string() : value.ToString(locale)));
    default:
      // An unknown type gives an empty Variant.
      return Variant();
  }
}

std::string FormatFieldValue(const Variant& value, int type, std::string_view format,
                             const Locale& locale) {
  std::string result;
  try {
    Variant shown = value;
    if (type == kFieldDateTime) {
      // Through the numeric value: a date written as text has none and shows nothing, and
      // neither does a day count outside the calendar (years 100 to 9999).
      const double days =
          value.Kind() == VarKind::Date ? value.AsDate().days : value.ToDouble(locale);
      // NaN or infinite day counts show nothing.
      if (!std::isfinite(days)) return result;
      shown = Variant(Variant(days).ToDate(locale));
    }
    result = shown.ToString(locale);
    // Formats apply only to number and date fields. Any other type, or an empty format, keeps the
    // plain text.
    if (format.empty() || (type != kFieldNumber && type != kFieldDateTime)) return result;
    const FieldFormat f = ParseFieldFormat(format);
    if (type == kFieldNumber) {
      // The plain text is passed on as the default, to be used when neither width nor decimals is
      // set.
      result = FormatNumber(shown.ToDouble(locale), f, result, locale);
    } else if (!f.datePattern.empty()) {
      // Cyrillic pattern letters are translated first. An empty pattern keeps the plain date text.
      result =
          FormatDatePattern(TranslateCyrillicDatePattern(f.datePattern), shown.AsDate(), locale);
    }
  } catch (const std::exception&) {
    // Formatting is best effort: the text produced so far stands.
  }
  return result;
}

}  // namespace feliks::templates
