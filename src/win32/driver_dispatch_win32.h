// The automation object the host holds: IDispatch over a driver object's dispatch core. It
// turns the host's call frame into a parameter array, runs the method and writes the elements
// back into the host's by-reference arguments.
#pragma once

#include <oaidl.h>

#include <atomic>

#include "framework/object_factory.h"

namespace feliks::win32 {

class DriverDispatch final : public IDispatch {
 public:
  // Takes the driver object; the COM reference count starts at 1 (the creator's reference).
  explicit DriverDispatch(framework::ObjectPtr<framework::TBaseObject> object);
  DriverDispatch(const DriverDispatch&) = delete;
  DriverDispatch& operator=(const DriverDispatch&) = delete;
  ~DriverDispatch();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID locale, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argError) override;

 private:
  HRESULT InvokeChecked(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argError);
  HRESULT WriteBackAll(const DISPPARAMS& params, const framework::InvokeResult& call,
                       EXCEPINFO* exception, UINT* argError);
  HRESULT RaiseException(EXCEPINFO* exception, const std::string& source,
                         const std::string& description);

  std::atomic<ULONG> refs_{1};
  framework::ObjectPtr<framework::TBaseObject> object_;
};

}  // namespace feliks::win32
