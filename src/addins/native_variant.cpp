/*
 * Converts between the host's Variant and the component's fixed-layout native variant. ToNative
 * clears the target, then fills one union member and the type code, copying texts and byte arrays
 * into blocks from a TBlockAllocator. FromNative reads a native variant back and throws
 * NativeVariantError for codes it does not take. ReleaseNative gives the blocks back to the
 * allocator and empties the variant, so a block must go back to the allocator that made it.
 */
#include "addins/native_variant.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/ole_date.h"
#include "core/text.h"

namespace feliks::addins {
namespace {

constexpr std::int64_t kInt32Limit = 2147483647;
// Doubles hold every integer up to 2^53 exactly.
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;

void SetType(TNativeVariant& out, TNativeType type) {
  out.type = type;
}

// Example: 70000 becomes code 3, while 2147483647 itself and -2147483648 fail the strict test and
// become code 17.
void PutInteger(std::int64_t value, TNativeVariant& out) {
  const std::int64_t magnitude = value < 0 ? -value : value;
  if (magnitude < kInt32Limit) {
    out.value.i32 = static_cast<std::int32_t>(value);
    SetType(out, ntInt32);
  } else {
    out.value.i64 = value;
    SetType(out, ntInt64);
  }
}

bool IsByteArray(const VariantArray& array) {
  // Only a one-dimensional array of Bytes counts; an empty one-dimensional array passes.
  if (array.Dims() != 1) return false;
  for (const Variant& v : array.Elements())
    if (v.Kind() != VarKind::Byte) return false;
  return true;
}

void PutBinary(const VariantArray& array, TNativeVariant& out, TBlockAllocator& memory) {
  if (!IsByteArray(array)) throw NativeVariantError(kUnsupportedArrayType);
  const auto size = static_cast<std::uint32_t>(array.Size());
  // An empty array still gets a one-byte block while length stays 0, so data is never null for
  // code 23.
  auto* bytes = static_cast<std::uint8_t*>(memory.Allocate(size == 0 ? 1 : size));
  for (std::uint32_t i = 0; i < size; ++i) bytes[i] = array.Elements()[i].AsByte();
  out.value.block.data = bytes;
  out.value.block.length = size;
  SetType(out, ntBinary);
}

Variant ReadTm(const TNativeTm& tm) {
  // The component fills every field; a year or month at the end of the int range must not
  // overflow on its way to the calendar.
  const long long year = static_cast<long long>(tm.yearSince1900) + 1900;
  const long long month = static_cast<long long>(tm.month) + 1;
  // Example: yearSince1900 = 2147483647 gives year 2147485547, above the int range, so no date is
  // made and the error text shows the 64-bit year.
  if (year <= std::numeric_limits<int>::max() && month <= std::numeric_limits<int>::max()) {
    DateTimeParts parts;
    parts.year = static_cast<int>(year);
    parts.month = static_cast<int>(month);
    parts.day = tm.dayOfMonth;
    parts.hour = tm.hour;
    parts.minute = tm.minute;
    parts.second = tm.second;
    // An empty result from MakeOleDate falls through to the same error as an overflowing year.
    if (auto date = MakeOleDate(parts)) return Variant(*date);
  }
  char shown[120];
  std::snprintf(shown, sizeof shown,
                "'%04lld-%02lld-%02d %02d:%02d:%02d' is not a valid date and time", year, month,
                tm.dayOfMonth, tm.hour, tm.minute, tm.second);
  throw NativeVariantError(shown);
}

Variant ReadBinary(const TNativeVariant& value) {
  // A null data pointer is read as zero bytes, whatever length says.
  const std::uint32_t length = value.value.block.data ? value.value.block.length : 0;
  VariantArray array({ArrayBound{0, static_cast<std::int32_t>(length)}});
  const auto* bytes = static_cast<const std::uint8_t*>(value.value.block.data);
  for (std::uint32_t i = 0; i < length; ++i) array.Elements()[i] = Variant(bytes[i]);
  return Variant(std::move(array));
}

Variant ReadInt64(std::int64_t v, TNativeReading reading) {
  // Only the component-base reading accepts code 17, and only within plus or minus 2^53, where the
  // double is exact: 2^53 passes, 2^53 + 1 is refused.
  if (reading == TNativeReading::Int64AsDouble && v <= kExactDoubleLimit && v >= -kExactDoubleLimit)
    return Variant(static_cast<double>(v));
  throw NativeVariantError(kUnsupportedDataType);
}

}  // namespace

char16_t* NewNativeText(std::string_view utf8, TBlockAllocator& memory) {
  const std::u16string wide = text::Utf8ToUtf16(utf8);
  // Two bytes per UTF-16 unit plus two for the terminator, so "abc" takes 8 bytes.
  const auto bytes = static_cast<std::uint32_t>(2 * wide.size() + 2);
  auto* block = static_cast<char16_t*>(memory.Allocate(bytes));
  std::memcpy(block, wide.data(), 2 * wide.size());
  block[wide.size()] = u'\0';
  return block;
}

std::string NativeTextToUtf8(const char16_t* text) {
  if (text == nullptr) return {};
  return text::Utf16ToUtf8(std::u16string_view(text));
}

void ToNative(const Variant& value, TNativeVariant& out, TBlockAllocator& memory) {
  // Clearing first makes every unused union byte zero. If a conversion below throws, the target is
  // left a valid empty variant (code 0).
  std::memset(&out, 0, sizeof out);
  switch (value.Kind()) {
    case VarKind::Bool:
      out.value.boolean = value.AsBool() ? 1 : 0;
      SetType(out, ntBool);
      break;
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Byte:
      PutInteger(value.ToInt64(), out);
      break;
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
      out.value.dbl = value.ToDouble();
      SetType(out, ntDouble);
      break;
    case VarKind::Date:
      out.value.dbl = value.AsDate().days;
      SetType(out, ntDate);
      break;
    case VarKind::String: {
      char16_t* block = NewNativeText(value.AsString(), memory);
      out.value.block.data = block;
      // The length counts UTF-16 units up to the first zero, so a text with an embedded zero is
      // shortened here.
      out.value.block.length = static_cast<std::uint32_t>(std::u16string_view(block).size());
      SetType(out, ntText);
      break;
    }
    case VarKind::Array:
      PutBinary(value.AsArray(), out, memory);
      break;
    default:
      SetType(out, ntEmpty);
      break;
  }
}

Variant FromNative(const TNativeVariant& value, TNativeReading reading) {
  switch (value.type) {
    case ntEmpty:
      return Variant();
    case ntInt32:
      return Variant(value.value.i32);
    case ntDouble:
      return Variant(value.value.dbl);
    case ntTm:
      return ReadTm(value.value.tm);
    case ntBool:
      return Variant(value.value.boolean != 0);
    case ntInt64:
      return ReadInt64(value.value.i64, reading);
    case ntText:
      // The text is read up to its terminator and the length field is not consulted; a null
      // pointer gives an empty string.
      return Variant(NativeTextToUtf8(static_cast<const char16_t*>(value.value.block.data)));
    case ntBinary:
      return ReadBinary(value);
    default:
      // Dates (6) are not taken back, and code 9 has no sound meaning: both refused.
      throw NativeVariantError(kUnsupportedDataType);
  }
}

void ReleaseNative(TNativeVariant& value, TBlockAllocator& memory) {
  // Other codes hold no block to free, and the memset makes a repeated release do nothing.
  if ((value.type == ntText || value.type == ntBinary) && value.value.block.data)
    memory.Free(value.value.block.data);
  std::memset(&value, 0, sizeof value);
}

}  // namespace feliks::addins
