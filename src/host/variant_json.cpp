/*
 * Converts between the host's Variant values and JSON in both directions, and parses JSON text.
 * Variant-to-JSON writes ints, finite doubles, strings, booleans and null as plain JSON. Every
 * other kind becomes a one-key object tagged by its kind, such as {"currency":"12.34"} or
 * {"date":...}, so that the reverse path can rebuild the same kind. JSON-to-Variant walks the tree
 * recursively with a depth count and a "$"-rooted path such as "$.table[2][0]". Every refusal
 * throws VariantJsonError with that path, so the caller learns where the input went wrong.
 */
#include "host/variant_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "core/ole_date.h"

namespace feliks::host {
namespace {

using json = nlohmann::json;

// Deeper than any host table or template; keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

// OLE dates that the calendar split covers (years 100..9999).
constexpr double kMinCalendarDate = -657434.0;
// Both limits are exclusive in DateJson: only values strictly between them are tried as calendar
// text.
constexpr double kMaxCalendarDate = 2958466.0;

// The path goes first, so each message reads like "$[3].int16: expected an integer ...".
[[noreturn]] void Fail(const std::string& path, const std::string& message) {
  throw VariantJsonError(path + ": " + message);
}

// ---- Variant -> JSON --------------------------------------------------------------------

json SpecialFloat(double value) {
  // Any non-NaN value reaching here is infinite, so the sign alone picks between the two
  // spellings.
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

std::string CurrencyText(Currency c) {
  // Units are ten-thousandths; the magnitude is taken unsigned so the most negative amount can be
  // negated too.
  const bool negative = c.scaled < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(c.scaled) : static_cast<std::uint64_t>(c.scaled);
  std::string out = negative ? "-" : "";
  out += std::to_string(magnitude / 10000);
  const auto fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    // Adding 10000 and dropping the leading 1 zero-pads the fraction to four digits: scaled
    // -123400 gives magnitude 123400, whole part 12, fraction 3400, then "13400", then "3400",
    // then "34", giving "-12.34".
    std::string digits = std::to_string(fraction + 10000).substr(1);
    while (digits.back() == '0') digits.pop_back();
    out += "." + digits;
  }
  return out;
}

json DateJson(OleDate date) {
  if (!std::isfinite(date.days)) return SpecialFloat(date.days);
  // Dates outside the range, and those that fail the round-trip test below, stay as raw OLE day
  // numbers, which DateFrom accepts back unchanged.
  if (date.days > kMinCalendarDate && date.days < kMaxCalendarDate) {
    const DateTimeParts p = SplitOleDate(date);
    const auto back = MakeOleDate(p);
    // The calendar text only when it reads back to the very same double.
    if (back && back->days == date.days && std::signbit(back->days) == std::signbit(date.days)) {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day,
                    p.hour, p.minute, p.second);
      std::string text = buffer;
      // Milliseconds are appended only when non-zero, matching the optional ".mmm" that
      // DateFromText accepts.
      if (p.millisecond != 0) {
        std::snprintf(buffer, sizeof buffer, ".%03d", p.millisecond);
        text += buffer;
      }
      return text;
    }
  }
  return date.days;
}

// Recurses from the last dimension down to dimension 0, so the outermost JSON list is the last
// dimension. The shared `pos` walks the flat element store in order, with dimension 0 varying
// fastest.
json ArrayLevel(const VariantArray& array, std::size_t dim, std::size_t& pos) {
  json list = json::array();
  const auto count = array.Bound(dim).count;
  for (std::int32_t i = 0; i < count; ++i) {
    if (dim == 0) {
      list.push_back(VariantToJson(array.Elements()[pos++]));
    } else {
      list.push_back(ArrayLevel(array, dim - 1, pos));
    }
  }
  return list;
}

json ArrayJson(const VariantArray& array) {
  const auto& bounds = array.Bounds();
  const std::size_t dims = bounds.size();
  // A one-dimensional zero-based array becomes a plain list, which FromJsonAt reads back through
  // VariantArray::FromList.
  if (dims == 1 && bounds[0].lower == 0) {
    json list = json::array();
    for (const Variant& element : array.Elements()) list.push_back(VariantToJson(element));
    return list;
  }
  std::size_t pos = 0;
  json nested = dims == 0 ? json::array() : ArrayLevel(array, dims - 1, pos);
  // Requiring rows (bounds[1].count) to be non-zero mirrors TableFrom, which refuses an empty row
  // list; without it, a table written here could not be read back.
  if (dims == 2 && bounds[0].lower == 0 && bounds[1].lower == 0 && bounds[1].count > 0) {
    return {{"table", std::move(nested)}};
  }
  // All other shapes keep explicit [lower, count] pairs, so non-zero lower bounds and other
  // dimension counts survive the round trip.
  json bj = json::array();
  for (const ArrayBound& b : bounds) bj.push_back({b.lower, b.count});
  return {{"array", std::move(nested)}, {"bounds", std::move(bj)}};
}

// ---- JSON -> Variant --------------------------------------------------------------------

std::string Describe(const json& j) {
  // Replacing invalid UTF-8 keeps a bad string from throwing while the error message itself is
  // being built.
  std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
  // Longer values are cut to 57 characters plus "...", so each message stays at most 60 characters
  // of value.
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

std::optional<double> SpecialFloatFromText(const json& j) {
  if (!j.is_string()) return std::nullopt;
  const auto& s = j.get_ref<const std::string&>();
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

double FloatFrom(const json& j, const std::string& path) {
  // Accepts integers too, so {"double": 3} is 3.0.
  if (j.is_number()) return j.get<double>();
  if (auto special = SpecialFloatFromText(j)) return *special;
  Fail(path, "expected a number, \"NaN\", \"Infinity\" or \"-Infinity\", got " + Describe(j));
}

std::int64_t IntegerFrom(const json& j, std::int64_t low, std::int64_t high,
                         const std::string& path) {
  // The library parses non-negative integers as unsigned and negative ones as signed, so each
  // branch checks its own side of the range. Floats such as 3.0 match neither branch and are
  // refused.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)) {
    return static_cast<std::int64_t>(j.get<std::uint64_t>());
  }
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    const auto v = j.get<std::int64_t>();
    if (v >= low && v <= high) return v;
  }
  Fail(path, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high) +
                 ", got " + Describe(j));
}

