#include "core/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/late_bound.h"
#include "core/ole_date.h"
#include "core/text.h"

namespace feliks {
namespace {

constexpr std::int64_t kCurrencyScale = 10000;

[[noreturn]] void ThrowConversion(const Variant& v, std::string_view target) {
  std::string message = "Не удалось преобразовать значение типа ";
  message += VarKindName(v.Kind());
  if (v.IsString()) {
    message += " (\"";
    message += text::Left(v.AsString(), 40);
    message += "\")";
  }
  message += " в тип ";
  message += target;
  throw VariantError(message);
}

[[noreturn]] void ThrowOverflow(std::string_view target) {
  throw VariantError("Переполнение при преобразовании значения в тип " + std::string(target));
}

// A number written in a text: optional sign, digits, the locale's decimal separator, digits,
// optional exponent; blanks around it are allowed. Returns the text rewritten with '.' for
// std::from_chars, or nothing when the text is not such a number.
std::optional<std::string> NormalizeNumberText(std::string_view s, char decimalSeparator) {
  std::string trimmed = text::Trim(s);
  std::string out;
  std::size_t i = 0;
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
  if (!digits) return std::nullopt;
  if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
    out.push_back('e');
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) out.push_back(trimmed[i++]);
    const std::size_t expStart = i;
    while (i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9')
      out.push_back(trimmed[i++]);
    if (i == expStart) return std::nullopt;
  }
  if (i != trimmed.size()) return std::nullopt;
  return out;
}

std::optional<double> ParseDouble(std::string_view s, const Locale& locale) {
  auto normalized = NormalizeNumberText(s, locale.decimalSeparator);
  if (!normalized) return std::nullopt;
  double value = 0;
  const char* first = normalized->data();
  const char* last = first + normalized->size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Exact decimal reading for currency: no binary rounding on the way.
std::optional<Currency> ParseCurrency(std::string_view s, const Locale& locale) {
  auto normalized = NormalizeNumberText(s, locale.decimalSeparator);
  if (!normalized) return std::nullopt;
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
      ThrowOverflow("Currency");
    }
  };
  for (char c : whole) push(c - '0');
  for (std::size_t k = 0; k < 4; ++k) push(k < fraction.size() ? fraction[k] - '0' : 0);
  if (fraction.size() > 4) {
    // Round half to even on the digits past the fourth decimal.
    const char first = fraction[4];
    const bool restNonZero = fraction.find_first_not_of('0', 5) != std::string_view::npos;
    if (first > '5' || (first == '5' && (restNonZero || (scaled % 2) == 1))) {
      if (__builtin_add_overflow(scaled, 1, &scaled)) ThrowOverflow("Currency");
    }
  }
  return Currency{negative ? -scaled : scaled};
}

