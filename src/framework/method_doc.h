// What a host needs to know about a public method, kept beside the method table that registers
// it: its InData elements and the columns of the tables inside them, its OutData by position,
// the result codes it answers. The reference (`feliks reference`) and the `feliks` host's named
// output read it from the object's method table, so the names here are the only ones.
#pragma once

#include <span>

namespace feliks::framework {

// One element of InData or OutData by position, or one column of a host table.
struct FieldDoc {
  const char* name;
  const char* kind;          // "String", "Integer", "Currency", "Boolean", "Date", "Array", ...
  bool required;             // InData/tables: must be there and convert (1004 otherwise)
  const char* defaultValue;  // what a missing, Empty or Null optional element means
  const char* meaning;
};

// A table carried inside InData or OutData (a two-dimensional one is indexed [column, row]).
struct TableDoc {
  const char* name;
  const char* shape;                       // how the table is laid out
  std::span<const FieldDoc> (*columns)();  // the columns, or the elements of a 1-D table
};

struct MethodDoc {
  const char* summary;
  std::span<const FieldDoc> in;      // InData by position (empty: InData is not read)
  std::span<const FieldDoc> out;     // OutData on success by position (empty: left Empty)
  std::span<const int> codes;        // the result codes the method answers besides 0
  std::span<const TableDoc> tables;  // the tables named in `in` or `out`
  const char* example;               // an InData that works, as JSON ("" when there is none)
};

// OutData of a failed public call, by position. The dispatcher adds a third element only when
// a method sets extended error data, which the driver's methods never do.
inline constexpr FieldDoc kErrorOutData[] = {
    {"ResultCode", "Integer", true, "", "the result code of the failure"},
    {"ResultDescription", "String", true, "", "its text"},
};

}  // namespace feliks::framework