// Exact decimal: optional '-', digits, optional '.' and up to four decimals.
Currency CurrencyFromText(std::string_view s, const std::string& path) {
  // Fail never returns, so the lambda's Currency return type only lets the callers write `return
  // bad();`.
  const auto bad = [&]() -> Currency {
    Fail(path, "expected an amount like \"12.34\" (at most four decimals), got \"" +
                   std::string(s) + "\"");
  };
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  std::uint64_t scaled = 0;
  int wholeDigits = 0;
  int decimals = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    // A point is taken only once and only after at least one whole digit, so ".5" and "1.2.3" are
    // refused.
    if (c == '.' && decimals < 0 && wholeDigits > 0) {
      decimals = 0;
      continue;
    }
    // A fifth decimal is refused instead of rounded.
    if (c < '0' || c > '9' || decimals == 4) return bad();
    // The guard keeps scaled * 10 + 9 within 64 bits before the next digit is added.
    if (scaled > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return bad();
    scaled = scaled * 10 + static_cast<unsigned>(c - '0');
    if (decimals >= 0) {
      ++decimals;
    } else {
      ++wholeDigits;
    }
  }
  // Refuses "", "-" and a trailing point such as "12.".
  if (wholeDigits == 0 || decimals == 0) return bad();
  // Pads to four decimals: "12.3" has scaled 123 after one decimal, then three multiplications
  // give 123000.
  for (int k = std::max(decimals, 0); k < 4; ++k) {
    if (scaled > std::numeric_limits<std::uint64_t>::max() / 10) return bad();
    scaled *= 10;
  }
  // The negative side gets one more unit, so the most negative 64-bit amount is reachable; 0 -
  // scaled then wraps to exactly that value.
  const std::uint64_t limit =
      negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
               : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (scaled > limit) Fail(path, "amount out of the currency range: " + std::string(s));
  return Currency{negative ? static_cast<std::int64_t>(0 - scaled)
                           : static_cast<std::int64_t>(scaled)};
}

