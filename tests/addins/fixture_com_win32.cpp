// A COM add-in for the tests of TCOMProxyVorn (Windows only): the ten methods of a wrapped
// equipment driver through ILanguageExtender, plus "Echo", "Fail" (the call answers E_FAIL) and
// "RaiseEvent" (an external event through the host's IAsyncEvent). Its behaviour is steered by
// SetParameter: FailOpen = True makes "Open" answer false with "Bad port" [7].
//
// Registered per user (HKEY_CURRENT_USER\Software\Classes) as "FeliksTest.AddIn" by
// DllRegisterServer, so no administrator rights are needed.
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "addins/com_addin_win32.h"

namespace {

using namespace feliks::addins;

// {6B1D3C52-7A41-4E0B-9C6E-3F5A2B8D9E10}
constexpr CLSID kClsid = {
    0x6B1D3C52, 0x7A41, 0x4E0B, {0x9C, 0x6E, 0x3F, 0x5A, 0x2B, 0x8D, 0x9E, 0x10}};
// Kept equal to the ProgID that the proxy test looks up; the same string is written under both the
// ProgID key and the class's ProgID key.
constexpr const wchar_t* kProgId = L"FeliksTest.AddIn";
// Must spell the same GUID as kClsid: the registry holds this text and DllGetClassObject compares
// against the binary form.
constexpr const wchar_t* kClsidText = L"{6B1D3C52-7A41-4E0B-9C6E-3F5A2B8D9E10}";

// Finds the module that contains this function, which is the add-in DLL and not the host
// executable, without adding a reference; DllRegisterServer needs its file path for
// InprocServer32.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// One entry of the method table: the index in kMethods is the method number handed out by
// FindMethod, and params is what GetNParams reports.
struct Method {
  const wchar_t* name;
  long params;
};
// The order sets the method numbers (GetVersion is 0, RaiseEvent is 12); GetDescription's 7
// matches the seven-element array the proxy test passes.
constexpr Method kMethods[] = {
    {L"GetVersion", 0},
    {L"GetDescription", 7},
    {L"GetParameters", 1},
    {L"SetParameter", 2},
    {L"Open", 1},
    {L"Close", 1},
    {L"DeviceTest", 2},
    {L"GetAdditionalActions", 1},
    {L"DoAdditionalAction", 1},
    {L"GetLastError", 1},
    {L"Echo", 1},
    {L"Fail", 0},
    {L"RaiseEvent", 0},
};

// Access to the call's parameter array (VARIANTs, lower bound 0).
class Params {
 public:
  // array may be null when the caller passed no parameters; every accessor then reads empty text
  // and writes nothing.
  explicit Params(SAFEARRAY* array) : array_(array) {}
  // Reads element i as text. A missing array or a failed read gives an empty string, and
  // VARIANT_ALPHABOOL turns a Boolean into "True" or "False", which SetParameter depends on.
  std::wstring Text(LONG i) const {
    VARIANT v;
    VariantInit(&v);
    if (array_ == nullptr || FAILED(SafeArrayGetElement(array_, &i, &v))) return {};
    VARIANT text;
    VariantInit(&text);
    std::wstring result;
    if (SUCCEEDED(VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR)) &&
        text.bstrVal != nullptr)
      result = text.bstrVal;
    // Both VARIANTs are cleared on every path past the read, freeing the copy from
    // SafeArrayGetElement and any converted BSTR.
    VariantClear(&text);
    VariantClear(&v);
    return result;
  }
  // The array keeps its own copy of the VARIANT, so the local one is always cleared afterwards,
  // including when there is no array.
  void Set(LONG i, VARIANT value) {
    if (array_ != nullptr) SafeArrayPutElement(array_, &i, &value);
    VariantClear(&value);
  }
  void SetText(LONG i, const std::wstring& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The new BSTR belongs to v until Set clears it.
    v.bstrVal = SysAllocString(text.c_str());
    Set(i, v);
  }
  void SetLong(LONG i, long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    Set(i, v);
  }

 private:
  SAFEARRAY* array_;
};