std::string FormatDouble(double value, int precision, char decimalSeparator) {
  char buffer[64];
  auto [ptr, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  std::string out(buffer, ec == std::errc() ? ptr : buffer);
  for (char& c : out) {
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
    std::string digits = std::to_string(fraction + 10000).substr(1);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += decimalSeparator;
    out += digits;
  }
  return out;
}

std::string TwoDigits(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string FormatDate(OleDate d, const Locale& locale) {
  const DateTimeParts p = SplitOleDate(d);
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
    out += std::to_string(p.hour) + locale.timeSeparator + TwoDigits(p.minute) +
           locale.timeSeparator + TwoDigits(p.second);
  }
  return out;
}

// Reads up to three unsigned numbers separated by any of `separators`.
std::optional<std::vector<int>> SplitNumbers(std::string_view s, std::string_view separators) {
  std::vector<int> out;
  int value = 0;
  bool digits = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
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

std::optional<OleDate> ParseDate(std::string_view s, const Locale& locale) {
  const std::string trimmed = text::Trim(s);
  std::string_view datePart = trimmed;
  std::string_view timePart;
  if (const auto space = trimmed.find(' '); space != std::string::npos) {
    datePart = std::string_view(trimmed).substr(0, space);
    timePart = text::Trim(std::string_view(trimmed).substr(space + 1));
    timePart = std::string_view(trimmed).substr(trimmed.size() - timePart.size());
  } else if (trimmed.find(locale.timeSeparator) != std::string::npos) {
    datePart = {};
    timePart = trimmed;
  }
  DateTimeParts parts;
  if (!datePart.empty()) {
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
    if (!numbers || numbers->size() < 2) return std::nullopt;
    parts.hour = (*numbers)[0];
    parts.minute = (*numbers)[1];
    parts.second = numbers->size() > 2 ? (*numbers)[2] : 0;
  }
  if (datePart.empty()) {
    // Time only: the day stays the epoch day, so the value is the bare fraction.
    if (parts.hour > 23 || parts.minute > 59 || parts.second > 59) return std::nullopt;
    return OleDate{((parts.hour * 60.0 + parts.minute) * 60.0 + parts.second) / 86400.0};
  }
  return MakeOleDate(parts);
}

std::int64_t RoundToInt64(double value, double low, double high, std::string_view target) {
  if (!std::isfinite(value)) ThrowOverflow(target);
  const double rounded = RoundHalfEven(value);
  if (rounded < low || rounded > high) ThrowOverflow(target);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::string_view VarKindName(VarKind kind) {
  switch (kind) {
    case VarKind::Empty:
      return "Empty";
    case VarKind::Null:
      return "Null";
    case VarKind::Int16:
      return "SmallInt";
    case VarKind::Int32:
      return "Integer";
    case VarKind::Single:
      return "Single";
    case VarKind::Double:
      return "Double";
    case VarKind::Currency:
      return "Currency";
    case VarKind::Date:
      return "Date";
    case VarKind::String:
      return "String";
    case VarKind::Dispatch:
      return "Dispatch";
    case VarKind::Bool:
      return "Boolean";
    case VarKind::Byte:
      return "Byte";
    case VarKind::Array:
      return "Array";
  }
  return "Unknown";
}

double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// ---- Variant: storage -------------------------------------------------------------------

Variant::Variant(std::shared_ptr<LateBoundObject> obj) : v_(std::move(obj)) {}
Variant::Variant(VariantArray array)
    : v_(ArrayBox{std::make_unique<VariantArray>(std::move(array))}) {}
Variant::~Variant() = default;

Variant::Variant(const Variant& other) : v_(std::monostate{}) {
  *this = other;
}

Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  if (const auto* box = std::get_if<ArrayBox>(&other.v_)) {
    v_ = ArrayBox{std::make_unique<VariantArray>(*box->array)};
  } else {
    std::visit(
        [this](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (!std::is_same_v<T, ArrayBox>) v_ = value;
        },
        other.v_);
  }
  return *this;
}

VarKind Variant::Kind() const {
  static constexpr VarKind kKinds[] = {
      VarKind::Empty,  VarKind::Null,     VarKind::Int16, VarKind::Int32,  VarKind::Single,
      VarKind::Double, VarKind::Currency, VarKind::Date,  VarKind::String, VarKind::Dispatch,
      VarKind::Bool,   VarKind::Byte,     VarKind::Array};
  return kKinds[v_.index()];
}

void Variant::ThrowKindMismatch(VarKind wanted) const {
  throw VariantError("Значение типа " + std::string(VarKindName(Kind())) +
                     " не является значением типа " + std::string(VarKindName(wanted)));
}

const std::shared_ptr<LateBoundObject>& Variant::AsDispatch() const {
  return Get<std::shared_ptr<LateBoundObject>>();
}

const VariantArray& Variant::AsArray() const {
  if (const auto* box = std::get_if<ArrayBox>(&v_)) return *box->array;
  ThrowKindMismatch(VarKind::Array);
}

VariantArray& Variant::AsArray() {
  if (auto* box = std::get_if<ArrayBox>(&v_)) return *box->array;
  ThrowKindMismatch(VarKind::Array);
}

bool Variant::IsOrdinal() const {
  switch (Kind()) {
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Byte:
    case VarKind::Bool:
      return true;
    default:
      return false;
  }
}

bool Variant::IsNumeric() const {
  switch (Kind()) {
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
      return true;
    default:
      return IsOrdinal();
  }
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.v_.index() != b.v_.index()) return false;
  return std::visit(
      [&b](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        const auto& right = std::get<T>(b.v_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_same_v<T, Variant::ArrayBox>) {
          return *left.array == *right.array;
        } else {
          return left == right;
        }
      },
      a.v_);
}

// ---- Variant: conversions ---------------------------------------------------------------

double Variant::ToDouble(const Locale& locale) const {
  switch (Kind()) {
    case VarKind::Empty:
      return 0;
    case VarKind::Int16:
      return AsInt16();
    case VarKind::Int32:
      return AsInt32();
    case VarKind::Single:
      return AsSingle();
    case VarKind::Double:
      return AsDouble();
    case VarKind::Currency:
      return static_cast<double>(AsCurrency().scaled) / kCurrencyScale;
    case VarKind::Date:
      return AsDate().days;
    case VarKind::Bool:
      return AsBool() ? -1 : 0;
    case VarKind::Byte:
      return AsByte();
    case VarKind::String:
      if (auto d = ParseDouble(AsString(), locale)) return *d;
      break;
    default:
      break;
  }
  ThrowConversion(*this, "Double");
}

std::int64_t Variant::ToInt64(const Locale& locale) const {
  switch (Kind()) {
    case VarKind::Int16:
      return AsInt16();
    case VarKind::Int32:
      return AsInt32();
    case VarKind::Byte:
      return AsByte();
    case VarKind::Bool:
      return AsBool() ? -1 : 0;
    case VarKind::Currency: {
      // Half to even on the four decimals.
      const std::int64_t s = AsCurrency().scaled;
      std::int64_t q = s / kCurrencyScale;
      const std::int64_t r = s % kCurrencyScale;
      if (r > 5000 || (r == 5000 && q % 2 != 0)) ++q;
      if (r < -5000 || (r == -5000 && q % 2 != 0)) --q;
      return q;
    }
    default:
      return RoundToInt64(ToDouble(locale), -9.2233720368547e18, 9.2233720368547e18, "Int64");
  }
}

std::int32_t Variant::ToInt(const Locale& locale) const {
  const std::int64_t value = ToInt64(locale);
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    ThrowOverflow("Integer");
  }
  return static_cast<std::int32_t>(value);
}

