// Conversions between the host's variants and the native variant of native-API components.
//
// To the component (ToNative):
//   Bool                                   -> 11
//   Int16/Int32/Byte, |value| < 2147483647 -> 3, otherwise 17 (64-bit)
//   Single/Double/Currency                 -> 5
//   Date                                   -> 6 (days as a double)
//   String                                 -> 22, UTF-16 copy in a block of 2 x length + 2 bytes
//   one-dimensional array of Bytes         -> 23, the bytes in a block
//   any other array                        -> NativeVariantError "Неподдерживаемый тип массива."
//   anything else                          -> 0 (empty)
// From the component (FromNative): 0, 3, 5, 11, 22, 23 and 7 (broken-down time) are read; any
// other code fails with "Неподдерживаемый тип данных".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "addins/native_abi.h"
#include "core/variant.h"

namespace feliks::addins {

inline constexpr const char* kUnsupportedDataType = "Неподдерживаемый тип данных";
inline constexpr const char* kUnsupportedArrayType = "Неподдерживаемый тип массива.";

class NativeVariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where texts and binary data for the other side are placed: the memory manager.
class TBlockAllocator {
 public:
  virtual ~TBlockAllocator() = default;
  // A zero-filled block of `size` bytes; throws NativeVariantError when none can be had.
  virtual void* Allocate(std::uint32_t size) = 0;
  virtual void Free(void* block) = 0;
};

// What FromNative accepts beyond the common table.
enum class TNativeReading {
  Strict,         // the proxy: code 17 is refused
  Int64AsDouble,  // the component base: code 17 becomes a double when it is exact
};

void ToNative(const Variant& value, TNativeVariant& out, TBlockAllocator& memory);
Variant FromNative(const TNativeVariant& value, TNativeReading reading = TNativeReading::Strict);

// A zero-terminated UTF-16 copy of `utf8` in a block (2 x length + 2 bytes).
char16_t* NewNativeText(std::string_view utf8, TBlockAllocator& memory);
// UTF-8 of a zero-terminated UTF-16 text; empty for a null pointer.
std::string NativeTextToUtf8(const char16_t* text);

// Blocks the variant holds (texts, binary data): freed and the variant emptied.
void ReleaseNative(TNativeVariant& value, TBlockAllocator& memory);

}  // namespace feliks::addins
