#include "core/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/late_bound.h"
#include "core/locale_format.h"
#include "core/ole_date.h"
#include "core/text.h"

namespace feliks {
namespace {

// Currency values store the amount times this factor, which gives four decimals; it must agree
// with Currency::FromUnits, which multiplies by the same 10000.
constexpr std::int64_t kCurrencyScale = 10000;

// Builds the message from the source kind name, then for a string up to its first 40 characters in
// quotes, then the target name, so a failed parse shows which text was refused.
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
  ThrowVariantOverflow(target);
}

// Shared by the Int64 and Currency paths: NaN and infinities are refused before rounding, and the
// bounds the callers pass lie just inside the int64 range, so the final cast stays defined.
std::int64_t RoundToInt64(double value, double low, double high, std::string_view target) {
  if (!std::isfinite(value)) ThrowOverflow(target);
  const double rounded = RoundHalfEven(value);
  if (rounded < low || rounded > high) ThrowOverflow(target);
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

// Int16 and Int32 are reported under the host's names SmallInt and Integer; the trailing Unknown
// covers a value outside the enumerators.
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

// Ties go to the even neighbour, negatives included: 2.5 gives 2 and 3.5 gives 4, while -2.5 has
// floor -3 and fmod -1, so it gives -2.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// ---- Variant: storage -------------------------------------------------------------------

Variant::Variant(std::shared_ptr<LateBoundObject> obj) : v_(std::move(obj)) {}
// The array sits behind a unique_ptr inside ArrayBox, so VariantArray may still be incomplete
// where Variant is declared; this is also why copying needs the hand-written operators below.
Variant::Variant(VariantArray array)
    : v_(ArrayBox{std::make_unique<VariantArray>(std::move(array))}) {}
Variant::~Variant() = default;

// Starts as Empty and reuses copy assignment, so the deep-copy logic lives in one place.
Variant::Variant(const Variant& other) : v_(std::monostate{}) {
  *this = other;
}

Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  // ArrayBox cannot be copied because it owns a unique_ptr, so the array is deep-copied into a new
  // box; the copy and the original never share elements.
  if (const auto* box = std::get_if<ArrayBox>(&other.v_)) {
    v_ = ArrayBox{std::make_unique<VariantArray>(*box->array)};
  } else {
    std::visit(
        [this](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          // The if constexpr keeps the ArrayBox alternative out of the generic copy, which would
          // not compile; that case is already handled above.
          if constexpr (!std::is_same_v<T, ArrayBox>) v_ = value;
        },
        other.v_);
  }
  return *this;
}

VarKind Variant::Kind() const {
  // The table order must match the alternative order of v_ exactly, because index() is the
  // subscript: index 10 is bool, so it maps to Bool, whose code is 11.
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
  // ThrowKindMismatch never returns, so no return statement follows it.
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

// Date and String are not numeric; the integer kinds are left to IsOrdinal.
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
  // Different kinds are never equal, so Int16 1 differs from Int32 1; once the indices agree,
  // std::get on b cannot throw.
  if (a.v_.index() != b.v_.index()) return false;
  return std::visit(
      [&b](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        const auto& right = std::get<T>(b.v_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_same_v<T, Variant::ArrayBox>) {
          // Arrays compare by content through the boxed pointer, not by pointer.
          return *left.array == *right.array;
        } else {
          // For Dispatch this compares the shared_ptr targets, so two handles to one object are
          // equal; floating values follow IEEE comparison, so NaN never equals itself.
          return left == right;
        }
      },
      a.v_);
}

// ---- Variant: conversions ---------------------------------------------------------------

double Variant::ToDouble(const Locale& locale) const {
  // Null, Dispatch and Array fall through to the throw at the end, as does a string that the
  // locale-aware parser rejects.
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
      // The exact scaled integer is divided back, e.g. scaled 12345 gives 1.2345.
      return static_cast<double>(AsCurrency().scaled) / kCurrencyScale;
    case VarKind::Date:
      return AsDate().days;
    case VarKind::Bool:
      // True is -1 by the automation convention, so True converts to -1 in every numeric target.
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
      // Division truncates toward zero, so r carries the sign of s. For s = 35000, q is 3 and r is
      // 5000, and q is odd, so the result is 4. For s = -25000, q is -2 and r is -5000, and q is
      // even, so -2 stays.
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
  // The range is checked after the 64-bit conversion, so 3e9 reports an Integer overflow rather
  // than an Int64 one.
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
      // ThrowConversion never returns, so a failed parse does not fall into the integer cases
      // below.
      if (auto c = ParseCurrency(AsString(), locale)) return *c;
      ThrowConversion(*this, "Currency");
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Byte:
    case VarKind::Bool:
      // Integer kinds scale exactly: a value at the int32 limit times 10000 stays far inside
      // int64, and True becomes -1.0000.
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
      // Text is read by the locale's date formats; a failed parse throws and never reaches the
      // numeric range check.
      if (auto d = ParseDate(AsString(), locale)) return *d;
      ThrowConversion(*this, "Date");
    default: {
      // Other kinds are taken as a day count, so Empty becomes date 0 and True becomes -1, the day
      // before.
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
      // Only the words True and False are accepted, after trimming and in any case; a numeric text
      // such as 1 is refused.
      const std::string t = text::Trim(AsString());
      if (text::EqualsNoCase(t, "True")) return true;
      if (text::EqualsNoCase(t, "False")) return false;
      ThrowConversion(*this, "Boolean");
    }
    case VarKind::Empty:
      return false;
    case VarKind::Currency:
      // Tested on the scaled integer, so a tiny amount such as scaled 1 is true without passing
      // through double.
      return AsCurrency().scaled != 0;
    default:
      // Single, Double and Date are true when nonzero; Null, Dispatch and Array reach the throw.
      if (IsNumeric() || Kind() == VarKind::Date) return ToDouble(locale) != 0;
      ThrowConversion(*this, "Boolean");
  }
}

