// The words of a failure's detail (TBaseObject::LastResultDetail): where the fault was found and
// what was wrong, for a person reading the debug log or the `feliks` output. Kept in one place
// so that every reader words its detail the same way:
//   ItemTable row 2, column 4: a number is needed, got "52,90"
//   CommonParameters: at least 5 elements, 3 given
//   InData: missing
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::framework {

// A value as a detail quotes it: a string in double quotes (cut to 40 characters, line breaks
// written as \n), "Empty", "Null", "a 2-dimensional array", or the kind and the value
// ("Double 1,5", "Boolean True").
std::string DetailValue(const Variant& value, const Locale& locale);
// "<needed> is needed, got <DetailValue>", or "missing" for Empty; for a number that a number
// was needed of, "<needed> within range is needed, got <DetailValue>".
std::string DetailNeeded(std::string_view needed, const Variant& value, const Locale& locale);
// "<needed> is needed, got <kind>": the kind alone, for values that may be secret (settings).
std::string DetailNeededKind(std::string_view needed, VarKind kind);
// " (use a dot for the decimals: "52.90")" when `value` is a number written with a decimal
// comma ("52,90"), else empty; DetailNeeded adds it itself.
std::string DecimalCommaHint(const Variant& value);
// "at least <needed> <what>, <given> given".
std::string DetailTooFew(std::int64_t needed, std::string_view what, std::int64_t given);
// The place of element `index` of an InData array, with its name when it has one:
// "InData element 1 (Sum)".
std::string DetailElement(std::int32_t index, std::string_view name);

}  // namespace feliks::framework
