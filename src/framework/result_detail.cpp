#include "framework/result_detail.h"

#include "core/text.h"
#include "framework/log_format.h"

namespace feliks::framework {
namespace {

constexpr std::size_t kQuotedLength = 40;

std::string Quoted(std::string_view value) {
  std::string shown = text::Left(value, kQuotedLength);
  const bool cut = shown.size() < value.size();
  std::string out = "\"";
  // Control characters are shown escaped: an ESC or BEL of the input must not reach the
  // terminal that prints the message.
  static const char kHex[] = "0123456789ABCDEF";
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') continue;
    if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + (cut ? "\"…" : "\"");
}

// Digits, one comma and digits, with an optional sign: a number written with a decimal comma.
bool IsCommaDecimal(std::string_view t) {
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  const std::size_t comma = t.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == t.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i != comma && (t[i] < '0' || t[i] > '9')) return false;
  }
  return true;
}

}  // namespace

std::string DetailValue(const Variant& value, const Locale& locale) {
  switch (value.Kind()) {
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Dispatch:
      return std::string(VarKindName(value.Kind()));
    case VarKind::String:
      return Quoted(value.AsString());
    case VarKind::Array:
      return "a " + std::to_string(value.AsArray().Dims()) + "-dimensional array";
    default:
      return std::string(VarKindName(value.Kind())) + " " + FormatLogValue(value, locale);
  }
}

std::string DetailNeeded(std::string_view needed, const Variant& value, const Locale& locale) {
  if (value.Kind() == VarKind::Empty) return "missing";
  // A number that did not become a number: it lies beyond what the value can hold.
  if (value.IsNumeric() && value.Kind() != VarKind::Bool &&
      (needed == "a number" || needed == "an integer")) {
    return std::string(needed) + " within range is needed, got " + DetailValue(value, locale);
  }
  std::string detail = std::string(needed) + " is needed, got " + DetailValue(value, locale);
  detail += DecimalCommaHint(value);
  return detail;
}

std::string DecimalCommaHint(const Variant& value) {
  // "52,90": a decimal comma, where the driver's texts take a dot.
  if (!value.IsString() || !IsCommaDecimal(text::Trim(value.AsString()))) return {};
  std::string dotted = text::Trim(value.AsString());
  dotted[dotted.find(',')] = '.';
  return " (use a dot for the decimals: " + Quoted(dotted) + ")";
}

std::string DetailNeededKind(std::string_view needed, VarKind kind) {
  return std::string(needed) + " is needed, got " + std::string(VarKindName(kind));
}

std::string DetailTooFew(std::int64_t needed, std::string_view what, std::int64_t given) {
  return "at least " + std::to_string(needed) + " " + std::string(what) + ", " +
         std::to_string(given) + " given";
}

std::string DetailElement(std::int32_t index, std::string_view name) {
  std::string place = "InData element " + std::to_string(index);
  if (!name.empty()) place += " (" + std::string(name) + ")";
  return place;
}

}  // namespace feliks::framework
