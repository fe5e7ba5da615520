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
  // "52,90": a decimal comma, where the driver's texts take a dot.
  if (value.IsString() && value.AsString().find(',') != std::string::npos) {
    std::string dotted = value.AsString();
    for (char& c : dotted) {
      if (c == ',') c = '.';
    }
    try {
      Variant(dotted).ToDouble(locale);
      detail += " (use a dot for the decimals: " + Quoted(dotted) + ")";
    } catch (const VariantError&) {
      // not a number with a dot either
    }
  }
  return detail;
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
