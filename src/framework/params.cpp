/*
 * Reads elements of the host's parameter arrays, falling back to defaults. Each getter asks
 * PresentElement for the element, then converts it by the variant rules when it is found or
 * returns the default when it is not. ReadTypedParam chooses between a value and a default by
 * kind. UnpackParams copies a 1-D array's elements into variables by position.
 */
#include "framework/params.h"

#include "core/ole_date.h"

namespace feliks::framework {
namespace {

// The element at `indices` when it is present, else nullptr.
const Variant* PresentElement(const Variant& array, std::initializer_list<std::int32_t> indices) {
  if (!array.IsArray()) return nullptr;
  const VariantArray& values = array.AsArray();
  // A 2-D array read with one index, or a 1-D array read with two, counts as absent.
  if (values.Dims() != indices.size()) return nullptr;
  std::span<const std::int32_t> at(indices.begin(), indices.size());
  if (!values.Contains(at)) return nullptr;
  const Variant& element = values.At(at);
  return element.IsEmptyOrNull() ? nullptr : &element;
}

bool Suits(const Variant& value, VarKind kind) {
  switch (kind) {
    case VarKind::Int16:
    case VarKind::Int32:
      return value.IsOrdinal();
    case VarKind::Double:
    case VarKind::Currency:
      return value.IsNumeric();
    case VarKind::Date:
      return value.Kind() == VarKind::Date;
    case VarKind::Bool:
      return value.Kind() == VarKind::Bool;
    case VarKind::String:
      return value.IsString();
    // Any other target kind suits nothing.
    default:
      return false;
  }
}

}  // namespace

bool ParamPresent(const Variant& array, int index) {
  return PresentElement(array, {index}) != nullptr;
}

bool ParamPresent2D(const Variant& array, int index1, int index2) {
  return PresentElement(array, {index1, index2}) != nullptr;
}

std::string GetParamText(const Variant& array, int index, std::string_view defaultValue,
                         const Locale& locale) {
  const Variant* element = PresentElement(array, {index});
  return element ? element->ToString(locale) : std::string(defaultValue);
}

int GetParamInt(const Variant& array, int index, int defaultValue, const Locale& locale) {
  const Variant* element = PresentElement(array, {index});
  return element ? element->ToInt(locale) : defaultValue;
}

int GetParamInt2D(const Variant& array, int index1, int index2, int defaultValue,
                  const Locale& locale) {
  const Variant* element = PresentElement(array, {index1, index2});
  return element ? element->ToInt(locale) : defaultValue;
}

bool GetParamBool(const Variant& array, int index, bool defaultValue, const Locale& locale) {
  const Variant* element = PresentElement(array, {index});
  return element ? element->ToBool(locale) : defaultValue;
}

OleDate GetParamDate(const Variant& array, int index, const Locale& locale) {
  const Variant* element = PresentElement(array, {index});
  // An absent element yields the moment of the call, so two absent reads can give different times.
  return element ? element->ToDate(locale) : LocalNow();
}

void ReadTypedParam(const Variant& value, Variant& target, VarKind kind,
                    const Variant& defaultValue, const Locale& locale) {
  switch (kind) {
    case VarKind::Int16:
    case VarKind::Int32:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Date:
    case VarKind::Bool:
    case VarKind::String:
      break;
    default:
      return;
  }
  const bool useValue = !value.IsEmptyOrNull() && Suits(value, kind);
  // The default goes through the same ConvertTo, so it is stored in the requested kind too.
  target = (useValue ? value : defaultValue).ConvertTo(kind, locale);
}

void UnpackParams(const Variant& array, std::initializer_list<Variant*> variables) {
  // The variables are cleared first, so a non-array or a short array leaves them Empty rather than
  // holding earlier values.
  for (Variant* variable : variables) *variable = Variant();
  if (!array.IsArray() || array.AsArray().Dims() != 1) return;
  const VariantArray& values = array.AsArray();
  // Positions count from 0 whatever the array's lower bound. For example, an array with bounds
  // 1..3 leaves the first variable Empty and fills the next two from elements 1 and 2.
  std::int32_t index = 0;
  for (Variant* variable : variables) {
    if (values.Contains(std::span<const std::int32_t>(&index, 1))) *variable = values.At(index);
    ++index;
  }
}

}  // namespace feliks::framework