Currency Variant::ToCurrency(const Locale& locale) const {
  switch (Kind()) {
    case VarKind::Currency:
      return AsCurrency();
    case VarKind::String:
      if (auto c = ParseCurrency(AsString(), locale)) return *c;
      ThrowConversion(*this, "Currency");
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Byte:
    case VarKind::Bool:
      return Currency{ToInt64(locale) * kCurrencyScale};
    default: {
      const double scaled = ToDouble(locale) * kCurrencyScale;
      return Currency{RoundToInt64(scaled, -9.2233720368547e18, 9.2233720368547e18, "Currency")};
    }
  }
}

OleDate Variant::ToDate(const Locale& locale) const {
  switch (Kind()) {
    case VarKind::Date:
      return AsDate();
    case VarKind::String:
      if (auto d = ParseDate(AsString(), locale)) return *d;
      ThrowConversion(*this, "Date");
    default: {
      const double days = ToDouble(locale);
      // The automation date range: years 100 to 9999.
      if (days < -657434.0 || days >= 2958466.0) ThrowOverflow("Date");
      return OleDate{days};
    }
  }
}

bool Variant::ToBool(const Locale& locale) const {
  switch (Kind()) {
    case VarKind::Bool:
      return AsBool();
    case VarKind::String: {
      const std::string t = text::Trim(AsString());
      if (text::EqualsNoCase(t, "True")) return true;
      if (text::EqualsNoCase(t, "False")) return false;
      ThrowConversion(*this, "Boolean");
    }
    case VarKind::Empty:
      return false;
    case VarKind::Currency:
      return AsCurrency().scaled != 0;
    default:
      if (IsNumeric() || Kind() == VarKind::Date) return ToDouble(locale) != 0;
      ThrowConversion(*this, "Boolean");
  }
}

std::string Variant::ToString(const Locale& locale) const {
  switch (Kind()) {
    case VarKind::Empty:
      return {};
    case VarKind::String:
      return AsString();
    case VarKind::Int16:
      return std::to_string(AsInt16());
    case VarKind::Int32:
      return std::to_string(AsInt32());
    case VarKind::Byte:
      return std::to_string(AsByte());
    case VarKind::Bool:
      return AsBool() ? "True" : "False";
    case VarKind::Single:
      return FormatDouble(AsSingle(), 7, locale.decimalSeparator);
    case VarKind::Double:
      return FormatDouble(AsDouble(), 15, locale.decimalSeparator);
    case VarKind::Currency:
      return FormatCurrency(AsCurrency(), locale.decimalSeparator);
    case VarKind::Date:
      return FormatDate(AsDate(), locale);
    default:
      ThrowConversion(*this, "String");
  }
}