// Clearing first frees whatever the caller's return VARIANT held, such as a BSTR, before it
// becomes a Boolean; a null pointer is ignored.
void SetBool(VARIANT* ret, bool value) {
  if (ret == nullptr) return;
  VariantClear(ret);
  ret->vt = VT_BOOL;
  ret->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The add-in object: one instance per CreateInstance call, whose lifetime follows the COM
// reference count in refs_; IUnknown is answered through the IInitDone base so that identity
// queries give one pointer.
class AddIn final : public IInitDone, public ILanguageExtender, public ILocale {
 public:
  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // *out is cleared first so that an unknown interface leaves a null pointer behind along with
    // E_NOINTERFACE.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, kIID_IInitDone))
      *out = static_cast<IInitDone*>(this);
    else if (IsEqualGUID(iid, kIID_ILanguageExtender))
      *out = static_cast<ILanguageExtender*>(this);
    else if (IsEqualGUID(iid, kIID_ILocale))
      *out = static_cast<ILocale*>(this);
    if (*out == nullptr) return E_NOINTERFACE;
    // A successful query adds the reference that the caller later gives back with Release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    // With refs_ starting at 1 for the creator, the last Release of the caller's reference brings
    // it to 0 here.
    if (left == 0) delete this;  // COM's own reference counting owns the object
    return left;
  }
  // IInitDone
  HRESULT STDMETHODCALLTYPE Init(IDispatch* connection) override {
    if (connection == nullptr) return E_POINTER;
    return connection->QueryInterface(kIID_IAsyncEvent, reinterpret_cast<void**>(&events_));
  }
  // Releases the event sink taken in Init; calling Done again does nothing because events_ is
  // reset to null.
  HRESULT STDMETHODCALLTYPE Done() override {
    if (events_ != nullptr) events_->Release();
    events_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetInfo(SAFEARRAY**) override { return S_OK; }
  // ILocale
  HRESULT STDMETHODCALLTYPE SetLocale(BSTR locale) override {
    // A null BSTR is treated as the empty locale.
    locale_ = locale != nullptr ? locale : L"";
    return S_OK;
  }
  // ILanguageExtender: only methods, no properties.
  HRESULT STDMETHODCALLTYPE RegisterExtensionAs(BSTR* name) override {
    if (name != nullptr) *name = SysAllocString(L"FeliksTest");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNProps(long* count) override { return Zero(count); }
  HRESULT STDMETHODCALLTYPE FindProp(BSTR, long* number) override { return Minus(number); }
  HRESULT STDMETHODCALLTYPE GetPropName(long, long, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropVal(long, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPropVal(long, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPropReadable(long, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsPropWritable(long, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNMethods(long* count) override {
    if (count != nullptr) *count = static_cast<long>(std::size(kMethods));
    return S_OK;
  }
  // Compares names without case, so "echo" and "ECHO" both give 10; an unknown name leaves -1 and
  // still returns S_OK.
  HRESULT STDMETHODCALLTYPE FindMethod(BSTR name, long* number) override {
    if (number == nullptr) return E_POINTER;
    *number = -1;
    for (long i = 0; i < static_cast<long>(std::size(kMethods)); ++i)
      if (name != nullptr && _wcsicmp(name, kMethods[i].name) == 0) *number = i;
    return S_OK;
  }
  // The middle argument, which selects the name's alias, is ignored: each method has a single
  // name.
  HRESULT STDMETHODCALLTYPE GetMethodName(long number, long, BSTR* name) override {
    if (name == nullptr || number < 0 || number >= static_cast<long>(std::size(kMethods)))
      return E_INVALIDARG;
    *name = SysAllocString(kMethods[number].name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNParams(long number, long* count) override {
    if (count == nullptr || number < 0 || number >= static_cast<long>(std::size(kMethods)))
      return E_INVALIDARG;
    *count = kMethods[number].params;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetParamDefValue(long, long, VARIANT* value) override {
    if (value != nullptr) VariantInit(value);
    return S_OK;
  }
  // Every method is declared to have a return value, including the ones the host calls as
  // procedures.
  HRESULT STDMETHODCALLTYPE HasRetVal(long, BOOL* has) override {
    if (has != nullptr) *has = TRUE;
    return S_OK;
  }
  // Procedures run the same code as functions; the return value lands in a local VARIANT that is
  // then freed.
  HRESULT STDMETHODCALLTYPE CallAsProc(long number, SAFEARRAY** params) override {
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = CallAsFunc(number, &ignored, params);
    VariantClear(&ignored);
    return hr;
  }
  // The number is range-checked here; after that, Run works on the method's canonical name from
  // kMethods, so its comparisons can be exact.
  HRESULT STDMETHODCALLTYPE CallAsFunc(long number, VARIANT* ret, SAFEARRAY** params) override {
    if (number < 0 || number >= static_cast<long>(std::size(kMethods))) return E_INVALIDARG;
    // A null pointer to the array becomes a Params with no array.
    Params p(params != nullptr ? *params : nullptr);
    return Run(kMethods[number].name, p, ret);
  }

 private:
  static HRESULT Zero(long* value) {
    if (value != nullptr) *value = 0;
    return S_OK;
  }
  static HRESULT Minus(long* value) {
    if (value != nullptr) *value = -1;
    return S_OK;
  }
  // A failure in the driver's own terms: the COM call still succeeds and answers false, while the
  // text and code wait for a later GetLastError.
  HRESULT Fail(VARIANT* ret, const wchar_t* text, long code) {
    lastError_ = text;
    lastCode_ = code;
    SetBool(ret, false);
    return S_OK;
  }

  // Dispatches by name. Output parameters are written through p and the result through ret, which
  // has to be non-null, as CallAsFunc and CallAsProc both ensure.
  HRESULT Run(const std::wstring& name, Params& p, VARIANT* ret) {
    if (name == L"GetVersion") {
      VariantClear(ret);
      ret->vt = VT_BSTR;
      ret->bstrVal = SysAllocString(L"3.2.1");
    } else if (name == L"GetDescription") {
      // Only elements 0, 1 and 3 are written; the rest keep whatever the caller passed.
      p.SetText(0, L"COM test driver");
      // locale_ holds whatever SetLocale set last, empty before that call.
      p.SetText(1, L"Locale " + locale_);
      p.SetLong(3, 2004);
      SetBool(ret, true);
    } else if (name == L"GetParameters") {
      p.SetText(0,
                L"<S><Page><Parameter Name=\"FailOpen\" TypeValue=\"Boolean\" "
                L"DefaultValue=\"False\"/></Page></S>");
      SetBool(ret, true);
    } else if (name == L"GetAdditionalActions") {
      p.SetText(0, L"<A><Action Name=\"Beep\" Caption=\"Beep\"/></A>");
      SetBool(ret, true);
    } else if (name == L"SetParameter") {
      // Only FailOpen is kept; any value other than "True" (ignoring case) turns it off again, for
      // example "False" or "1".
      if (p.Text(0) == L"FailOpen") failOpen_ = _wcsicmp(p.Text(1).c_str(), L"True") == 0;
      SetBool(ret, true);
    } else if (name == L"Open") {
      // With FailOpen set, Open answers false and GetLastError then gives "Bad port" with code 7.
      if (failOpen_) return Fail(ret, L"Bad port", 7);
      p.SetText(0, L"com-1");
      SetBool(ret, true);
    } else if (name == L"GetLastError") {
      // Gives back the latest failure stored by Fail; successful calls do not clear it.
      p.SetText(0, lastError_);
      VariantClear(ret);
      ret->vt = VT_I4;
      ret->lVal = lastCode_;
    } else if (name == L"Echo") {
      // Example: "чек" becomes "чек!" in parameter 0, and the return value is read back from the
      // array so it carries the same text.
      p.SetText(0, p.Text(0) + L"!");
      VariantClear(ret);
      ret->vt = VT_BSTR;
      ret->bstrVal = SysAllocString(p.Text(0).c_str());
    } else if (name == L"Fail") {
      // Unlike Fail in Run, this is a COM-level failure of the call itself.
      return E_FAIL;
    } else if (name == L"RaiseEvent") {
      // Without the sink from Init there is no way to send the event.
      if (events_ == nullptr) return E_UNEXPECTED;
      BSTR source = SysAllocString(L"Source"), message = SysAllocString(L"Message"),
           data = SysAllocString(L"Data");
      const HRESULT hr = events_->ExternalEvent(source, message, data);
      SysFreeString(source);
      SysFreeString(message);
      SysFreeString(data);
      // The result tells whether the host accepted the event; the three strings are freed
      // regardless.
      SetBool(ret, SUCCEEDED(hr));
    } else {
      // Reached only by Close, DeviceTest and DoAdditionalAction, since every other name in
      // kMethods has its own branch.
      SetBool(ret, true);  // Close, DeviceTest, DoAdditionalAction
    }
    return S_OK;
  }

  // Starts at 1, the reference held by CreateInstance until it hands the object over.
  LONG refs_ = 1;
  IAsyncEvent* events_ = nullptr;
  std::wstring locale_;
  std::wstring lastError_;
  long lastCode_ = 0;
  bool failOpen_ = false;
};

// The class factory, a single static object; its reference counts are fixed values because it is
// never deleted.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory))
               ? static_cast<IClassFactory*>(this)
               : nullptr;
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // a static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Creates the object with one reference, lets QueryInterface add the caller's reference, then
  // drops its own: on success the count ends at 1, on an unknown interface it falls to 0 and the
  // object deletes itself.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    AddIn* addIn = new (std::nothrow) AddIn;  // owned by its COM reference count
    if (addIn == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = addIn->QueryInterface(iid, out);
    addIn->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Creates or opens path under root and writes one string value; a null name writes the key's
// default value.
bool SetKey(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size in bytes includes the terminating zero: "Apartment", nine characters, takes (9 + 1) *
  // 2 = 20 bytes.
  const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace

// Hands out the one factory for this add-in's class only; any other CLSID is refused.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  static Factory factory;
  if (!IsEqualGUID(clsid, kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, out);
}

// S_FALSE asks COM to keep the DLL loaded; the test itself frees it in TearDown.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllRegisterServer() {
  // MAX_PATH limits the module path; a failed lookup makes registration fail before any key is
  // written.
  wchar_t path[MAX_PATH];
  if (GetModuleFileNameW(ThisModule(), path, MAX_PATH) == 0) return E_FAIL;
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsidKey = classes + L"CLSID\\" + kClsidText;
  // Writes the ProgID-to-CLSID link, the CLSID-to-ProgID links and the in-process server path with
  // apartment threading; the first key that fails stops the chain and gives false.
  const auto registerUnder = [&](HKEY root) {
    return SetKey(root, classes + kProgId + L"\\CLSID", nullptr, kClsidText) &&
           SetKey(root, clsidKey, nullptr, kProgId) &&
           SetKey(root, clsidKey + L"\\ProgID", nullptr, kProgId) &&
           SetKey(root, clsidKey + L"\\InprocServer32", nullptr, path) &&
           SetKey(root, clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
  };
  if (!registerUnder(HKEY_CURRENT_USER)) return E_FAIL;
  // Some COM runtimes (Wine among them) resolve ProgIDs from the machine's classes only; there
  // the per-user keys are mirrored into the machine's, when the account may write them.
  CLSID found{};
  // When the per-user keys are not visible through CLSIDFromProgID, the same keys are also written
  // under the machine's root; the outcome of that attempt does not change the S_OK returned.
  if (CLSIDFromProgID(kProgId, &found) != S_OK) registerUnder(HKEY_LOCAL_MACHINE);
  return S_OK;
}

// Removes the ProgID and CLSID trees from both roots; a tree that is missing or cannot be removed
// is passed over, and the result is always S_OK.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllUnregisterServer() {
  const std::wstring classes = L"Software\\Classes\\";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    RegDeleteTreeW(root, (classes + kProgId).c_str());
    RegDeleteTreeW(root, (classes + L"CLSID\\" + kClsidText).c_str());
  }
  return S_OK;
}
