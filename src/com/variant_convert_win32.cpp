/*
 * Converts between COM VARIANTs and the driver's Variant in both directions, and writes values
 * back into a host's by-reference arguments. FromVariant follows reference chains, then hands
 * arrays to FromSafeArray and everything else to FromScalar. FromScalar reads each scalar kind
 * directly or through its pointer, mapping kinds the driver lacks onto one that holds the value.
 * ToVariant builds new VARIANTs, with arrays as SAFEARRAYs of VT_VARIANT built by ToSafeArray.
 * WriteBack walks the same kind of chain, then either stores into a typed slot through StoreTyped
 * or replaces a referenced variant; its failures all carry one fixed text.
 */
#include <windows.h>

#include "com/variant_convert_win32.h"

#include <oleauto.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "com/com_ptr_win32.h"
#include "com/late_bound_dispatch_win32.h"
#include "core/late_bound.h"
#include "core/text.h"

namespace feliks::win32 {

namespace {

// A chain of references to variants longer than this is taken as a loop built by a broken
// caller, not as data.
constexpr int kMaxReferenceDepth = 64;

// Walks VT_BYREF|VT_VARIANT links to the first variant that is not one. A null link throws, and so
// does a chain that goes past kMaxReferenceDepth links, so a loop ends in an error.
const VARIANT& FollowVariantRefs(const VARIANT& value) {
  const VARIANT* v = &value;
  for (int depth = 0; V_VT(v) == (VT_BYREF | VT_VARIANT); ++depth) {
    if (V_VARIANTREF(v) == nullptr || depth == kMaxReferenceDepth) {
      throw ConversionError("Неверная ссылка на значение параметра");
    }
    v = V_VARIANTREF(v);
  }
  return *v;
}

[[noreturn]] void ThrowUnsupported(VARTYPE vt) {
  throw ConversionError("Тип значения не поддерживается: " + std::to_string(vt));
}

// The value of a scalar slot, by value or through the reference.
#define FELIKS_READ(v, field, reffield) \
  (((V_VT(&(v)) & VT_BYREF) == 0) ? (v).field : Deref((v).reffield))

// FELIKS_READ reads through this in the by-reference case, so a null pointer becomes a
// ConversionError.
template <class T>
T Deref(T* p) {
  if (p == nullptr) throw ConversionError("Неверная ссылка на значение параметра");
  return *p;
}

// Values in the Int32 range stay integers and wider ones become doubles: 3000000000 from a VT_UI4
// comes back as the double 3e9.
Variant FromInt64(std::int64_t n) {
  if (n >= std::numeric_limits<std::int32_t>::min() &&
      n <= std::numeric_limits<std::int32_t>::max()) {
    return Variant(static_cast<std::int32_t>(n));
  }
  return Variant(static_cast<double>(n));
}

Variant FromDispatch(IDispatch* dispatch) {
  // A null object reference reads as a Variant holding an empty object pointer, not as Empty.
  if (dispatch == nullptr) return Variant(std::shared_ptr<LateBoundObject>());
  return Variant(std::shared_ptr<LateBoundObject>(
      std::make_shared<DispatchObject>(ComPtr<IDispatch>::Share(dispatch))));
}

Variant FromUnknown(IUnknown* unknown) {
  if (unknown == nullptr) return Variant(std::shared_ptr<LateBoundObject>());
  ComPtr<IDispatch> dispatch;
  // Only objects that also expose IDispatch can be called by name, so a bare IUnknown has to
  // answer QueryInterface for it.
  if (FAILED(unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Out())))) {
    throw ConversionError("Объект не поддерживает позднее связывание (IDispatch)");
  }
  return Variant(std::shared_ptr<LateBoundObject>(std::make_shared<DispatchObject>(dispatch)));
}

// A decimal keeps its exact value as currency when it has at most four decimals and fits.
Variant FromDecimal(const DECIMAL& dec) {
  CY cy;
  // Currency holds a 64-bit integer scaled by 10000, so 12.3456 converts exactly; a fifth decimal,
  // or a value too large, falls through to double.
  if (dec.scale <= 4 && SUCCEEDED(VarCyFromDec(const_cast<DECIMAL*>(&dec), &cy))) {
    return Variant(Currency{cy.int64});
  }
  double d = 0;
  if (FAILED(VarR8FromDec(const_cast<DECIMAL*>(&dec), &d))) ThrowUnsupported(VT_DECIMAL);
  return Variant(d);
}