std::string Variant::ToString(const Locale& locale) const {
  // Integer and Boolean texts do not depend on the locale; only floating, currency and date output
  // use its separator or formats. Null, Dispatch and Array throw.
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
  // The same kind returns a copy, and that is the only way Empty, Null or Array convert
  // successfully.
  if (kind == Kind()) return *this;
  switch (kind) {
    case VarKind::Int16: {
      const std::int64_t v = ToInt64(locale);
      // The range is checked on the 64-bit value after rounding, e.g. 32767.5 rounds to 32768 and
      // overflows.
      if (v < -32768 || v > 32767) ThrowOverflow("SmallInt");
      return Variant(static_cast<std::int16_t>(v));
    }
    case VarKind::Int32:
      return Variant(ToInt(locale));
    case VarKind::Byte: {
      const std::int64_t v = ToInt64(locale);
      // A negative value such as -1, True included, overflows Byte instead of wrapping.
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
  // Reached for the Empty, Null, Dispatch and Array targets when the source kind differs.
  ThrowConversion(*this, VarKindName(kind));
}

// ---- VariantArray -----------------------------------------------------------------------

VariantArray::VariantArray(std::vector<ArrayBound> bounds) : bounds_(std::move(bounds)) {
  // A zero-dimensional array holds no elements; otherwise the count is the product of the
  // dimension counts, so any zero count yields an empty array.
  std::size_t total = bounds_.empty() ? 0 : 1;
  for (const auto& b : bounds_) {
    if (b.count < 0) throw VariantError("Отрицательный размер измерения массива");
    // A host may give any lower bound; one whose last index is not a 32-bit index, or is the
    // largest one, cannot be walked.
    const std::int64_t upper = static_cast<std::int64_t>(b.lower) + b.count - 1;
    // The 64-bit sum cannot overflow. For example, lower 2147483647 with count 1 puts the upper
    // bound at INT32_MAX and is refused, as is lower INT32_MIN with count 0.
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
  // Bounds and elements are set directly instead of through the checking constructor, so the
  // values are moved in rather than filled with Empty.
  array.bounds_ = {ArrayBound{0, static_cast<std::int32_t>(values.size())}};
  array.elements_ = std::move(values);
  return array;
}

VariantArray VariantArray::Make2D(std::int32_t dim1, std::int32_t dim2) {
  // Goes through the constructor, so a negative dimension throws VariantError.
  return VariantArray({ArrayBound{0, dim1}, ArrayBound{0, dim2}});
}

const ArrayBound& VariantArray::Bound(std::size_t d) const {
  if (d >= bounds_.size()) {
    // The message numbers dimensions from 1, while d is 0-based.
    throw VariantError("Массив не имеет измерения " + std::to_string(d + 1));
  }
  return bounds_[d];
}

bool VariantArray::Contains(std::span<const std::int32_t> indices) const {
  // A zero-dimensional array contains no index, and a wrong number of indices is simply false
  // here; Offset turns it into an error.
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
    // First index fastest: with bounds lower 1 count 3 and lower 0 count 2, the indices (2, 1)
    // give (2-1)*1 + (1-0)*3 = 4.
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
  // Routes through the span overload, so a pair of indices on an array that is not two-dimensional
  // throws via Contains.
  const std::int32_t idx[] = {i, j};
  return At(idx);
}
Variant& VariantArray::At(std::int32_t i, std::int32_t j) {
  const std::int32_t idx[] = {i, j};
  return At(idx);
}

bool operator==(const VariantArray& a, const VariantArray& b) {
  // Bounds are compared first, so equal elements under different lower bounds are unequal.
  return a.bounds_ == b.bounds_ && a.elements_ == b.elements_;
}

}  // namespace feliks
