// The host platform's COM add-in interfaces, as both sides use them: the add-in implements
// IInitDone, ILanguageExtender and, optionally, the locale interface; the host implements
// IExtWndsSupport, IStatusLine, IPropertyProfile, IAsyncEvent, IErrorLog and IDispatch. Layouts
// and identifiers are fixed by the host platform. Windows only.
#pragma once

#include <ocidl.h>
#include <oleauto.h>
#include <windows.h>

namespace feliks::addins {

// ---- The platform's add-in interfaces ----------------------------------------------------------

struct IInitDone : IUnknown {
  // LoadLib calls this once, after both interfaces are obtained, and passes the proxy's own
  // IDispatch as the connection. Any result other than S_OK makes LoadLib release the add-in and
  // answer kDeviceNotInitialized.
  virtual HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) = 0;
  // UnloadLib calls this only when IInitDone was obtained, and before any pointer is released. Its
  // result is ignored.
  virtual HRESULT STDMETHODCALLTYPE Done() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY** info) = 0;
};

// The proxy calls only FindMethod and CallAsFunc. A failing FindMethod or a negative number from
// it counts as an unknown method.
struct ILanguageExtender : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNProps(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindProp(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPropVal(long number, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropReadable(long number, BOOL* readable) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsPropWritable(long number, BOOL* writable) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNMethods(long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMethodName(long number, long alias, BSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParamDefValue(long method, long param, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE HasRetVal(long number, BOOL* has) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) = 0;
  // The arguments are passed by address, so the add-in may put a different array in their place.
  // CallMethod therefore takes ownership of whatever pointer comes back.
  virtual HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* ret, SAFEARRAY** params) = 0;
};

// This interface is optional. SetLocale queries it again on each call and does nothing when the
// add-in lacks it.
struct ILocale : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetLocale(BSTR locale) = 0;
};

// The proxy answers E_NOTIMPL to all three methods, so the add-in never gets a window handle or a
// window from its host.
struct IExtWndsSupport : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetAppMainFrame(HWND* wnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAppMDIFrame(HWND* wnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAddInWindow(BSTR, BSTR, long, long, long, long, long,
                                                      IUnknown**) = 0;
};

struct IStatusLine : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetStatusLine(BSTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResetStatusLine() = 0;
};

// IPropertyProfile derives from IPropertyBag, so Read and Write come before RegisterProfileAs. The
// proxy's Read answers E_NOTIMPL, and its Write reports success without storing anything.
struct IPropertyProfile : IPropertyBag {
  virtual HRESULT STDMETHODCALLTYPE RegisterProfileAs(BSTR profileName) = 0;
};

// Only ExternalEvent does anything in the proxy: it is forwarded to the owner's OnExternalEvent.
// The buffer methods succeed without effect, and the depth always reads as 1.
struct IAsyncEvent : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetEventBufferDepth(long depth) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEventBufferDepth(long* depth) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExternalEvent(BSTR source, BSTR message, BSTR data) = 0;
  virtual HRESULT STDMETHODCALLTYPE CleanBuffer() = 0;
};

// Impl::QueryInterface matches these IIDs; IErrorLog, IDispatch and IUnknown are matched by the
// system's own IIDs.
inline constexpr GUID kIID_IExtWndsSupport = {
    0xEFE19EA0, 0x09E4, 0x11D2, {0xA6, 0x01, 0x00, 0x80, 0x48, 0xDA, 0x00, 0xDE}};
inline constexpr GUID kIID_IStatusLine = {
    0xAB634005, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr GUID kIID_IPropertyProfile = {
    0xAB634002, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr GUID kIID_IAsyncEvent = {
    0xAB634004, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr GUID kIID_IInitDone = {
    0xAB634001, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
inline constexpr GUID kIID_ILanguageExtender = {
    0xAB634003, 0xF13D, 0x11D0, {0xA4, 0x59, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}};
// Only SetLocale uses this, when it queries the loaded add-in.
inline constexpr GUID kIID_ILocale = {
    0xE88A191E, 0x8F52, 0x4261, {0x9F, 0xAE, 0xFF, 0x7A, 0xA8, 0x4F, 0x5D, 0x7E}};

}  // namespace feliks::addins
