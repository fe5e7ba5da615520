// VARIANT / SAFEARRAY <-> feliks::Variant at the COM edge. Nothing below the binding sees COM
// types; everything the host hands over is converted here, and every value going back to the
// host is built here.
#pragma once

#include <oaidl.h>

#include <stdexcept>

#include "core/variant.h"

namespace feliks::win32 {

// A value the binding cannot carry across (an automation kind the driver has no counterpart
// for, or an array of such values). The message is a clear text for the host.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that cannot be stored into the host's typed by-reference slot.
class WriteBackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a write-back failure, the framework's text for bad command parameters.
inline constexpr const char* kWriteBackErrorText = "Ошибка входных параметров команды";

// Reads a VARIANT as the driver sees it: by-reference indirections (to variants and to typed
// slots) are followed and the value copied; arrays of any element kind, dimensions and bounds
// become arrays of variants; an object reference becomes a late-bound object (a new
// reference). Kinds beyond the driver's (VT_I1, VT_UI2, VT_UI4, VT_I8, VT_DECIMAL, ...) are
// mapped to the nearest kind that holds the value exactly. VT_ERROR (an omitted optional
// argument) reads as Empty. Throws ConversionError for anything else.
Variant FromVariant(const VARIANT& value);

// Builds a VARIANT (which must hold nothing that needs freeing) from a Variant. Arrays become
// SAFEARRAYs of VT_VARIANT with the same bounds. Throws ConversionError when a value cannot be
// handed to the host (a C++ object that is not an automation object).
void ToVariant(const Variant& value, VARIANT& out);

// Writes a value back into argument `arg` of a call frame: by-reference-to-variant chains are
// followed to the first variant that is not such a reference; a typed by-reference slot
// receives the value converted to its type; a by-reference variant receives a copy of the
// value. A by-value argument is left as the caller built it (it belongs to the caller). Throws
// WriteBackError when the slot's type cannot hold the value.
void WriteBack(const Variant& value, VARIANT& arg);

}  // namespace feliks::win32
