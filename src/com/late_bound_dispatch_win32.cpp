/*
 * Calls a method of an IDispatch object by name with Variant arguments. CallMethod resolves the
 * name to a DISPID and converts each argument into a call frame, last argument first, as IDispatch
 * expects. It invokes the method, then converts the result and every by-reference argument back
 * into Variants. VariantList owns each VARIANT of the frame, the reference targets and the result,
 * and clears them on every exit, throws included. CallErrorText picks the callee's own description
 * or a generic text with the HRESULT.
 */
#include <windows.h>

#include "com/late_bound_dispatch_win32.h"

#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "com/variant_convert_win32.h"

namespace feliks::win32 {
namespace {

// VARIANTs of one call frame, cleared when the call is over.
class VariantList {
 public:
  explicit VariantList(std::size_t count) : items_(count) {
    for (VARIANT& v : items_) VariantInit(&v);
  }
  VariantList(const VariantList&) = delete;
  VariantList& operator=(const VariantList&) = delete;
  ~VariantList() {
    for (VARIANT& v : items_) VariantClear(&v);
  }
  VARIANT& operator[](std::size_t i) { return items_[i]; }
  VARIANT* data() { return items_.data(); }

 private:
  std::vector<VARIANT> items_;
};

std::string CallErrorText(std::string_view name, HRESULT hr, ScopedExcepInfo& exception) {
  if (hr == DISP_E_EXCEPTION) {
    // Some servers leave EXCEPINFO empty and supply a callback that fills it on demand; it has to
    // run before the description is read.
    if (exception.info.pfnDeferredFillIn != nullptr)
      exception.info.pfnDeferredFillIn(&exception.info);
    std::string description = Narrow(exception.info.bstrDescription);
    if (!description.empty()) return description;
  }
  return "Ошибка вызова метода \"" + std::string(name) + "\": " + HexCode(hr);
}

}  // namespace

Variant DispatchObject::CallMethod(std::string_view name, std::span<Variant> args,
                                   std::span<const bool> byRef) {
  if (!dispatch_) throw LateBoundError("Объект недоступен");
  std::wstring wideName = Widen(name);
  LPOLESTR names[] = {wideName.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    throw LateBoundError("Метод \"" + std::string(name) + "\" не найден: " + HexCode(hr));
  }

  const std::size_t count = args.size();
  // Declared before frame, so it is destroyed after it; frame slots point into this list until the
  // values are copied back.
  VariantList referenced(count);  // values passed by reference live here
  VariantList frame(count);       // the call frame, last argument first
  try {
    for (std::size_t i = 0; i < count; ++i) {
      // Argument i goes to slot count-1-i: with three arguments, args[0] lands in frame[2].
      VARIANT& slot = frame[count - 1 - i];
      if (i < byRef.size() && byRef[i]) {
        ToVariant(args[i], referenced[i]);
        V_VT(&slot) = VT_BYREF | VT_VARIANT;
        V_VARIANTREF(&slot) = &referenced[i];
      } else {
        ToVariant(args[i], slot);
      }
    }
  } catch (const ConversionError& error) {
    throw LateBoundError(error.what());
  }

  DISPPARAMS params{frame.data(), nullptr, static_cast<UINT>(count), 0};
  VariantList result(1);
  ScopedExcepInfo exception;
  UINT argError = 0;
  // DISPATCH_PROPERTYGET is added so that a name which is a property, not a method, can also be
  // read this way.
  hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                         &params, &result[0], &exception.info, &argError);
  if (FAILED(hr)) throw LateBoundError(CallErrorText(name, hr, exception));

  try {
    // Only flags present in byRef are read; arguments beyond its end were passed by value and stay
    // as they were.
    for (std::size_t i = 0; i < count && i < byRef.size(); ++i) {
      if (byRef[i]) args[i] = FromVariant(referenced[i]);
    }
    return FromVariant(result[0]);
  } catch (const ConversionError& error) {
    throw LateBoundError(error.what());
  }
}

}  // namespace feliks::win32
