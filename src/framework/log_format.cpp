/*
 * Turns a variant into the text the debug log shows for it. FormatLogValue picks the wording by
 * the value's kind, with floating values going through FormatGeneral, strings through QuoteText
 * and object references through FormatReference. Arrays go to FormatLogArray, which walks the
 * dimensions with AppendGroup from the last down to the first. AppendGroup calls FormatLogValue
 * again for each element, so nested arrays are written in place.
 */
#include "framework/log_format.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/locale_format.h"
#include "core/text.h"

namespace feliks::framework {
namespace {

// printf's %G with the locale's decimal separator and the exponent written without '+' and
// leading zeros (1E20, 1E-7), as general number format reads.
std::string FormatGeneral(double value, int precision, const Locale& locale) {
  char buffer[64];
  // With precision 15, 1e20 prints as "1E+20" and 1e-7 as "1E-07"; the block below strips these
  // exponents to "20" and "-7".
  std::snprintf(buffer, sizeof buffer, "%.*G", precision, value);
  std::string text(buffer);
  if (auto e = text.find('E'); e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    std::string exponent = text.substr(e + 1);
    const bool negative = !exponent.empty() && exponent[0] == '-';
    // This finds the first digit that is not a zero; npos means the exponent was all zeros, which
    // is written as "0".
    std::size_t digits = exponent.find_first_not_of("+-0");
    text = mantissa + "E" + (negative ? "-" : "") +
           (digits == std::string::npos ? "0" : exponent.substr(digits));
  }
  for (char& c : text) {
    if (c == '.') c = locale.decimalSeparator;
  }
  return text;
}

std::string QuoteText(const std::string& value) {
  std::string text = "'";
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Only a CR LF pair becomes \n; a lone CR or a lone LF is kept as it is.
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
      text += "\\n";
      ++i;
    } else {
      text += value[i];
    }
  }
  return text + "'";
}

std::string FormatReference(const Variant& value) {
  char buffer[16];
  const auto address = reinterpret_cast<std::uintptr_t>(value.AsDispatch().get());
  std::snprintf(buffer, sizeof buffer, "$%08" PRIX32, static_cast<std::uint32_t>(address));
  return buffer;
}

// group(k) over dimension `dim` (0-based: dim 0 is the first, fastest index); `indices` holds
// the indices of the outer dimensions already chosen.
void AppendGroup(const VariantArray& array, std::size_t dim, std::vector<std::int32_t>& indices,
                 std::string& out, const Locale& locale) {
  const ArrayBound& bound = array.Bound(dim);
  out += '(';
  // indices[dim] is set before recursing, so each inner call sees the outer indices fixed. "; "
  // goes only between innermost elements, so sibling groups follow each other with no separator,
  // as in ('a'; 'b')('c'; 'd').
  for (std::int32_t i = bound.lower; i <= bound.upper(); ++i) {
    indices[dim] = i;
    if (dim == 0) {
      out += FormatLogValue(array.At(indices), locale);
      if (i != bound.upper()) out += "; ";
    } else {
      AppendGroup(array, dim - 1, indices, out, locale);
    }
  }
  out += ')';
}

}  // namespace

std::string FormatLogValue(const Variant& value, const Locale& locale) {
  switch (value.Kind()) {
    case VarKind::Array:
      return FormatLogArray(value, locale);
    case VarKind::Empty:
      return "EMPTY";
    case VarKind::Null:
      return "NULL";
    case VarKind::Int16:
      return std::to_string(value.AsInt16());
    case VarKind::Int32:
      return std::to_string(value.AsInt32());
    case VarKind::Single:
      return FormatGeneral(value.AsSingle(), 7, locale);
    case VarKind::Double:
      return FormatGeneral(value.AsDouble(), 15, locale);
    case VarKind::Currency:
      return FormatCurrency(value.AsCurrency(), locale.decimalSeparator);
    case VarKind::Date:
      return value.ToString(locale);
    case VarKind::String:
      return QuoteText(value.AsString());
    case VarKind::Dispatch:
      return FormatReference(value);
    case VarKind::Bool:
      return value.AsBool() ? "True" : "False";
    case VarKind::Byte:
      // The byte becomes a one-character text, which text::Cp1251ToUtf8 converts.
      return text::Cp1251ToUtf8(std::string(1, static_cast<char>(value.AsByte())));
  }
  // Any kind not listed above yields an empty text.
  return {};
}

std::string FormatLogArray(const Variant& value, const Locale& locale) {
  // A non-array goes back to FormatLogValue, which calls here only for arrays, so the two never
  // loop.
  if (!value.IsArray()) return FormatLogValue(value, locale);
  const VariantArray& array = value.AsArray();
  if (array.Dims() == 0) return "[]";
  std::vector<std::int32_t> indices(array.Dims(), 0);
  std::string out = "[";
  AppendGroup(array, array.Dims() - 1, indices, out, locale);
  return out + "]";
}

}  // namespace feliks::framework
