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
#include "core/result_codes.h"
#include "core/text.h"

namespace feliks::addins {
namespace {

class ComError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::wstring Wide(std::string_view utf8) {
  const std::u16string u16 = text::Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string Utf8(const wchar_t* wide) {
  if (wide == nullptr) return {};
  const std::wstring w(wide);
  return text::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

// The system's text for a status.
std::string StatusText(HRESULT status) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length != 0 && buffer != nullptr) {
    message = text::Trim(Utf8(buffer));
    LocalFree(buffer);
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return message.empty() ? std::string(code) : message + " (" + code + ")";
}

void Check(HRESULT status) {
  if (FAILED(status)) throw ComError(StatusText(status));
}

// A BSTR owned for the length of a call.
class Bstr {
 public:
  explicit Bstr(std::string_view utf8) : b_(SysAllocString(Wide(utf8).c_str())) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }

 private:
  BSTR b_;
};

// ---- Variant <-> VARIANT
// -------------------------------------------------------------------------

void ToVariant(const Variant& v, VARIANT& out);

SAFEARRAY* ToSafeArray(const VariantArray& array) {
  if (array.Dims() != 1) throw ComError("Неподдерживаемый тип массива.");
  SAFEARRAYBOUND bound{static_cast<ULONG>(array.Bound(0).count), array.Lower(0)};
  SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (sa == nullptr) throw ComError(StatusText(E_OUTOFMEMORY));
  for (LONG i = 0; i < static_cast<LONG>(array.Size()); ++i) {
    VARIANT element;
    VariantInit(&element);
    ToVariant(array.Elements()[i], element);
    LONG index = array.Lower(0) + i;
    const HRESULT hr = SafeArrayPutElement(sa, &index, &element);
    VariantClear(&element);
    if (FAILED(hr)) {
      SafeArrayDestroy(sa);
      Check(hr);
    }
  }
  return sa;
}

void ToVariant(const Variant& v, VARIANT& out) {
  VariantInit(&out);
  switch (v.Kind()) {
    case VarKind::Null:
      out.vt = VT_NULL;
      break;
    case VarKind::Int16:
      out.vt = VT_I2;
      out.iVal = v.AsInt16();
      break;
    case VarKind::Int32:
      out.vt = VT_I4;
      out.lVal = v.AsInt32();
      break;
    case VarKind::Single:
      out.vt = VT_R4;
      out.fltVal = v.AsSingle();
      break;
    case VarKind::Double:
      out.vt = VT_R8;
      out.dblVal = v.AsDouble();
      break;
    case VarKind::Currency:
      out.vt = VT_CY;
      out.cyVal.int64 = v.AsCurrency().scaled;
      break;
    case VarKind::Date:
      out.vt = VT_DATE;
      out.date = v.AsDate().days;
      break;
    case VarKind::String:
      out.vt = VT_BSTR;
      out.bstrVal = SysAllocString(Wide(v.AsString()).c_str());
      break;
    case VarKind::Bool:
      out.vt = VT_BOOL;
      out.boolVal = v.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VarKind::Byte:
      out.vt = VT_UI1;
      out.bVal = v.AsByte();
      break;
    case VarKind::Array:
      out.vt = VT_ARRAY | VT_VARIANT;
      out.parray = ToSafeArray(v.AsArray());
      break;
    default:
      break;  // Empty, and objects the proxy cannot hand over
  }
}

Variant FromVariant(const VARIANT& in);

Variant FromSafeArray(SAFEARRAY* sa, VARTYPE vt) {
  if (sa == nullptr) return Variant();
  if (SafeArrayGetDim(sa) != 1 || (vt != VT_VARIANT && vt != VT_UI1))
    throw ComError("Неподдерживаемый тип массива.");
  LONG lower = 0, upper = -1;
  Check(SafeArrayGetLBound(sa, 1, &lower));
  Check(SafeArrayGetUBound(sa, 1, &upper));
  VariantArray array({ArrayBound{lower, upper - lower + 1}});
  for (LONG i = lower; i <= upper; ++i) {
    if (vt == VT_UI1) {
      unsigned char b = 0;
      Check(SafeArrayGetElement(sa, &i, &b));
      array.At(i) = Variant(static_cast<std::uint8_t>(b));
    } else {
      VARIANT element;
      VariantInit(&element);
      Check(SafeArrayGetElement(sa, &i, &element));
      try {
        array.At(i) = FromVariant(element);
      } catch (...) {
        VariantClear(&element);
        throw;
      }
      VariantClear(&element);
    }
  }
  return Variant(std::move(array));
}

Variant FromVariant(const VARIANT& in) {
  if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal != nullptr) return FromVariant(*in.pvarVal);
  VARIANT value;
  VariantInit(&value);
  if (in.vt & VT_BYREF) {
    Check(VariantCopyInd(&value, const_cast<VARIANT*>(&in)));
  } else {
    Check(VariantCopy(&value, const_cast<VARIANT*>(&in)));
  }
  Variant result;
  const VARTYPE vt = value.vt;
  try {
    if (vt & VT_ARRAY) {
      result = FromSafeArray(value.parray, static_cast<VARTYPE>(vt & VT_TYPEMASK));
    } else {
      switch (vt) {
        case VT_EMPTY:
          break;
        case VT_NULL:
          result = Variant::Null();
          break;
        case VT_I2:
          result = Variant(static_cast<std::int16_t>(value.iVal));
          break;
        case VT_I4:
        case VT_INT:
          result = Variant(static_cast<std::int32_t>(value.lVal));
          break;
        case VT_R4:
          result = Variant(value.fltVal);
          break;
        case VT_R8:
          result = Variant(value.dblVal);
          break;
        case VT_CY:
          result = Variant(Currency{value.cyVal.int64});
          break;
        case VT_DATE:
          result = Variant(OleDate{value.date});
          break;
        case VT_BSTR:
          result = Variant(Utf8(value.bstrVal));
          break;
        case VT_BOOL:
          result = Variant(value.boolVal != VARIANT_FALSE);
          break;
        case VT_UI1:
          result = Variant(static_cast<std::uint8_t>(value.bVal));
          break;
        case VT_I8:
          result = Variant(static_cast<double>(value.llVal));
          break;
        default:
          throw ComError("Неподдерживаемый тип данных");
      }
    }
  } catch (...) {
    VariantClear(&value);
    throw;
  }
  VariantClear(&value);
  return result;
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
  explicit Impl(TCOMProxyVorn& owner) : owner_(owner) {}

