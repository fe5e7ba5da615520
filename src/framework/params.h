// Reading the host's parameter arrays. An element is present when the value is a variant array,
// the index lies within its bounds and the element is neither Empty nor Null. Conversions follow
// the variant rules of core/variant.h and throw VariantError when the element does not convert
// (the dispatcher turns that into result code 1001 with the conversion's text).
#pragma once

#include <initializer_list>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::framework {

bool ParamPresent(const Variant& array, int index);
bool ParamPresent2D(const Variant& array, int index1, int index2);

std::string GetParamText(const Variant& array, int index, std::string_view defaultValue,
                         const Locale& locale = SystemLocale());
int GetParamInt(const Variant& array, int index, int defaultValue,
                const Locale& locale = SystemLocale());
int GetParamInt2D(const Variant& array, int index1, int index2, int defaultValue,
                  const Locale& locale = SystemLocale());
bool GetParamBool(const Variant& array, int index, bool defaultValue,
                  const Locale& locale = SystemLocale());
// The element as a date-time, or the computer's local date and time now when absent.
OleDate GetParamDate(const Variant& array, int index, const Locale& locale = SystemLocale());

// Stores `value` converted to `kind` into `target`; when `value` is Empty or Null or does not
// suit the kind, `defaultValue` converted to the kind is stored instead. Suitability: Int16 and
// Int32 need an ordinal kind, Double and Currency a numeric kind, Date a date, Bool a Boolean,
// String a string. Any other kind leaves `target` untouched.
void ReadTypedParam(const Variant& value, Variant& target, VarKind kind,
                    const Variant& defaultValue, const Locale& locale = SystemLocale());

// Clears every variable, then fills variable i with element i of the 1-D array in `array`;
// missing elements (and a value that is not a 1-D array) leave the variable Empty.
void UnpackParams(const Variant& array, std::initializer_list<Variant*> variables);

}  // namespace feliks::framework
