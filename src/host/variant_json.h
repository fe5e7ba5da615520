// The JSON form of a Variant, used by the `feliks` host for arguments, results and settings.
//
// Plain JSON stays plain:
//   null -> Null          true/false -> Bool         "text" -> String
//   5 (integer) -> Int32  5.0, 1.5e3 -> Double       [a, b] -> 1-D array, lower bound 0
// Every other kind is an object with one tag:
//   {"empty": true}            Empty
//   {"int16": 5}               Int16 (-32768..32767)
//   {"byte": 7}                Byte (0..255)
//   {"single": 1.5}            Single; also "NaN", "Infinity", "-Infinity"
//   {"double": 5}              Double written as an integer; also "NaN", "Infinity", "-Infinity"
//   {"currency": "12.34"}      Currency, exact decimal text with at most four decimals
//                              (a JSON number is accepted on input)
//   {"date": "2026-12-12T10:00:00"}      Date, local calendar time, optional ".mmm"; a date that
//   {"date": 46368.4166666}              is not a whole millisecond is written as OLE days
//   {"table": [[row 0 cells], [row 1 cells]]}
//                              2-D array [0..columns-1, 0..rows-1] indexed [column, row], the
//                              layout of the host tables (ItemTable, PaymentTable)
//   {"array": NESTED, "bounds": [[lower, count], ...]}
//                              any number of dimensions with explicit bounds, one pair per
//                              dimension, first dimension first. NESTED holds lists nested as
//                              deep as there are dimensions; the outermost list runs over the
//                              LAST dimension and the innermost over the first, so the elements
//                              read in the order the array stores them (first index fastest).
//
// Variant -> JSON -> Variant gives back an equal Variant of the same kind; doubles and singles
// come back bit for bit (NaN payloads excepted). An object reference is written as
// {"object": true} and cannot be read back.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/variant.h"

namespace feliks::host {

// JSON text that does not parse, or a value that has no Variant form. The message names the
// place ("$[2].currency") and what was expected.
class VariantJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Most elements one array read from JSON may hold (all its dimensions together); larger
// bounds are refused before anything is allocated.
inline constexpr std::uint64_t kMaxArrayElements = 1'000'000;

nlohmann::json VariantToJson(const Variant& value);
Variant VariantFromJson(const nlohmann::json& json);

// JSON text <-> Variant. Text output is one line unless `indent` >= 0; invalid UTF-8 in a
// string is written as U+FFFD.
Variant ParseVariantJson(std::string_view text);
std::string VariantToJsonText(const Variant& value, int indent = -1);

// Parses JSON text with the error reported as VariantJsonError ("JSON: ..." with the position).
nlohmann::json ParseJsonText(std::string_view text, std::string_view what = "JSON");

}  // namespace feliks::host