Variant FromSafeArray(SAFEARRAY* array, VARTYPE elementType);

Variant FromScalar(const VARIANT& v) {
  const VARTYPE vt = V_VT(&v);
  // Switching on the masked type lets one case serve a value and its VT_BYREF form; FELIKS_READ
  // picks which union member is read.
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_ERROR:  // an omitted optional argument
      return Variant();
    case VT_NULL:
      return Variant::Null();
    case VT_I2:
      return Variant(static_cast<std::int16_t>(FELIKS_READ(v, iVal, piVal)));
    case VT_I4:
      return Variant(static_cast<std::int32_t>(FELIKS_READ(v, lVal, plVal)));
    case VT_INT:
      return Variant(static_cast<std::int32_t>(FELIKS_READ(v, intVal, pintVal)));
    case VT_R4:
      return Variant(FELIKS_READ(v, fltVal, pfltVal));
    case VT_R8:
      return Variant(FELIKS_READ(v, dblVal, pdblVal));
    case VT_CY:
      return Variant(Currency{FELIKS_READ(v, cyVal, pcyVal).int64});
    case VT_DATE:
      return Variant(OleDate{FELIKS_READ(v, date, pdate)});
    case VT_BSTR:
      return Variant(Narrow(FELIKS_READ(v, bstrVal, pbstrVal)));
    case VT_DISPATCH:
      return FromDispatch(FELIKS_READ(v, pdispVal, ppdispVal));
    case VT_UNKNOWN:
      return FromUnknown(FELIKS_READ(v, punkVal, ppunkVal));
    case VT_BOOL:
      return Variant(FELIKS_READ(v, boolVal, pboolVal) != VARIANT_FALSE);
    case VT_UI1:
      return Variant(static_cast<std::uint8_t>(FELIKS_READ(v, bVal, pbVal)));
    case VT_I1:
      // The driver has no signed byte kind, so VT_I1 widens to Int16: -5 stays -5.
      return Variant(static_cast<std::int16_t>(FELIKS_READ(v, cVal, pcVal)));
    case VT_UI2:
      // Every unsigned 16-bit value fits in Int32, up to 65535.
      return Variant(static_cast<std::int32_t>(FELIKS_READ(v, uiVal, puiVal)));
    case VT_UI4:
      return FromInt64(FELIKS_READ(v, ulVal, pulVal));
    case VT_UINT:
      return FromInt64(FELIKS_READ(v, uintVal, puintVal));
    case VT_I8:
      return FromInt64(FELIKS_READ(v, llVal, pllVal));
    case VT_UI8: {
      const ULONGLONG n = FELIKS_READ(v, ullVal, pullVal);
      // Values above 2^63-1 cannot pass through FromInt64's signed parameter, so the Int32 test is
      // made here on the unsigned value.
      if (n <= static_cast<ULONGLONG>(std::numeric_limits<std::int32_t>::max())) {
        return Variant(static_cast<std::int32_t>(n));
      }
      return Variant(static_cast<double>(n));
    }
    case VT_DECIMAL:
      return FromDecimal((vt & VT_BYREF) ? Deref(v.pdecVal) : v.decVal);
    case VT_VARIANT:
      if (vt & VT_BYREF) return FromVariant(Deref(v.pvarVal));
      break;
    default:
      break;
  }
  // Reached for kinds outside the switch and for a by-value VT_VARIANT, which holds no value of
  // its own.
  ThrowUnsupported(vt);
}

#undef FELIKS_READ

