// IClassFactory for one served class: each CreateInstance makes a new driver object (multiple
// instances), wrapped in its IDispatch.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <span>

#include "win32/server_class_win32.h"

namespace feliks::win32 {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ServerClass& served);
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;
  ~ClassFactory();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  std::atomic<ULONG> refs_{1};
  const ServerClass& served_;
};

// DllGetClassObject for the classes `served`.
HRESULT GetClassObject(std::span<const ServerClass* const> served, REFCLSID clsid, REFIID riid,
                       void** object);

}  // namespace feliks::win32