  // IUnknown: the six host interfaces (and IUnknown itself, which COM identity needs).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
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
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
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
  HRESULT STDMETHODCALLTYPE ResetStatusLine() override { return S_OK; }
  // IPropertyProfile
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR, VARIANT*, IErrorLog*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR, VARIANT*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RegisterProfileAs(BSTR) override { return S_OK; }
  // IAsyncEvent
  HRESULT STDMETHODCALLTYPE SetEventBufferDepth(long) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetEventBufferDepth(long* depth) override {
    if (depth != nullptr) *depth = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExternalEvent(BSTR source, BSTR message, BSTR data) override {
    if (!owner_.OnExternalEvent) return E_NOTIMPL;
    try {
      owner_.OnExternalEvent(Utf8(source), Utf8(message), Utf8(data));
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
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_FAIL;
  }

  void ReleaseAll() {
    if (FObjLanguageExtender) FObjLanguageExtender->Release();
    if (FObjInitDone) FObjInitDone->Release();
    if (FLibObj) FLibObj->Release();
    FObjLanguageExtender = nullptr;
    FObjInitDone = nullptr;
    FLibObj = nullptr;
    if (comInitialized_) CoUninitialize();
    comInitialized_ = false;
  }

  TCOMProxyVorn& owner_;
  IUnknown* FLibObj = nullptr;
  IInitDone* FObjInitDone = nullptr;
  ILanguageExtender* FObjLanguageExtender = nullptr;
  bool comInitialized_ = false;
};

TCOMProxyVorn::TCOMProxyVorn(std::string addinName)
    : TCustomProxyVorn(std::move(addinName), std::string(), ltCOM),
      impl_(std::make_unique<Impl>(*this)) {}

TCOMProxyVorn::~TCOMProxyVorn() {
  Shutdown();
}

int TCOMProxyVorn::LoadLib(std::string& resultDescription) {
  resultDescription.clear();
  UnloadLib();
  Impl& d = *impl_;
  try {
    // The host has COM ready on its thread; a command-line host may not.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    d.comInitialized_ = SUCCEEDED(init);
    CLSID clsid;
    Check(CLSIDFromProgID(Wide(AddinName()).c_str(), &clsid));
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                           reinterpret_cast<void**>(&d.FLibObj)));
    Check(d.FLibObj->QueryInterface(kIID_IInitDone, reinterpret_cast<void**>(&d.FObjInitDone)));
    Check(d.FLibObj->QueryInterface(kIID_ILanguageExtender,
                                    reinterpret_cast<void**>(&d.FObjLanguageExtender)));
  } catch (const std::exception& e) {
    d.ReleaseAll();
    resultDescription = e.what();
    return rc::kUnknownError;
  }
  if (d.FObjInitDone->Init(static_cast<IDispatch*>(&d)) != S_OK) {
    d.ReleaseAll();
    return rc::kDeviceNotInitialized;
  }
  return rc::kOk;
}

void TCOMProxyVorn::UnloadLib() {
  Impl& d = *impl_;
  if (d.FObjInitDone != nullptr) d.FObjInitDone->Done();
  d.ReleaseAll();
}

void TCOMProxyVorn::SetLocale(std::string_view locale) {
  Impl& d = *impl_;
  if (d.FLibObj == nullptr) return;
  ILocale* localeItf = nullptr;
  if (FAILED(d.FLibObj->QueryInterface(kIID_ILocale, reinterpret_cast<void**>(&localeItf))) ||
      localeItf == nullptr)
    return;
  Bstr text(locale);
  localeItf->SetLocale(text.get());
  localeItf->Release();
}

int TCOMProxyVorn::CallMethod(std::string_view methName, TParams& params, Variant& retValue,
                              std::string& resultDescription) {
  retValue = Variant();
  resultDescription.clear();
  Impl& d = *impl_;
  if (d.FObjLanguageExtender == nullptr) return rc::kDeviceNotInitialized;
  SAFEARRAY* array = nullptr;
  VARIANT ret;
  VariantInit(&ret);
  int code = rc::kOk;
  try {
    Bstr name(methName);
    long number = -1;
    if (FAILED(d.FObjLanguageExtender->FindMethod(name.get(), &number)) || number < 0)
      return rc::kCommandNotSupported;
    array = ToSafeArray(VariantArray::FromList(params));
    const HRESULT status = d.FObjLanguageExtender->CallAsFunc(number, &ret, &array);
    if (FAILED(status)) {
      resultDescription =
          "Ошибка при вызове метода \"" + std::string(methName) + "\"\r\n" + StatusText(status);
      code = rc::kUnknownError;
    } else {
      retValue = FromVariant(ret);
      const Variant back = FromSafeArray(array, VT_VARIANT);
      const auto& elements = back.AsArray().Elements();
      for (std::size_t i = 0; i < params.size() && i < elements.size(); ++i)
        params[i] = elements[i];
    }
  } catch (const std::exception& e) {
    resultDescription = e.what();
    code = rc::kUnknownError;
  }
  VariantClear(&ret);
  if (array != nullptr) SafeArrayDestroy(array);
  return code;
}

}  // namespace feliks::addins