// Locks the array data for as long as the holder lives; the destructor unlocks it even when an
// element conversion throws halfway.
class ArrayDataAccess {
 public:
  explicit ArrayDataAccess(SAFEARRAY* array) : array_(array) {
    if (FAILED(SafeArrayAccessData(array_, &data_))) {
      throw ConversionError("Массив недоступен");
    }
  }
  ArrayDataAccess(const ArrayDataAccess&) = delete;
  ArrayDataAccess& operator=(const ArrayDataAccess&) = delete;
  ~ArrayDataAccess() { SafeArrayUnaccessData(array_); }
  unsigned char* data() const { return static_cast<unsigned char*>(data_); }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
};

// Element kind of an array: from the descriptor, or from the enclosing VARIANT's type.
VARTYPE ElementType(SAFEARRAY* array, VARTYPE fromVariant) {
  VARTYPE vt = VT_EMPTY;
  // An array that records no element type reports VT_EMPTY or fails, so the type named by the
  // enclosing VARIANT is used instead.
  if (SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt != VT_EMPTY) return vt;
  return fromVariant;
}

Variant FromSafeArray(SAFEARRAY* array, VARTYPE elementType) {
  if (array == nullptr) return Variant(VariantArray());  // an array never dimensioned
  const UINT dims = SafeArrayGetDim(array);
  std::vector<ArrayBound> bounds(dims);
  for (UINT d = 0; d < dims; ++d) {
    LONG lower = 0;
    LONG upper = -1;
    SafeArrayGetLBound(array, d + 1, &lower);
    SafeArrayGetUBound(array, d + 1, &upper);
    // The count is upper - lower + 1: bounds 1..3 give 3. If the bound calls fail, lower 0 and
    // upper -1 give a count of 0.
    bounds[d] = ArrayBound{lower, upper - lower + 1};
  }
  VariantArray result(std::move(bounds));
  // A dimension of length zero leaves nothing to lock or read.
  if (result.Size() == 0) return Variant(std::move(result));

  const VARTYPE vt = ElementType(array, elementType);
  const UINT size = SafeArrayGetElemsize(array);
  ArrayDataAccess access(array);
  // Elements lie with the first index varying fastest, the order VariantArray keeps too.
  std::vector<Variant>& elements = result.Elements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Cells are addressed by byte offset with the descriptor's element size, which works for any
    // element kind.
    void* cell = access.data() + i * size;
    if (vt == VT_VARIANT) {
      elements[i] = FromVariant(*static_cast<VARIANT*>(cell));
    } else {
      VARIANT view;
      VariantInit(&view);
      // Each non-variant cell is wrapped in a by-reference view, so FromScalar reads it as it
      // reads a host's typed slot. The view owns nothing and is never cleared.
      V_VT(&view) = static_cast<VARTYPE>(vt | VT_BYREF);
      V_BYREF(&view) = cell;
      elements[i] = FromScalar(view);
    }
  }
  return Variant(std::move(result));
}

// ---- Variant -> VARIANT ------------------------------------------------------------------

SAFEARRAY* ToSafeArray(const VariantArray& array) {
  std::vector<SAFEARRAYBOUND> bounds;
  for (const ArrayBound& b : array.Bounds()) {
    // VariantArray keeps the lower bound and count of each dimension; SAFEARRAYBOUND takes the
    // count first.
    bounds.push_back(SAFEARRAYBOUND{static_cast<ULONG>(b.count), b.lower});
  }
  ScopedSafeArray result(
      SafeArrayCreate(VT_VARIANT, static_cast<UINT>(bounds.size()), bounds.data()));
  if (!result.get()) throw ConversionError("Недостаточно памяти для массива");
  if (array.Size() > 0) {
    // access lives only in this block, so the data is unlocked before result can destroy the
    // array. If an element throws, the cells filled so far are freed with the array.
    ArrayDataAccess access(result.get());
    auto* cells = reinterpret_cast<VARIANT*>(access.data());
    for (std::size_t i = 0; i < array.Size(); ++i) ToVariant(array.Elements()[i], cells[i]);
  }
  // Ownership passes to the caller, which stores the pointer in a VARIANT.
  return result.Detach();
}

}  // namespace