Currency CurrencyFrom(const json& j, const std::string& path) {
  if (j.is_string()) return CurrencyFromText(j.get_ref<const std::string&>(), path);
  if (j.is_number_integer()) {
    // The bound is the 64-bit maximum divided by 10000 and truncated, the whole-unit part of the
    // largest scaled amount.
    const auto units = IntegerFrom(j, -922337203685477, 922337203685477, path);
    return Currency::FromUnits(units);
  }
  if (j.is_number_float()) {
    // The shortest text that reads back as this double is what the writer typed.
    char buffer[64];
    const double d = j.get<double>();
    // Fixed notation with no precision gives the shortest text that round-trips. For 12.34 that is
    // "12.34", which parses exactly to 123400 with none of the binary error of 12.34 * 10000. NaN
    // gives text that CurrencyFromText refuses. Values needing more than 64 characters fail here,
    // and shorter oversize values fail in CurrencyFromText.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    if (ec != std::errc()) Fail(path, "amount out of the currency range");
    return CurrencyFromText(std::string_view(buffer, end - buffer), path);
  }
  Fail(path, "expected an amount as text, e.g. {\"currency\":\"12.34\"}, got " + Describe(j));
}

// Keeps reading past a bad character and only clears `ok`; the caller discards the value whenever
// `ok` is false.
int ReadDigits(std::string_view s, std::size_t pos, std::size_t n, bool& ok) {
  int v = 0;
  if (pos + n > s.size()) {
    ok = false;
    return 0;
  }
  for (std::size_t k = pos; k < pos + n; ++k) {
    if (s[k] < '0' || s[k] > '9') ok = false;
    v = v * 10 + (s[k] - '0');
  }
  return v;
}

OleDate DateFromText(std::string_view s, const std::string& path) {
  // YYYY-MM-DD, optionally followed by THH:MM[:SS[.mmm]] (a space may stand for the T).
  bool ok = s.size() >= 10 && s[4] == '-' && s[7] == '-';
  DateTimeParts p;
  p.year = ReadDigits(s, 0, 4, ok);
  p.month = ReadDigits(s, 5, 2, ok);
  p.day = ReadDigits(s, 8, 2, ok);
  if (ok && s.size() > 10) {
    ok = (s[10] == 'T' || s[10] == ' ') && s.size() >= 16 && s[13] == ':';
    p.hour = ReadDigits(s, 11, 2, ok);
    p.minute = ReadDigits(s, 14, 2, ok);
    if (ok && s.size() > 16) {
      ok = s.size() >= 19 && s[16] == ':';
      p.second = ReadDigits(s, 17, 2, ok);
      if (ok && s.size() > 19) {
        ok = s.size() == 23 && s[19] == '.';
        p.millisecond = ReadDigits(s, 20, 3, ok);
      }
    }
  }
  // MakeOleDate gives the final verdict on the calendar values themselves, such as month 13 or a
  // day past the month's end.
  const auto date = ok ? MakeOleDate(p) : std::nullopt;
  if (!date) {
    Fail(path, "expected a date \"YYYY-MM-DD[THH:MM[:SS[.mmm]]]\" (years 100..9999), got \"" +
                   std::string(s) + "\"");
  }
  return *date;
}

