/*
 * Creates the driver from its ProgID as an in-process automation object and calls its methods by
 * name the way a host does: GetIDsOfNames, then Invoke with InData and OutData by reference and a
 * zero timeout. The result must be a Boolean. Settings and SetSetting are built on Call and read
 * or write the GetSettings and SetSettings tables. Each failure throws a StepFailure that carries
 * the HRESULT in hex.
 */
#include "driver_object_win32.h"

#include "com/variant_convert_win32.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

namespace {

std::string HexCode(HRESULT hr) {
  char code[16];
  // Eight hex digits, so E_FAIL prints as 0x80004005.
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  return code;
}

}  // namespace

DriverObject::DriverObject(const wchar_t* progId) {
  CLSID clsid{};
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr))
    throw StepFailure("ProgID " + Utf8(progId) + " is not registered: " + HexCode(hr));
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                        reinterpret_cast<void**>(object_.Out()));
  if (FAILED(hr)) throw StepFailure("creating " + Utf8(progId) + " failed: " + HexCode(hr));
}

bool DriverObject::Call(const wchar_t* method, const Variant& in, Variant& out) {
  std::wstring name(method);
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr))
    throw StepFailure("the driver has no method " + Utf8(method) + ": " + HexCode(hr));

  win32::ScopedVariant inData, outData, result;
  win32::ToVariant(in, *inData.get());
  VARIANT args[3];
  for (auto& arg : args) VariantInit(&arg);
  // Arguments go in reverse order: Timeout, OutData, InData.
  V_VT(&args[0]) = VT_I4;
  V_I4(&args[0]) = 0;
  V_VT(&args[1]) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&args[1]) = outData.get();
  V_VT(&args[2]) = VT_BYREF | VT_VARIANT;
  V_VARIANTREF(&args[2]) = inData.get();
  DISPPARAMS params{args, nullptr, 3, 0};
  EXCEPINFO exception{};
  UINT argError = 0;
  hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(),
                       &exception, &argError);
  if (FAILED(hr)) {
    std::string text = Utf8(method) + " failed: " + HexCode(hr);
    if (exception.bstrDescription != nullptr) {
      text += ": ";
      text += win32::Narrow(exception.bstrDescription);
    }
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    throw StepFailure(text);
  }
  // OutData is converted before the Boolean is checked, so a False answer still hands back its
  // OutData.
  out = win32::FromVariant(*outData.get());
  const Variant answer = win32::FromVariant(*result.get());
  if (answer.Kind() != VarKind::Bool) {
    throw StepFailure(Utf8(method) + " did not answer a Boolean");
  }
  return answer.AsBool();
}

std::map<std::string, Variant> DriverObject::Settings() {
  Variant out;
  if (!Call(L"GetSettings", Variant(), out)) throw StepFailure("GetSettings answered False");
  if (!out.IsArray() || out.AsArray().Size() != 1 || !out.AsArray().At(0).IsArray()) {
    throw StepFailure("GetSettings did not give a one-table array");
  }
  const VariantArray& table = out.AsArray().At(0).AsArray();
  if (table.Dims() != 2) throw StepFailure("the settings table is not two-dimensional");
  std::map<std::string, Variant> settings;
  // Table columns along the first dimension hold the ID and then the value, one setting per row; a
  // repeated ID keeps the later row's value.
  for (std::int32_t row = table.Lower(1); row <= table.Upper(1); ++row) {
    settings[table.At(table.Lower(0), row).ToString()] = table.At(table.Lower(0) + 1, row);
  }
  return settings;
}

void DriverObject::SetSetting(const std::string& id, const Variant& value) {
  // Seven attribute slots for one row; only the ID and the value are filled.
  VariantArray table = VariantArray::Make2D(7, 1);
  table.At(0, 0) = Variant(id);
  table.At(1, 0) = value;
  Variant out;
  // The row goes inside a one-element list, the same shape GetSettings answers with.
  if (!Call(L"SetSettings", Variant(VariantArray::FromList({Variant(std::move(table))})), out)) {
    throw StepFailure("SetSettings of " + id + " answered False");
  }
}

}  // namespace feliks::guitest
