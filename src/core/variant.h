// The automation value that travels between the host and the driver.
//
// A Variant keeps apart every kind the host distinguishes: Empty, Null, 16/32-bit integers,
// single, double, currency (int64 x 10 000), date (OLE date: days since 1899-12-30), string
// (UTF-8 inside the program), Boolean, 8-bit unsigned, a reference to a late-bound object and
// arrays of variants with explicit bounds per dimension. The Windows binding maps it to and from
// VARIANT/SAFEARRAY; nothing below the binding sees COM types.
//
// The conversions (ToInt, ToDouble, ToCurrency, ToString, ToDate, ToBool) are the one place that
// defines "the variant rules" of the driver. A failing conversion throws VariantError, which the
// dispatch boundary turns into a result code.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/locale.h"

namespace feliks {

class LateBoundObject;
class VariantArray;

// Kind codes equal the automation VARTYPE values, so the binding maps them one to one.
enum class VarKind : std::uint16_t {
  Empty = 0,
  Null = 1,
  Int16 = 2,
  Int32 = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Dispatch = 9,
  Bool = 11,
  Byte = 17,
  Array = 0x200C,  // array of variants (VT_ARRAY | VT_VARIANT)
};

// Human-readable kind name ("Empty", "Integer", "String", ...), used in error texts and logs.
std::string_view VarKindName(VarKind kind);

// Currency: a fixed-point amount, the value x 10 000.
struct Currency {
  std::int64_t scaled = 0;
  friend bool operator==(Currency, Currency) = default;
  friend auto operator<=>(Currency, Currency) = default;
  static Currency FromUnits(std::int64_t units) { return Currency{units * 10000}; }
};

// OLE date: days since 1899-12-30, the fraction being the time of day.
struct OleDate {
  double days = 0;
  friend bool operator==(OleDate, OleDate) = default;
};

struct NullValue {
  friend bool operator==(NullValue, NullValue) = default;
};

// A conversion or access that the variant rules do not allow.
class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Variant {
 public:
  Variant() = default;
  Variant(NullValue) : v_(NullValue{}) {}
  Variant(std::int16_t i) : v_(i) {}
  Variant(std::int32_t i) : v_(i) {}
  Variant(float f) : v_(f) {}
  Variant(double d) : v_(d) {}
  Variant(Currency c) : v_(c) {}
  Variant(OleDate d) : v_(d) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(std::string_view s) : v_(std::string(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(bool b) : v_(b) {}
  Variant(std::uint8_t b) : v_(b) {}
  Variant(std::shared_ptr<LateBoundObject> obj);
  Variant(VariantArray array);

  Variant(const Variant& other);
  Variant(Variant&&) noexcept = default;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&&) noexcept = default;
  ~Variant();

  static Variant Null() { return Variant(NullValue{}); }

  VarKind Kind() const;
  bool IsEmpty() const { return Kind() == VarKind::Empty; }
  bool IsNull() const { return Kind() == VarKind::Null; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return Kind() == VarKind::Array; }
  bool IsString() const { return Kind() == VarKind::String; }
  // Ordinal kinds: Int16, Int32, Byte, Bool (what the automation rules call integer kinds).
  bool IsOrdinal() const;
  // Numeric kinds: the ordinal kinds plus Single, Double and Currency.
  bool IsNumeric() const;

  // Direct access to the stored value; throws VariantError when the kind differs.
  std::int16_t AsInt16() const { return Get<std::int16_t>(); }
  std::int32_t AsInt32() const { return Get<std::int32_t>(); }
  float AsSingle() const { return Get<float>(); }
  double AsDouble() const { return Get<double>(); }
  Currency AsCurrency() const { return Get<Currency>(); }
  OleDate AsDate() const { return Get<OleDate>(); }
  const std::string& AsString() const { return Get<std::string>(); }
  bool AsBool() const { return Get<bool>(); }
  std::uint8_t AsByte() const { return Get<std::uint8_t>(); }
  const std::shared_ptr<LateBoundObject>& AsDispatch() const;
  const VariantArray& AsArray() const;
  VariantArray& AsArray();

  // Conversions by the variant rules. Empty converts to 0 / "" / false / date 0; Null and
  // arrays do not convert. Integer conversion rounds half to even and fails on overflow;
  // currency conversion rounds half to even at four decimals. Texts are read with the
  // locale's decimal separator and date formats; Booleans read "True"/"False" in any case.
  std::int32_t ToInt(const Locale& locale = SystemLocale()) const;
  std::int64_t ToInt64(const Locale& locale = SystemLocale()) const;
  double ToDouble(const Locale& locale = SystemLocale()) const;
  Currency ToCurrency(const Locale& locale = SystemLocale()) const;
  std::string ToString(const Locale& locale = SystemLocale()) const;
  OleDate ToDate(const Locale& locale = SystemLocale()) const;
  bool ToBool(const Locale& locale = SystemLocale()) const;
  // Converts to the given kind (Empty, Null and Array only to themselves).
  Variant ConvertTo(VarKind kind, const Locale& locale = SystemLocale()) const;

  // Exact equality: same kind and same value (arrays: same bounds and equal elements).
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  template <class T>
  const T& Get() const {
    if (auto* p = std::get_if<T>(&v_)) return *p;
    ThrowKindMismatch(KindOf<T>());
  }
  template <class T>
  static constexpr VarKind KindOf() {
    if constexpr (std::is_same_v<T, std::int16_t>) return VarKind::Int16;
    if constexpr (std::is_same_v<T, std::int32_t>) return VarKind::Int32;
    if constexpr (std::is_same_v<T, float>) return VarKind::Single;
    if constexpr (std::is_same_v<T, double>) return VarKind::Double;
    if constexpr (std::is_same_v<T, Currency>) return VarKind::Currency;
    if constexpr (std::is_same_v<T, OleDate>) return VarKind::Date;
    if constexpr (std::is_same_v<T, std::string>) return VarKind::String;
    if constexpr (std::is_same_v<T, std::shared_ptr<LateBoundObject>>) return VarKind::Dispatch;
    if constexpr (std::is_same_v<T, bool>) return VarKind::Bool;
    if constexpr (std::is_same_v<T, std::uint8_t>) return VarKind::Byte;
    return VarKind::Empty;
  }
  [[noreturn]] void ThrowKindMismatch(VarKind wanted) const;

  struct ArrayBox {
    std::unique_ptr<VariantArray> array;
  };
  std::variant<std::monostate, NullValue, std::int16_t, std::int32_t, float, double, Currency,
               OleDate, std::string, std::shared_ptr<LateBoundObject>, bool, std::uint8_t, ArrayBox>
      v_;
};

// One dimension of an array: lower bound and element count (upper = lower + count - 1).
// An array's upper bounds lie in [INT32_MIN, INT32_MAX - 1] (VariantArray refuses others), so
// upper() is exact and a loop `i <= upper()` never steps past the largest index.
struct ArrayBound {
  std::int32_t lower = 0;
  std::int32_t count = 0;
  std::int32_t upper() const {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(lower) + count - 1);
  }
  friend bool operator==(ArrayBound, ArrayBound) = default;
};

// An array of variants with any number of dimensions and explicit bounds per dimension.
// Elements are stored with the first index varying fastest, as automation arrays are.
class VariantArray {
 public:
  VariantArray() = default;
  explicit VariantArray(std::vector<ArrayBound> bounds);
  // One-dimensional array with lower bound 0 holding the given values.
  static VariantArray FromList(std::vector<Variant> values);
  // Two-dimensional array [0..dim1-1, 0..dim2-1], all Empty.
  static VariantArray Make2D(std::int32_t dim1, std::int32_t dim2);