OleDate DateFrom(const json& j, const std::string& path) {
  if (j.is_string()) {
    // The special float spellings are checked first, so they become OLE day values instead of
    // being parsed as calendar text.
    if (auto special = SpecialFloatFromText(j)) return OleDate{*special};
    return DateFromText(j.get_ref<const std::string&>(), path);
  }
  if (j.is_number()) return OleDate{j.get<double>()};
  Fail(path, "expected a date as text or as OLE days, got " + Describe(j));
}

Variant FromJsonAt(const json& j, const std::string& path, int depth);

// All pairs are checked before the total size, so a malformed pair is reported at its own path.
std::vector<ArrayBound> BoundsFrom(const json& j, const std::string& path) {
  if (!j.is_array()) Fail(path, "expected a list of [lower, count] pairs");
  std::vector<ArrayBound> bounds;
  for (std::size_t d = 0; d < j.size(); ++d) {
    const std::string at = path + "[" + std::to_string(d) + "]";
    const json& pair = j[d];
    if (!pair.is_array() || pair.size() != 2) Fail(at, "expected [lower, count]");
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const auto lower = IntegerFrom(pair[0], kMin, kMax, at + "[0]");
    // With lower 1 and count INT32_MAX the last index would be INT32_MAX, which is refused. Lower
    // INT32_MIN with count 0 gives INT32_MIN - 1, which is refused too.
    const auto count = IntegerFrom(pair[1], 0, kMax, at + "[1]");
    // The last index must be a 32-bit index below the largest, as for every host array.
    if (lower + count - 1 >= kMax || lower + count - 1 < kMin)
      Fail(at, "upper bound beyond the integer range");
    bounds.push_back({static_cast<std::int32_t>(lower), static_cast<std::int32_t>(count)});
  }
  // The array is made before its elements are read: its size is refused first, so a few bytes
  // of JSON never ask for gigabytes.
  std::uint64_t elements = j.empty() ? 0 : 1;
  for (const ArrayBound& b : bounds) {
    elements *= static_cast<std::uint64_t>(b.count);
    if (elements > kMaxArrayElements) {
      Fail(path, "an array holds at most " + std::to_string(kMaxArrayElements) +
                     " elements (the bounds ask for more)");
    }
  }
  return bounds;
}

// Walks NESTED (outermost list = last dimension) and appends the elements in storage order.
void CollectLevel(const json& j, const std::vector<ArrayBound>& bounds, std::size_t dim,
                  const std::string& path, int depth, std::vector<Variant>& out) {
  const auto count = static_cast<std::size_t>(bounds[dim].count);
  // Each list's length must equal its dimension's count; ragged input is refused at the level
  // where it differs.
  if (!j.is_array() || j.size() != count) {
    Fail(path, "expected a list of " + std::to_string(count) + " entries for dimension " +
                   std::to_string(dim + 1) + ", got " + Describe(j));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::string at = path + "[" + std::to_string(i) + "]";
    if (dim == 0) {
      out.push_back(FromJsonAt(j[i], at, depth + 1));
    } else {
      CollectLevel(j[i], bounds, dim - 1, at, depth + 1, out);
    }
  }
}

// The caller has already checked that "array" exists, so at() cannot throw here.
Variant BoundedArrayFrom(const json& j, const std::string& path, int depth) {
  const json& nested = j.at("array");
  std::vector<ArrayBound> bounds;
  if (j.contains("bounds")) {
    bounds = BoundsFrom(j.at("bounds"), path + ".bounds");
  } else {
    if (!nested.is_array()) Fail(path + ".array", "expected a list");
    // Without "bounds" the array is one-dimensional and zero-based, sized by the list.
    bounds = {ArrayBound{0, static_cast<std::int32_t>(nested.size())}};
  }
  VariantArray array(bounds);
  // A zero-dimension array must hold no elements, so only [] is accepted.
  if (bounds.empty()) {
    if (!nested.is_array() || !nested.empty())
      Fail(path + ".array", "expected [] for no dimensions");
    return Variant(std::move(array));
  }
  std::vector<Variant> elements;
  CollectLevel(nested, bounds, bounds.size() - 1, path + ".array", depth, elements);
  array.Elements() = std::move(elements);
  return Variant(std::move(array));
}

