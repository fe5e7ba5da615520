// TCOMProxyVorn on Windows: the COM add-in is created by its programmatic identifier and given
// this proxy as its host. The host interfaces' layouts and identifiers are fixed by the host
// platform; the proxy's life is controlled by its owner, so AddRef/Release do not count.
#include <ocidl.h>
#include <oleauto.h>
#include <windows.h>

#include <cmath>
#include <stdexcept>

#include "addins/com_addin_win32.h"
#include "addins/com_proxy.h"
#include "com/com_ptr_win32.h"
#include "com/variant_convert_win32.h"
#include "core/result_codes.h"
#include "core/text.h"

namespace feliks::addins {
namespace {

using win32::Bstr;
using win32::ComApartment;
using win32::ComPtr;
using win32::Narrow;
using win32::ScopedVariant;
using win32::StatusText;
using win32::Widen;

// Carries the HRESULT's text from Check to the catch blocks of LoadLib and CallMethod. Those put
// e.what() into resultDescription and answer kUnknownError.
class ComError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lets a chain of COM calls go without a test after each one. Only failure codes throw; success
// codes such as S_FALSE pass through.
void Check(HRESULT status) {
  if (FAILED(status)) throw ComError(StatusText(status));
}

// The call's arguments as the SAFEARRAY of variants the add-in's CallAsFunc takes (and may
// write back into); destroyed with everything in it, also when a conversion throws halfway.
win32::ScopedSafeArray ArgumentArray(const TParams& params) {
  ScopedVariant packed;
  // The whole list becomes one array variant, so that its SAFEARRAY can be lifted out of the
  // VARIANT on the next line.
  win32::ToVariant(Variant(VariantArray::FromList(params)), *packed.get());
  win32::ScopedSafeArray array(V_ARRAY(packed.get()));
  V_VT(packed.get()) = VT_EMPTY;  // the array now belongs to `array`
  return array;
}

// The arguments as the add-in left them.
Variant ArgumentsBack(SAFEARRAY* array) {
  // A bare VARIANT is used and never cleared, so nothing destroys the borrowed array here; the
  // caller's ScopedSafeArray still owns it after FromVariant has built the Variant.
  VARIANT view;
  VariantInit(&view);
  V_VT(&view) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(&view) = array;  // read only; not cleared
  return win32::FromVariant(view);
}

}  // namespace

// ---- The host side: the proxy's own interfaces
// ---------------------------------------------------

struct TCOMProxyVorn::Impl : IExtWndsSupport,
                             IStatusLine,
                             IPropertyProfile,
                             IAsyncEvent,
                             IErrorLog,
                             IDispatch {
  // Impl is created in the owner's constructor and held by FImpl, so the owner always outlives
  // this reference.
  explicit Impl(TCOMProxyVorn& owner) : FOwner(owner) {}

  // IUnknown: the six host interfaces (and IUnknown itself, which COM identity needs).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Each base is cast separately because, with multiple inheritance, each interface sits at its
    // own place inside Impl. IUnknown maps to the IDispatch base, so every request for IUnknown
    // yields the same pointer.
    if (IsEqualGUID(iid, kIID_IExtWndsSupport))
      *out = static_cast<IExtWndsSupport*>(this);
    else if (IsEqualGUID(iid, kIID_IStatusLine))
      *out = static_cast<IStatusLine*>(this);
    else if (IsEqualGUID(iid, kIID_IPropertyProfile))
      *out = static_cast<IPropertyProfile*>(this);
    else if (IsEqualGUID(iid, kIID_IAsyncEvent))
      *out = static_cast<IAsyncEvent*>(this);
    else if (IsEqualGUID(iid, IID_IErrorLog))
      *out = static_cast<IErrorLog*>(this);
    else if (IsEqualGUID(iid, IID_IDispatch) || IsEqualGUID(iid, IID_IUnknown))
      *out = static_cast<IDispatch*>(this);
    // Any other IID leaves *out null and answers E_NOINTERFACE.
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  // With a fixed count, the add-in's Release calls never free Impl. Impl is destroyed only
  // together with the owning TCOMProxyVorn.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // IExtWndsSupport
  HRESULT STDMETHODCALLTYPE GetAppMainFrame(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAppMDIFrame(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateAddInWindow(BSTR, BSTR, long, long, long, long, long,
                                              IUnknown**) override {
    return E_NOTIMPL;
  }
  // IStatusLine
  HRESULT STDMETHODCALLTYPE SetStatusLine(BSTR) override { return S_OK; }
  // Status line text from the add-in is accepted and discarded.
  HRESULT STDMETHODCALLTYPE ResetStatusLine() override { return S_OK; }
  // IPropertyProfile
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RegisterProfileAs(BSTR) override { return S_OK; }
  // IAsyncEvent
  HRESULT STDMETHODCALLTYPE SetEventBufferDepth(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetEventBufferDepth(long* depth) override {
    // Reports a depth of 1 whatever SetEventBufferDepth was given, since that call stores nothing.
    if (depth != nullptr) *depth = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExternalEvent(BSTR source, BSTR message, BSTR data) override {
    // With no handler set, E_NOTIMPL tells the add-in that the event was not taken.
    if (!FOwner.OnExternalEvent) return E_NOTIMPL;
    // Exceptions must not cross into the add-in's code, so any exception from narrowing or from
    // the handler becomes E_FAIL.
    try {
      FOwner.OnExternalEvent(Narrow(source), Narrow(message), Narrow(data));
      return S_OK;
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT STDMETHODCALLTYPE CleanBuffer() override { return S_OK; }
  // IErrorLog
  HRESULT STDMETHODCALLTYPE AddError(LPCOLESTR, EXCEPINFO*) override { return S_OK; }
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type information is offered, which matches GetTypeInfo's E_NOTIMPL.
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    // Every dispatch call fails, so the add-in cannot call the host back through IDispatch.
    return E_FAIL;
  }

  // The interface pointers are released before FCom is reset, so each one is released while the
  // apartment object is still held. Calling this with nothing loaded is harmless.
  void ReleaseAll() {
    FObjLanguageExtender = {};
    FObjInitDone = {};
    FLibObj = {};
    FCom.reset();
  }

  TCOMProxyVorn& FOwner;
  ComPtr<IUnknown> FLibObj;
  ComPtr<IInitDone> FObjInitDone;
  // A non-null FObjLanguageExtender means that LoadLib fully succeeded, because every failing path
  // of LoadLib clears it. CallMethod relies on this as its loaded test.
  ComPtr<ILanguageExtender> FObjLanguageExtender;
  // The host has COM ready on its thread; a command-line host may not. Held while the add-in
  // is loaded.
  std::unique_ptr<ComApartment> FCom;
};

// Impl lives as long as the proxy; LoadLib and UnloadLib only fill and empty its pointers.
TCOMProxyVorn::TCOMProxyVorn(std::string addinName)
    : TCustomProxyVorn(std::move(addinName), std::string(), ltCOM),
      FImpl(std::make_unique<Impl>(*this)) {}

TCOMProxyVorn::~TCOMProxyVorn() {
  Shutdown();
}

int TCOMProxyVorn::LoadLib(std::string& resultDescription) {
  resultDescription.clear();
  // Unloading first means that loading again calls Done on the previous add-in and releases it
  // before a new one is created.
  UnloadLib();
  Impl& d = *FImpl;
  try {
    // The apartment is created before any COM call and kept until ReleaseAll.
    d.FCom = std::make_unique<ComApartment>();
    CLSID clsid;
    // An unregistered name fails here, and its HRESULT text becomes resultDescription.
    Check(CLSIDFromProgID(Widen(AddinName()).c_str(), &clsid));
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                           reinterpret_cast<void**>(d.FLibObj.Out())));
    Check(
        d.FLibObj->QueryInterface(kIID_IInitDone, reinterpret_cast<void**>(d.FObjInitDone.Out())));
    Check(d.FLibObj->QueryInterface(kIID_ILanguageExtender,
                                    reinterpret_cast<void**>(d.FObjLanguageExtender.Out())));
  } catch (const std::exception& e) {
    d.ReleaseAll();
    resultDescription = e.what();
    return rc::kUnknownError;
  }
  // Init runs outside the try block, so its failure leaves resultDescription empty. A success code
  // other than S_OK, such as S_FALSE, also counts as failure.
  if (d.FObjInitDone->Init(static_cast<IDispatch*>(&d)) != S_OK) {
    d.ReleaseAll();
    return rc::kDeviceNotInitialized;
  }
  return rc::kOk;
}

void TCOMProxyVorn::UnloadLib() {
  Impl& d = *FImpl;
  // ReleaseAll runs even when Done fails or nothing was loaded.
  if (d.FObjInitDone) d.FObjInitDone->Done();
  d.ReleaseAll();
}

void TCOMProxyVorn::SetLocale(std::string_view locale) {
  Impl& d = *FImpl;
  // Before a successful load there is no object, and the locale is dropped rather than kept for
  // later.
  if (!d.FLibObj) return;
  ComPtr<ILocale> localeItf;
  if (FAILED(d.FLibObj->QueryInterface(kIID_ILocale, reinterpret_cast<void**>(localeItf.Out()))) ||
      !localeItf)
    return;
  Bstr text(Widen(locale));
  localeItf->SetLocale(text.get());
}

int TCOMProxyVorn::CallMethod(std::string_view methName, TParams& params, Variant& retValue,
                              std::string& resultDescription) {
  retValue = Variant();
  resultDescription.clear();
  Impl& d = *FImpl;
  if (!d.FObjLanguageExtender) return rc::kDeviceNotInitialized;
  try {
    Bstr name(Widen(methName));
    long number = -1;
    // An unknown name is answered before any argument is converted.
    if (FAILED(d.FObjLanguageExtender->FindMethod(name.get(), &number)) || number < 0)
      return rc::kCommandNotSupported;
    win32::ScopedSafeArray array = ArgumentArray(params);
    // The raw pointer is handed over so that the add-in can replace it through &frame.
    SAFEARRAY* frame = array.Detach();
    ScopedVariant ret;
    const HRESULT status = d.FObjLanguageExtender->CallAsFunc(number, ret.get(), &frame);
    // Re-wrapping whatever frame now holds, the original or a replacement, means that exactly that
    // array is destroyed, also on the failure path below.
    array = win32::ScopedSafeArray(frame);  // the add-in may have replaced it
    if (FAILED(status)) {
      // For a method "Print" the text reads Ошибка при вызове метода "Print", then CRLF, then the
      // HRESULT's text.
      resultDescription =
          "Ошибка при вызове метода \"" + std::string(methName) + "\"\r\n" + StatusText(status);
      return rc::kUnknownError;
    }
    retValue = win32::FromVariant(*ret.get());
    const Variant back = ArgumentsBack(array.get());
    // Only the first min(params.size(), elements.size()) arguments are written back. For example,
    // with three params and a two-element array, params[2] keeps its value. A non-array result
    // leaves all params unchanged.
    if (back.IsArray()) {
      const auto& elements = back.AsArray().Elements();
      for (std::size_t i = 0; i < params.size() && i < elements.size(); ++i)
        params[i] = elements[i];
    }
  } catch (const std::exception& e) {
    // This covers ComError as well as any failure while converting names, arguments or results.
    resultDescription = e.what();
    return rc::kUnknownError;
  }
  return rc::kOk;
}

}  // namespace feliks::addins
