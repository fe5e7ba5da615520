// Self-registration of an in-process automation server: the class keys under
// Software\Classes of the machine (HKLM, what regsvr32 does) or of the current user (HKCU, for
// a user without administrator rights: "regsvr32 /n /i:user FeliksRMK.dll").
//
//   Software\Classes\CLSID\{clsid}                  = description
//   Software\Classes\CLSID\{clsid}\InprocServer32   = full DLL path, ThreadingModel=Apartment
//   Software\Classes\CLSID\{clsid}\ProgID           = progId
//   Software\Classes\<progId>                       = description
//   Software\Classes\<progId>\CLSID                 = {clsid}
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "win32/server_class_win32.h"

namespace feliks::win32 {

enum class RegistrationScope { Machine, User };

// The scope named by DllInstall's command line: empty or "machine" (any case) is the machine,
// "user" the current user; anything else is not a scope.
std::optional<RegistrationScope> ScopeFromCommandLine(const wchar_t* commandLine);

// The full path of the DLL (or program) that holds this code.
std::wstring ThisModulePath();

HRESULT RegisterServerClass(const ServerClass& served, RegistrationScope scope,
                            const std::wstring& modulePath);
// Removes the class keys; keys that are already gone are not an error.
HRESULT UnregisterServerClass(const ServerClass& served, RegistrationScope scope);

}  // namespace feliks::win32