Variant FromVariant(const VARIANT& value) {
  const VARIANT& v = FollowVariantRefs(value);
  const VARTYPE vt = V_VT(&v);
  if (vt & VT_ARRAY) {
    // An array by reference holds a SAFEARRAY**: a null outer pointer throws, a null inner one
    // reads as an empty array.
    SAFEARRAY* array = (vt & VT_BYREF) ? Deref(V_ARRAYREF(&v)) : V_ARRAY(&v);
    return FromSafeArray(array, vt & VT_TYPEMASK);
  }
  return FromScalar(v);
}

void ToVariant(const Variant& value, VARIANT& out) {
  // out is initialised first, so any kind that returns early, such as Empty, leaves a valid
  // VT_EMPTY variant.
  VariantInit(&out);
  switch (value.Kind()) {
    case VarKind::Empty:
      return;
    case VarKind::Null:
      V_VT(&out) = VT_NULL;
      return;
    case VarKind::Int16:
      V_VT(&out) = VT_I2;
      V_I2(&out) = value.AsInt16();
      return;
    case VarKind::Int32:
      V_VT(&out) = VT_I4;
      V_I4(&out) = value.AsInt32();
      return;
    case VarKind::Single:
      V_VT(&out) = VT_R4;
      V_R4(&out) = value.AsSingle();
      return;
    case VarKind::Double:
      V_VT(&out) = VT_R8;
      V_R8(&out) = value.AsDouble();
      return;
    case VarKind::Currency:
      V_VT(&out) = VT_CY;
      V_CY(&out).int64 = value.AsCurrency().scaled;
      return;
    case VarKind::Date:
      V_VT(&out) = VT_DATE;
      V_DATE(&out) = value.AsDate().days;
      return;
    case VarKind::String: {
      Bstr text(Widen(value.AsString()));
      // SysAllocStringLen gives null only when it cannot allocate.
      if (text.get() == nullptr) throw ConversionError("Недостаточно памяти для строки");
      V_VT(&out) = VT_BSTR;
      V_BSTR(&out) = text.Detach();
      return;
    }
    case VarKind::Dispatch: {
      const std::shared_ptr<LateBoundObject>& object = value.AsDispatch();
      IDispatch* dispatch = nullptr;
      if (object) {
        // Only objects that came from COM have an IDispatch to hand back; an object implemented in
        // C++ cannot cross.
        auto* com = dynamic_cast<DispatchObject*>(object.get());
        if (com == nullptr) throw ConversionError("Объект нельзя передать вызывающей стороне");
        dispatch = com->Interface();
        // The new VARIANT owns this added reference, which is released when the host clears it. An
        // empty object pointer gives VT_DISPATCH with null.
        dispatch->AddRef();
      }
      V_VT(&out) = VT_DISPATCH;
      V_DISPATCH(&out) = dispatch;
      return;
    }
    case VarKind::Bool:
      V_VT(&out) = VT_BOOL;
      V_BOOL(&out) = value.AsBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case VarKind::Byte:
      V_VT(&out) = VT_UI1;
      V_UI1(&out) = value.AsByte();
      return;
    case VarKind::Array: {
      const VariantArray& array = value.AsArray();
      // Converted before the kind is set: when an element cannot be converted, `out` stays
      // Empty and the half-built array has been destroyed.
      SAFEARRAY* converted = array.Dims() == 0 ? nullptr : ToSafeArray(array);
      V_VT(&out) = VT_ARRAY | VT_VARIANT;
      V_ARRAY(&out) = converted;
      return;
    }
  }
  throw ConversionError("Тип значения не поддерживается");
}