Variant Variant::ConvertTo(VarKind kind, const Locale& locale) const {
  if (kind == Kind()) return *this;
  switch (kind) {
    case VarKind::Int16: {
      const std::int64_t v = ToInt64(locale);
      if (v < -32768 || v > 32767) ThrowOverflow("SmallInt");
      return Variant(static_cast<std::int16_t>(v));
    }
    case VarKind::Int32:
      return Variant(ToInt(locale));
    case VarKind::Byte: {
      const std::int64_t v = ToInt64(locale);
      if (v < 0 || v > 255) ThrowOverflow("Byte");
      return Variant(static_cast<std::uint8_t>(v));
    }
    case VarKind::Single:
      return Variant(static_cast<float>(ToDouble(locale)));
    case VarKind::Double:
      return Variant(ToDouble(locale));
    case VarKind::Currency:
      return Variant(ToCurrency(locale));
    case VarKind::Date:
      return Variant(ToDate(locale));
    case VarKind::String:
      return Variant(ToString(locale));
    case VarKind::Bool:
      return Variant(ToBool(locale));
    case VarKind::Empty:
    case VarKind::Null:
    case VarKind::Dispatch:
    case VarKind::Array:
      break;
  }
  ThrowConversion(*this, VarKindName(kind));
}

// ---- VariantArray -----------------------------------------------------------------------

VariantArray::VariantArray(std::vector<ArrayBound> bounds) : bounds_(std::move(bounds)) {
  std::size_t total = bounds_.empty() ? 0 : 1;
  for (const auto& b : bounds_) {
    if (b.count < 0) throw VariantError("Отрицательный размер измерения массива");
    // A host may give any lower bound; one whose last index is not a 32-bit index, or is the
    // largest one, cannot be walked.
    const std::int64_t upper = static_cast<std::int64_t>(b.lower) + b.count - 1;
    if (upper < std::numeric_limits<std::int32_t>::min() ||
        upper >= std::numeric_limits<std::int32_t>::max()) {
      throw VariantError("Границы измерения массива вне допустимого диапазона");
    }
    total *= static_cast<std::size_t>(b.count);
  }
  elements_.resize(total);
}

VariantArray VariantArray::FromList(std::vector<Variant> values) {
  VariantArray array;
  array.bounds_ = {ArrayBound{0, static_cast<std::int32_t>(values.size())}};
  array.elements_ = std::move(values);
  return array;
}

VariantArray VariantArray::Make2D(std::int32_t dim1, std::int32_t dim2) {
  return VariantArray({ArrayBound{0, dim1}, ArrayBound{0, dim2}});
}

const ArrayBound& VariantArray::Bound(std::size_t d) const {
  if (d >= bounds_.size()) {
    throw VariantError("Массив не имеет измерения " + std::to_string(d + 1));
  }
  return bounds_[d];
}

bool VariantArray::Contains(std::span<const std::int32_t> indices) const {
  if (indices.size() != bounds_.size() || bounds_.empty()) return false;
  for (std::size_t d = 0; d < indices.size(); ++d) {
    if (indices[d] < bounds_[d].lower || indices[d] > bounds_[d].upper()) return false;
  }
  return true;
}

std::size_t VariantArray::Offset(std::span<const std::int32_t> indices) const {
  if (!Contains(indices)) throw VariantError("Индекс массива вне допустимого диапазона");
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (std::size_t d = 0; d < indices.size(); ++d) {
    offset += static_cast<std::size_t>(indices[d] - bounds_[d].lower) * stride;
    stride *= static_cast<std::size_t>(bounds_[d].count);
  }
  return offset;
}

const Variant& VariantArray::At(std::span<const std::int32_t> indices) const {
  return elements_[Offset(indices)];
}
Variant& VariantArray::At(std::span<const std::int32_t> indices) {
  return elements_[Offset(indices)];
}
const Variant& VariantArray::At(std::int32_t i, std::int32_t j) const {
  const std::int32_t idx[] = {i, j};
  return At(idx);
}
Variant& VariantArray::At(std::int32_t i, std::int32_t j) {
  const std::int32_t idx[] = {i, j};
  return At(idx);
}

bool operator==(const VariantArray& a, const VariantArray& b) {
  return a.bounds_ == b.bounds_ && a.elements_ == b.elements_;
}

}  // namespace feliks