Variant TableFrom(const json& rows, const std::string& path, int depth) {
  if (!rows.is_array() || rows.empty() || !rows[0].is_array()) {
    Fail(path, "expected a non-empty list of rows, each a list of cells");
  }
  // Row 0 sets the column count that every row must match; bounds are then {columns, rows}, so
  // dimension 0 (columns) varies fastest in storage.
  const std::size_t columns = rows[0].size();
  if (columns > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      rows.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    Fail(path, "table too large");
  }
  if (static_cast<std::uint64_t>(columns) * rows.size() > kMaxArrayElements) {
    Fail(path, "a table holds at most " + std::to_string(kMaxArrayElements) + " cells");
  }
  const std::vector<ArrayBound> bounds{{0, static_cast<std::int32_t>(columns)},
                                       {0, static_cast<std::int32_t>(rows.size())}};
  std::vector<Variant> elements;
  elements.reserve(columns * rows.size());
  // Rows are checked before any cell is converted, so a ragged table is reported before errors in
  // its cells.
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::string at = path + "[" + std::to_string(r) + "]";
    if (!rows[r].is_array() || rows[r].size() != columns) {
      Fail(at, "row " + std::to_string(r) + " must have " + std::to_string(columns) +
                   " cells like row 0, got " + Describe(rows[r]));
    }
  }
  CollectLevel(rows, bounds, 1, path, depth, elements);
  VariantArray array(bounds);
  array.Elements() = std::move(elements);
  return Variant(std::move(array));
}

Variant TaggedFrom(const json& j, const std::string& path, int depth) {
  // "array" alone, or "array" with "bounds", is the one tag allowed a second key; a lone "bounds"
  // falls through to the unknown-tag error.
  const bool bounded = j.contains("array") && j.size() == (j.contains("bounds") ? 2u : 1u);
  if (bounded) return BoundedArrayFrom(j, path, depth);
  if (j.size() != 1) {
    Fail(path, "a tagged value has one key (\"array\" may add \"bounds\"), got " + Describe(j));
  }
  const auto only = j.begin();
  const std::string tag = only.key();
  const json& v = only.value();
  const std::string at = path + "." + tag;
  if (tag == "empty") return Variant();
  if (tag == "int16") return Variant(static_cast<std::int16_t>(IntegerFrom(v, -32768, 32767, at)));
  if (tag == "byte") return Variant(static_cast<std::uint8_t>(IntegerFrom(v, 0, 255, at)));
  if (tag == "int32") {
    return Variant(
        static_cast<std::int32_t>(IntegerFrom(v, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max(), at)));
  }
  // The value is read as a double, then narrowed to float.
  if (tag == "single") return Variant(static_cast<float>(FloatFrom(v, at)));
  if (tag == "double") return Variant(FloatFrom(v, at));
  if (tag == "currency") return Variant(CurrencyFrom(v, at));
  if (tag == "date") return Variant(DateFrom(v, at));
  // Only this tag passes the depth on unchanged; CollectLevel adds a level for each list it
  // enters.
  if (tag == "table") return TableFrom(v, at, depth);
  if (tag == "object") Fail(path, "an object reference cannot be written in JSON");
  Fail(path, "unknown tag \"" + tag +
                 "\"; expected empty, int16, int32, byte, single, double, currency, date, table "
                 "or array");
}

