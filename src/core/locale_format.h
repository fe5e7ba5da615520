// Numbers, money and dates as texts in the regional formats of a Locale: what Variant reads
// from a string and writes to one, and what the debug log prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks {

// A number in the locale's format: optional sign, digits, the decimal separator, digits,
// optional exponent, blanks around it. Nothing when the text is not such a number or the value
// is not finite.
std::optional<double> ParseDouble(std::string_view s, const Locale& locale);
// The same read exactly into currency (four decimals, half to even beyond them). Throws
// VariantError when the value does not fit.
std::optional<Currency> ParseCurrency(std::string_view s, const Locale& locale);
// A date, a time or both in the locale's order and separators ('.', '/' and '-' are accepted
// between date parts, ':' between time parts); two-digit years follow the automation window.
std::optional<OleDate> ParseDate(std::string_view s, const Locale& locale);

// `precision` significant digits, shortest form, the locale's decimal separator ("1,5", "1E20").
std::string FormatDouble(double value, int precision, char decimalSeparator);
// Currency with as many decimals as it needs, none for a whole amount ("12,5", "-3").
std::string FormatCurrency(Currency value, char decimalSeparator);
// The locale's short date, then the time when there is one ("31.12.2026 9:05:00").
std::string FormatDate(OleDate value, const Locale& locale);

// Throws the VariantError of a value that does not fit `target` ("Currency", "Integer"...).
[[noreturn]] void ThrowVariantOverflow(std::string_view target);

}  // namespace feliks
