// The binary interface of the host platform's native-API components: the native variant, the
// component object layout and the host objects (connection, memory manager) handed to it.
//
// A component object is addressed by a block whose first three words each point to a table of
// function addresses. A function of table k is called with the address of word k of the block
// as its first argument ("this"), followed by its own arguments. Entry 0 of every table is the
// destructor's place and is never called. The host's connection and memory manager are one-word
// blocks pointing to a table in the same way.
//
// Every function of these tables (and the library's two exports) uses FELIKS_NATIVE_CALL: on
// 32-bit Windows the callee cleans the stack (__stdcall), as the host platform calls them; on
// other platforms it is the platform's standard C calling convention.
//
// Texts are zero-terminated UTF-16 (char16_t), whatever the platform's wchar_t is.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define FELIKS_NATIVE_CALL __stdcall
#else
#define FELIKS_NATIVE_CALL
#endif

namespace feliks::addins {

// ---- Native variant ------------------------------------------------------------------------

// Type codes of the native variant (bytes 44-45).
enum TNativeType : std::uint16_t {
  ntEmpty = 0,
  ntInt32 = 3,
  ntDouble = 5,
  ntDate = 6,  // days since 1899-12-30 as a double
  ntTm = 7,    // broken-down time, nine 32-bit fields
  ntBool = 11,
  ntInt64 = 17,
  ntText = 22,    // pointer to zero-terminated UTF-16, length in characters
  ntBinary = 23,  // pointer to bytes, length in bytes
};

// Broken-down time as the component writes it: month from 0, year since 1900.
struct TNativeTm {
  std::int32_t second, minute, hour, dayOfMonth, month, yearSince1900, weekday, dayOfYear, isDst;
};

// 48 bytes: value in bytes 0-39, element count at 40 (unused here), type code at 44.
struct TNativeVariant {
  union Value {
    std::int32_t i32;
    std::int64_t i64;
    double dbl;
    std::uint8_t boolean;
    struct {
      void* data;            // memory-manager block
      std::uint32_t length;  // characters for texts, bytes for binary data
    } block;
    TNativeTm tm;
    std::byte raw[40];
  } value;
  std::uint32_t elements;
  std::uint16_t type;
  std::uint16_t padding;
};
static_assert(sizeof(TNativeVariant) == 48);
static_assert(offsetof(TNativeVariant, elements) == 40);
static_assert(offsetof(TNativeVariant, type) == 44);

// ---- Tables ----------------------------------------------------------------------------------

// A table entry as stored; cast to the entry's own signature before calling.
using NativeProc = void(FELIKS_NATIVE_CALL*)();
using NativeTable = NativeProc*;

// Component table 1.
enum TComponentEntry1 { ceInit = 1, ceSetMemManager = 2, ceGetInfo = 3, ceDone = 4 };
// Component table 2 (the language extension).
enum TComponentEntry2 {
  ceRegisterExtensionAs = 1,
  ceGetNProps = 2,
  ceFindProp = 3,
  ceGetPropName = 4,
  ceGetPropValue = 5,
  ceSetPropValue = 6,
  ceIsPropReadable = 7,
  ceIsPropWritable = 8,
  ceGetNMethods = 9,
  ceFindMethod = 10,
  ceGetMethodName = 11,
  ceGetNParams = 12,
  ceGetParamDefValue = 13,
  ceHasRetVal = 14,
  ceCallAsProc = 15,
  ceCallAsFunc = 16,
};
// Component table 3 (locale).
enum TComponentEntry3 { ceSetLocale = 1 };

// The host's connection table (IAddInDefBase), entries 1-10.
enum TConnectionEntry {
  cnAddError = 1,
  cnRead = 2,
  cnWrite = 3,
  cnRegisterProfileAs = 4,
  cnSetEventBufferDepth = 5,
  cnGetEventBufferDepth = 6,
  cnExternalEvent = 7,
  cnCleanEventBuffer = 8,
  cnSetStatusLine = 9,
  cnResetStatusLine = 10,
  cnCount = 11,
};
// The host's memory manager table (IMemoryManager), entries 1-2.
enum TMemoryEntry { mmAllocMemory = 1, mmFreeMemory = 2, mmCount = 3 };

// The component object as the host sees it: three words pointing to tables.
struct TObjectHeader2 {
  NativeTable Object1;
  NativeTable Object2;
  NativeTable Object3;
};
using PObjectHeader2 = TObjectHeader2*;

// A host object handed to the component: one word pointing to its table.
struct THostObject {
  NativeTable table;
};

// Signatures of the entries ("this" first).
using FnBoolPtr = bool(FELIKS_NATIVE_CALL*)(void* self, void* arg);
using FnInt = std::int32_t(FELIKS_NATIVE_CALL*)(void* self);
using FnVoid = void(FELIKS_NATIVE_CALL*)(void* self);
using FnFindName = std::int32_t(FELIKS_NATIVE_CALL*)(void* self, const char16_t* name);
using FnIntOfInt = std::int32_t(FELIKS_NATIVE_CALL*)(void* self, std::int32_t n);
using FnBoolOfInt = bool(FELIKS_NATIVE_CALL*)(void* self, std::int32_t n);
using FnName = const char16_t*(FELIKS_NATIVE_CALL*)(void* self, std::int32_t n, std::int32_t alias);
using FnPropValue = bool(FELIKS_NATIVE_CALL*)(void* self, std::int32_t n, TNativeVariant* value);
using FnParamDef = bool(FELIKS_NATIVE_CALL*)(void* self, std::int32_t method, std::int32_t param,
                                             TNativeVariant* value);
using FnCallAsProc = bool(FELIKS_NATIVE_CALL*)(void* self, std::int32_t n, TNativeVariant* params,
                                               std::int32_t count);
using FnCallAsFunc = bool(FELIKS_NATIVE_CALL*)(void* self, std::int32_t n, TNativeVariant* ret,
                                               TNativeVariant* params, std::int32_t count);
using FnSetLocale = void(FELIKS_NATIVE_CALL*)(void* self, const char16_t* locale);
using FnRegisterAs = bool(FELIKS_NATIVE_CALL*)(void* self, char16_t** name);

using FnAddError = bool(FELIKS_NATIVE_CALL*)(void* self, std::uint16_t code, const char16_t* source,
                                             const char16_t* description, std::int32_t scode);
using FnReadProp = bool(FELIKS_NATIVE_CALL*)(void* self, char16_t* name, TNativeVariant* value,
                                             std::int32_t* errCode, char16_t** errText);
using FnWriteProp = bool(FELIKS_NATIVE_CALL*)(void* self, char16_t* name, TNativeVariant* value);
using FnTextBool = bool(FELIKS_NATIVE_CALL*)(void* self, char16_t* text);
using FnExternalEvent = bool(FELIKS_NATIVE_CALL*)(void* self, char16_t* source, char16_t* message,
                                                  char16_t* data);
using FnAlloc = bool(FELIKS_NATIVE_CALL*)(void* self, void** block, std::uint32_t size);
using FnFree = void(FELIKS_NATIVE_CALL*)(void* self, void** block);

// The library's exports, looked up by these names.
inline constexpr const char* kGetClassObjectExport = "GetClassObject";
inline constexpr const char* kDestroyObjectExport = "DestroyObject";
using TGetClassObject = long(FELIKS_NATIVE_CALL*)(const char16_t* wsName, void** pInterface);
using TDestroyObject = long(FELIKS_NATIVE_CALL*)(void** pInterface);

// Entry `entry` of `table`, as signature F.
template <class F>
F Entry(NativeTable table, int entry) {
  return reinterpret_cast<F>(table[entry]);
}

}  // namespace feliks::addins