  std::size_t Dims() const { return bounds_.size(); }
  const std::vector<ArrayBound>& Bounds() const { return bounds_; }
  // Bound of dimension d (0-based); throws VariantError for a missing dimension.
  const ArrayBound& Bound(std::size_t d) const;
  std::int32_t Lower(std::size_t d = 0) const { return Bound(d).lower; }
  std::int32_t Upper(std::size_t d = 0) const { return Bound(d).upper(); }
  std::size_t Size() const { return elements_.size(); }

  // Element access by indices, one per dimension; throws VariantError when the number of
  // indices differs from Dims() or an index is outside its bounds.
  const Variant& At(std::span<const std::int32_t> indices) const;
  Variant& At(std::span<const std::int32_t> indices);
  const Variant& At(std::int32_t i) const { return At(std::span<const std::int32_t>(&i, 1)); }
  Variant& At(std::int32_t i) { return At(std::span<const std::int32_t>(&i, 1)); }
  const Variant& At(std::int32_t i, std::int32_t j) const;
  Variant& At(std::int32_t i, std::int32_t j);
  bool Contains(std::span<const std::int32_t> indices) const;

  // Flat storage, first index fastest.
  const std::vector<Variant>& Elements() const { return elements_; }
  std::vector<Variant>& Elements() { return elements_; }

  friend bool operator==(const VariantArray& a, const VariantArray& b);

 private:
  std::size_t Offset(std::span<const std::int32_t> indices) const;
  std::vector<ArrayBound> bounds_;
  std::vector<Variant> elements_;
};

// Rounding of a double to an integer, half to even (the automation rule).
double RoundHalfEven(double value);

}  // namespace feliks
