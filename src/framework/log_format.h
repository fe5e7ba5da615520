// How values appear in the debug log.
//
//   Empty "EMPTY", Null "NULL", integers in decimal, single/double/currency in general format
//   with the locale's decimal separator, dates as the locale's date-time text, strings in single
//   quotes with every CR LF pair written as the two characters \n, Booleans "True"/"False", an
//   object reference as "$" and 8 upper-case hex digits, a byte as the character with its code,
//   arrays as "[" group "]" where the outermost group runs over the last dimension:
//   [(1; 'ab')] for a 1-D array, [(('a'; 'b')('c'; 'd'))] for a 2x2 array.
#pragma once

#include <string>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::framework {

std::string FormatLogValue(const Variant& value, const Locale& locale = SystemLocale());
std::string FormatLogArray(const Variant& value, const Locale& locale = SystemLocale());

}  // namespace feliks::framework
