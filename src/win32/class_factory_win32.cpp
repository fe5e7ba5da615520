/*
 * Hands out COM objects for the served driver classes. GetClassObject matches the requested CLSID
 * against the served table and builds a ClassFactory for the match; that factory's CreateInstance
 * makes a fresh driver through the class's create function and wraps it in a DriverDispatch. Each
 * factory holds a module lock while it exists, and LockServer adds or drops one, so
 * DllCanUnloadNow reports the module as in use.
 */
#include <windows.h>

#include "win32/class_factory_win32.h"

#include <exception>
#include <memory>
#include <new>

#include "com/com_ptr_win32.h"
#include "win32/driver_dispatch_win32.h"
#include "win32/module_lock_win32.h"

namespace feliks::win32 {

ClassFactory::ClassFactory(const ServerClass& served) : served_(served) {
  LockModule();
}

ClassFactory::~ClassFactory() {
  UnlockModule();
}

HRESULT ClassFactory::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ClassFactory::AddRef() {
  return ++refs_;
}

ULONG ClassFactory::Release() {
  const ULONG left = --refs_;
  // The temporary unique_ptr deletes the factory at once, and the destructor drops its module
  // lock.
  if (left == 0) std::unique_ptr<ClassFactory> last(this);
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Aggregation is not supported, so any outer object is refused.
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  try {
    auto instance =
        ComPtr<DriverDispatch>::Adopt(std::make_unique<DriverDispatch>(served_.create()).release());
    return instance->QueryInterface(riid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;  // a driver that cannot be built is never handed out half made
  }
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    LockModule();
  } else {
    UnlockModule();
  }
  return S_OK;
}

HRESULT GetClassObject(std::span<const ServerClass* const> served, REFCLSID clsid, REFIID riid,
                       void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The first entry whose CLSID matches is served, and no match gives CLASS_E_CLASSNOTAVAILABLE.
  for (const ServerClass* entry : served) {
    if (!IsEqualCLSID(clsid, entry->clsid)) continue;
    try {
      // Adopt takes the reference the constructor starts with. QueryInterface adds the caller's,
      // and the ComPtr drops its own at scope end, so a refused riid frees the factory.
      auto factory = ComPtr<ClassFactory>::Adopt(std::make_unique<ClassFactory>(*entry).release());
      return factory->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace feliks::win32
