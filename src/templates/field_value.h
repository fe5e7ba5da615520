// Field values of template documents: conversion of a value by the field's type, and the
// format string language that lays out numbers and dates supplied by the caller's data.
//
// Format string: items "name=value" separated by ";", names in any letter case, the first item
// of a name wins, an item without "=" is ignored. Each setting has a Latin and a Cyrillic name:
//   ND  / ЧЦ   total width (number)            NFD / ЧДЦ  fraction digits (number)
//   NDS / ЧРД  decimal separator (number)      NLZ / ЧВН  leading zeros, on when present
//   DF  / ДФ   date pattern (date), Cyrillic letters д М к г ч Ч м с stand for d M q y h H n s
// Example: "ЧЦ=8;ЧДЦ=2;ЧРД=.;ЧВН=1" lays 12.5 out as "00012.50".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::templates {

// Field types (the Type attribute of a field).
inline constexpr int kFieldText = 0;
inline constexpr int kFieldNumber = 1;
inline constexpr int kFieldDateTime = 2;
inline constexpr int kFieldText3 = 3;   // a second text type, handled as kFieldText
inline constexpr int kFieldBinary = 6;  // hexadecimal digit pairs, one character per pair

// Converts a value by field type:
//   text types  -> the value's text (Null gives empty text);
//   number      -> a double; text is read in the locale's notation after "," and "." are both
//                  taken as the decimal separator, unreadable text gives 0; a non-text value
//                  that does not convert throws VariantError;
//   date-time   -> text stays as it is, anything else becomes a date (or throws VariantError);
//   binary      -> blanks removed, each pair of hex digits one character with that code
//                  (U+0000..U+00FF), a pair that is not hex gives code 0, an odd last digit is
//                  dropped;
//   other types -> Empty.
Variant ConvertFieldValue(const Variant& value, int type, const Locale& locale = SystemLocale());

// The settings read from a field's format string (-1 / empty / false when absent).
struct FieldFormat {
  int totalWidth = -1;
  int fractionDigits = -1;
  std::string decimalSeparator;
  bool leadingZeros = false;
  std::string datePattern;  // as written (Cyrillic letters not yet translated)
};
FieldFormat ParseFieldFormat(std::string_view format);

// Lays a data value out as text for a field of the given type and format. Formatting never
// fails: whatever cannot be formatted leaves the text produced so far (the value's default
// text, or empty text for a date written as text).
std::string FormatFieldValue(const Variant& value, int type, std::string_view format,
                             const Locale& locale = SystemLocale());

// A whole number written in decimal (blanks around it and a sign allowed); nothing when the
// text is not one or does not fit 32 bits.
std::optional<int> ParseWholeNumber(std::string_view text);

// A number in fixed notation with `fractionDigits` digits after a "." (rounded half away from
// zero on the number's shortest decimal form, so 2.675 gives 2.68 and 1.005 gives 1.01),
// right-aligned with blanks in at least `width` characters.
std::string FormatFixed(double value, int width, int fractionDigits);

}  // namespace feliks::templates
