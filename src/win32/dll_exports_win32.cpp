// The in-process server entry points of FeliksRMK.dll (exported undecorated through
// FeliksRMK.def).
#include <windows.h>

#include <objbase.h>
#include <olectl.h>

#include "win32/class_factory_win32.h"
#include "win32/module_lock_win32.h"
#include "win32/registration_win32.h"
#include "win32/server_class_win32.h"

namespace {

const feliks::win32::ServerClass* const kServed[] = {&feliks::win32::DriverClass()};

HRESULT Register(feliks::win32::RegistrationScope scope) {
  return feliks::win32::RegisterServerClass(feliks::win32::DriverClass(), scope,
                                            feliks::win32::ThisModulePath());
}

HRESULT Unregister(feliks::win32::RegistrationScope scope) {
  return feliks::win32::UnregisterServerClass(feliks::win32::DriverClass(), scope);
}

}  // namespace

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  return feliks::win32::GetClassObject(kServed, clsid, riid, object);
}

STDAPI DllCanUnloadNow() {
  return feliks::win32::ModuleInUse() ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer() {
  return Register(feliks::win32::RegistrationScope::Machine);
}

STDAPI DllUnregisterServer() {
  return Unregister(feliks::win32::RegistrationScope::Machine);
}

// "regsvr32 /n /i:user FeliksRMK.dll" registers for the current user only (no administrator
// rights needed); "/u /n /i:user" removes that registration. An empty command line or
// "machine" works on the machine keys, as DllRegisterServer does.
STDAPI DllInstall(BOOL install, LPCWSTR commandLine) {
  const auto scope = feliks::win32::ScopeFromCommandLine(commandLine);
  if (!scope) return E_INVALIDARG;
  return install ? Register(*scope) : Unregister(*scope);
}

}  // extern "C"
