// Call statuses the dispatcher answers to the host binding. The numbers are the automation
// HRESULT values, kept as plain int32 so no layer below the Windows binding needs COM headers
// (the names differ from the Win32 macros on purpose: <windows.h> defines S_OK and friends).
#pragma once

#include <cstdint>

namespace feliks::framework::status {

inline constexpr std::int32_t kOk = 0;                                              // S_OK
inline constexpr std::int32_t kNotImpl = static_cast<std::int32_t>(0x80004001);     // E_NOTIMPL
inline constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);        // E_FAIL
inline constexpr std::int32_t kInvalidArg = static_cast<std::int32_t>(0x80070057);  // E_INVALIDARG
inline constexpr std::int32_t kMemberNotFound =
    static_cast<std::int32_t>(0x80020003);  // DISP_E_MEMBERNOTFOUND
inline constexpr std::int32_t kDispException =
    static_cast<std::int32_t>(0x80020009);  // DISP_E_EXCEPTION

}  // namespace feliks::framework::status

namespace feliks::framework {

// Invoke flags (automation DISPATCH_* values).
inline constexpr std::uint16_t kDispatchMethod = 1;
inline constexpr std::uint16_t kDispatchPropertyGet = 2;

// Identifiers at or above this are never methods of the table (the host's own reserved range).
inline constexpr std::int32_t kMaxDispId = 100000;

// The automation exception code reported for an exception escaping a private method.
inline constexpr std::int32_t kExceptionScode = 1001;

}  // namespace feliks::framework