Variant FromJsonAt(const json& j, const std::string& path, int depth) {
  // Each JSON array and each tagged array or table level raises the depth, so both count toward
  // the limit of 64.
  if (depth > kMaxDepth) Fail(path, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
  switch (j.type()) {
    case json::value_t::null:
      return Variant::Null();
    case json::value_t::boolean:
      return Variant(j.get<bool>());
    case json::value_t::string:
      return Variant(j.get<std::string>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      // An out-of-range integer leaves the switch through a break and reaches the Fail after it,
      // which suggests a double or currency spelling.
      if (j.is_number_unsigned() && j.get<std::uint64_t>() > 2147483647u) break;
      if (j.is_number_integer() && !j.is_number_unsigned()) {
        const auto v = j.get<std::int64_t>();
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
          break;
        }
      }
      return Variant(static_cast<std::int32_t>(j.get<std::int64_t>()));
    case json::value_t::number_float:
      return Variant(j.get<double>());
    case json::value_t::array: {
      std::vector<Variant> values;
      values.reserve(j.size());
      for (std::size_t i = 0; i < j.size(); ++i) {
        values.push_back(FromJsonAt(j[i], path + "[" + std::to_string(i) + "]", depth + 1));
      }
      // FromList builds the array's shape; only the element conversion is done here.
      return Variant(VariantArray::FromList(std::move(values)));
    }
    case json::value_t::object:
      return TaggedFrom(j, path, depth);
    default:
      Fail(path, "a binary JSON value has no Variant form");
  }
  Fail(path, "integer " + Describe(j) + " does not fit a 32-bit integer; write it as a double (" +
                 Describe(j) + ".0) or {\"currency\":\"" + Describe(j) + "\"}");
}

}  // namespace

// The kinds that come back as plain JSON are exactly those FromJsonAt turns plain JSON into:
// int32, finite double, string, bool and null. Empty, int16, byte, single, currency, date,
// non-finite doubles and objects are tagged so that their kind is kept.
nlohmann::json VariantToJson(const Variant& value) {
  switch (value.Kind()) {
    case VarKind::Empty:
      return {{"empty", true}};
    case VarKind::Null:
      return nullptr;
    case VarKind::Int16:
      return {{"int16", value.AsInt16()}};
    case VarKind::Int32:
      return value.AsInt32();
    case VarKind::Single: {
      const float f = value.AsSingle();
      // Non-finite singles use the text spellings, since JSON has no literal for NaN or infinity.
      return {{"single", std::isfinite(f) ? json(static_cast<double>(f)) : SpecialFloat(f)}};
    }
    case VarKind::Double: {
      const double d = value.AsDouble();
      if (!std::isfinite(d)) return {{"double", SpecialFloat(d)}};
      return d;
    }
    case VarKind::Currency:
      return {{"currency", CurrencyText(value.AsCurrency())}};
    case VarKind::Date:
      return {{"date", DateJson(value.AsDate())}};
    case VarKind::String:
      return value.AsString();
    case VarKind::Dispatch:
      return {{"object", true}};
    case VarKind::Bool:
      return value.AsBool();
    case VarKind::Byte:
      return {{"byte", value.AsByte()}};
    case VarKind::Array:
      return ArrayJson(value.AsArray());
  }
  // Reached only for a kind value outside the switch.
  return nullptr;
}

Variant VariantFromJson(const nlohmann::json& json) {
  return FromJsonAt(json, "$", 0);
}

// `what` names the source in the message, such as a file or option, ahead of the library's text.
nlohmann::json ParseJsonText(std::string_view text, std::string_view what) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // Parse errors and number overflows ("1e999"); e.what() starts with
    // "[json.exception.parse_error.101] ", the rest is the useful part.
    std::string message = e.what();
    if (const auto cut = message.find("] "); cut != std::string::npos) {
      message = message.substr(cut + 2);
    }
    throw VariantJsonError(std::string(what) + ": " + message);
  }
}

Variant ParseVariantJson(std::string_view text) {
  return VariantFromJson(ParseJsonText(text));
}

std::string VariantToJsonText(const Variant& value, int indent) {
  // Uses the same replace handler as Describe, so invalid UTF-8 in a string is replaced rather
  // than thrown.
  return VariantToJson(value).dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace feliks::host