namespace {

template <class T>
T* Slot(T* p) {
  if (p == nullptr) throw WriteBackError(kWriteBackErrorText);
  return p;
}

// The value goes through ToInt64 and anything outside the slot's range is refused: 300 into a
// VT_UI1 slot throws instead of wrapping to 44.
std::int64_t IntInRange(const Variant& value, std::int64_t low, std::int64_t high) {
  const std::int64_t n = value.ToInt64();
  if (n < low || n > high) throw WriteBackError(kWriteBackErrorText);
  return n;
}

// Stores the value into a typed by-reference slot of the host (the slot's type decides).
void StoreTyped(const Variant& value, VARIANT& slot) {
  // WriteBack calls this only when VT_BYREF is set; masking it off leaves the slot's element type.
  const VARTYPE vt = V_VT(&slot) & ~VT_BYREF;
  switch (vt) {
    case VT_I2:
      *Slot(slot.piVal) = static_cast<SHORT>(IntInRange(value, -32768, 32767));
      return;
    case VT_UI2:
      *Slot(slot.puiVal) = static_cast<USHORT>(IntInRange(value, 0, 65535));
      return;
    case VT_I4:
      *Slot(slot.plVal) = value.ToInt();
      return;
    case VT_INT:
      *Slot(slot.pintVal) = value.ToInt();
      return;
    case VT_UI4:
      *Slot(slot.pulVal) = static_cast<ULONG>(IntInRange(value, 0, 0xFFFFFFFFLL));
      return;
    case VT_UINT:
      *Slot(slot.puintVal) = static_cast<UINT>(IntInRange(value, 0, 0xFFFFFFFFLL));
      return;
    case VT_R4:
      *Slot(slot.pfltVal) = static_cast<float>(value.ToDouble());
      return;
    case VT_R8:
      *Slot(slot.pdblVal) = value.ToDouble();
      return;
    case VT_CY:
      Slot(slot.pcyVal)->int64 = value.ToCurrency().scaled;
      return;
    case VT_DATE:
      *Slot(slot.pdate) = value.ToDate().days;
      return;
    case VT_BSTR: {
      // The old string is freed only after the new one is built, so a conversion that throws
      // leaves the host's string in place.
      BSTR* target = Slot(slot.pbstrVal);
      Bstr text(Widen(value.ToString()));
      SysFreeString(*target);
      *target = text.Detach();
      return;
    }
    case VT_DISPATCH: {
      IDispatch** target = Slot(slot.ppdispVal);
      ScopedVariant converted;
      // Empty clears the slot to a null object; any other kind that is not an object is refused.
      if (!value.IsEmpty()) {
        if (value.Kind() != VarKind::Dispatch) throw WriteBackError(kWriteBackErrorText);
        ToVariant(value, *converted.get());
      }
      // The new reference is taken out of converted before the old one is released, so writing
      // back the same object never drops its last reference.
      IDispatch* old = *target;
      *target = std::exchange(V_DISPATCH(converted.get()), nullptr);
      if (old != nullptr) old->Release();
      return;
    }
    case VT_BOOL:
      *Slot(slot.pboolVal) = value.ToBool() ? VARIANT_TRUE : VARIANT_FALSE;
      return;
    case VT_UI1:
      *Slot(slot.pbVal) = static_cast<BYTE>(IntInRange(value, 0, 255));
      return;
    default:  // arrays, decimals, objects other than IDispatch, ...
      throw WriteBackError(kWriteBackErrorText);
  }
}

}  // namespace

void WriteBack(const Variant& value, VARIANT& arg) {
  VARIANT* v = &arg;
  // The same chain walk as FollowVariantRefs, with the same limit, but it keeps a mutable pointer
  // so the final variant can be written.
  for (int depth = 0; V_VT(v) == (VT_BYREF | VT_VARIANT); ++depth) {
    if (V_VARIANTREF(v) == nullptr || depth == kMaxReferenceDepth) {
      throw WriteBackError(kWriteBackErrorText);
    }
    v = V_VARIANTREF(v);
  }
  if (V_VT(v) & VT_BYREF) {
    try {
      StoreTyped(value, *v);
    } catch (const WriteBackError&) {
      throw;
    } catch (const std::exception&) {  // the value does not convert to the slot's type
      throw WriteBackError(kWriteBackErrorText);
    }
    return;
  }
  if (v == &arg) return;  // passed by value: the caller's own storage, never the callee's
  ScopedVariant fresh;
  try {
    ToVariant(value, *fresh.get());
  } catch (const std::exception&) {
    throw WriteBackError(kWriteBackErrorText);
  }
  // The host's old value is cleared only after the new one converted, so a failed conversion
  // leaves it intact. The struct copy then moves the new contents in.
  VariantClear(v);
  *v = *fresh.get();
  VariantInit(fresh.get());  // ownership moved into the host's variant
}

}  // namespace feliks::win32
