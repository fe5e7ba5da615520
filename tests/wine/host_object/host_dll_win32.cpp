// Entry points of FeliksTestHost.dll, the Wine tests' equipment manager (ProgID
// "FeliksTest.EqManager"), served with the driver DLL's own factory and registration code.
#include <windows.h>

#include <objbase.h>
#include <olectl.h>

#include "framework/object_factory.h"
#include "host_object/test_eq_manager.h"
#include "win32/class_factory_win32.h"
#include "win32/module_lock_win32.h"
#include "win32/registration_win32.h"

namespace {

// Each call builds a fresh TTestEqManager through the framework's CreateObject and returns it as
// its TBaseObject base.
feliks::framework::ObjectPtr<feliks::framework::TBaseObject> CreateManager() {
  return feliks::framework::CreateObject<feliks::testhost::TTestEqManager>();
}

const feliks::win32::ServerClass kManagerClass{
    {0xA0DD29B9, 0x4997, 0x40DA, {0x89, 0x7C, 0x99, 0x59, 0x53, 0x71, 0x9E, 0xB2}},
    L"FeliksTest.EqManager",
    L"Feliks test equipment manager",
    &CreateManager,
};
// The table GetClassObject searches by CLSID; it holds only the manager class, so a request for
// any other CLSID is refused by that lookup.
const feliks::win32::ServerClass* const kServed[] = {&kManagerClass};

}  // namespace

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
  return feliks::win32::GetClassObject(kServed, clsid, riid, object);
}

STDAPI DllCanUnloadNow() {
  // S_OK tells COM it may unload the DLL; it is returned only while ModuleInUse reports nothing
  // from this module still alive.
  return feliks::win32::ModuleInUse() ? S_FALSE : S_OK;
}

STDAPI DllRegisterServer() {
  // Registration always uses machine scope and this module's own file path as the in-process
  // server.
  return feliks::win32::RegisterServerClass(
      kManagerClass, feliks::win32::RegistrationScope::Machine, feliks::win32::ThisModulePath());
}

STDAPI DllUnregisterServer() {
  return feliks::win32::UnregisterServerClass(kManagerClass,
                                              feliks::win32::RegistrationScope::Machine);
}

}  // extern "C"
