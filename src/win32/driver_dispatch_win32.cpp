#include <windows.h>

#include "win32/driver_dispatch_win32.h"

#include <oleauto.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "framework/status.h"
#include "com/com_ptr_win32.h"
#include "win32/module_lock_win32.h"
#include "com/variant_convert_win32.h"

namespace feliks::win32 {
namespace {

// Source shown to the host when the binding itself refuses a call frame.
constexpr const char* kBindingSource = "FeliksRMK";

}  // namespace

DriverDispatch::DriverDispatch(framework::ObjectPtr<framework::TBaseObject> object)
    : object_(std::move(object)) {
  LockModule();
}

DriverDispatch::~DriverDispatch() {
  object_.reset();  // the driver disables itself before the module may go
  UnlockModule();
}

HRESULT DriverDispatch::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DriverDispatch::AddRef() {
  return ++refs_;
}

ULONG DriverDispatch::Release() {
  const ULONG left = --refs_;
  if (left == 0) std::unique_ptr<DriverDispatch> last(this);  // the last reference frees it
  return left;
}

HRESULT DriverDispatch::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DriverDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

// Only the first name is resolved (the method); further names would be argument names, which
// the driver does not support, and their slots stay as the caller left them.
HRESULT DriverDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr || count == 0 || names[0] == nullptr) {
    return E_INVALIDARG;
  }
  try {
    std::int32_t id = -1;
    const std::int32_t status = object_->GetIDsOfNames(Narrow(std::wstring_view(names[0])), id);
    ids[0] = id;
    return status;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    ids[0] = DISPID_UNKNOWN;
    return E_FAIL;
  }
}

HRESULT DriverDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (id >= framework::kMaxDispId || (flags & DISPATCH_METHOD) == 0) return E_FAIL;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  DISPPARAMS& frame = params != nullptr ? *params : none;
  if (frame.cArgs > 0 && frame.rgvarg == nullptr) return E_INVALIDARG;
  // Nothing may leave a COM method as a C++ exception: the host would see a crash.
  try {
    return InvokeChecked(id, flags, frame, result, exception, argError);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    return RaiseException(exception, kBindingSource, error.what());
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT DriverDispatch::InvokeChecked(DISPID id, WORD flags, DISPPARAMS& frame, VARIANT* result,
                                      EXCEPINFO* exception, UINT* argError) {
  // The frame holds the arguments last-first: the host's argument i is entry cArgs-1-i.
  const UINT count = frame.cArgs;
  framework::ParamArray params(count);
  for (UINT i = 0; i < count; ++i) {
    try {
      params[i] = FromVariant(frame.rgvarg[count - 1 - i]);
    } catch (const ConversionError& error) {
      if (argError != nullptr) *argError = count - 1 - i;
      return RaiseException(exception, kBindingSource, error.what());
    }
  }

  framework::InvokeResult call = object_->Invoke(id, flags, std::move(params));
  if (call.status == framework::status::kDispException) {
    const framework::ExceptionInfo info = call.exception.value_or(framework::ExceptionInfo{});
    return RaiseException(exception, info.source, info.description);
  }
  if (call.status != framework::status::kOk) return call.status;

  const HRESULT written = WriteBackAll(frame, call, exception, argError);
  if (FAILED(written)) return written;
  if (result != nullptr) ToVariant(call.result, *result);
  return S_OK;
}

// Every element goes back to its argument; a slot that cannot take its value is reported after
// the others have been written, so one bad slot does not lose the rest of the method's output.
HRESULT DriverDispatch::WriteBackAll(const DISPPARAMS& frame, const framework::InvokeResult& call,
                                     EXCEPINFO* exception, UINT* argError) {
  const UINT count = frame.cArgs;
  bool failed = false;
  for (UINT i = 0; i < count && i < call.params.size(); ++i) {
    try {
      WriteBack(call.params[i], frame.rgvarg[count - 1 - i]);
    } catch (const WriteBackError&) {
      if (!failed && argError != nullptr) *argError = count - 1 - i;
      failed = true;
    }
  }
  if (!failed) return S_OK;
  try {
    object_->WriteDebugLine("EXCEPTION", std::string("WriteBackError: ") + kWriteBackErrorText);
  } catch (...) {
    // The host gets the error anyway; a log that cannot be written adds nothing.
  }
  return RaiseException(exception, "WriteBackError", kWriteBackErrorText);
}

HRESULT DriverDispatch::RaiseException(EXCEPINFO* exception, const std::string& source,
                                       const std::string& description) {
  if (exception != nullptr) {
    *exception = EXCEPINFO{};
    exception->scode = framework::kExceptionScode;
    exception->bstrSource = Bstr(Widen(source)).Detach();
    exception->bstrDescription = Bstr(Widen(description)).Detach();
  }
  return DISP_E_EXCEPTION;
}

}  // namespace feliks::win32
