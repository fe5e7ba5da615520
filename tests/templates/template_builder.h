// Builds templates and document data in their exchange form from readable descriptions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/variant.h"

namespace feliks::templates::testing {

// Mirrors the nine attributes MakeFields writes for a field; the attributes it lacks are written
// as false.
struct FieldSpec {
  std::string name;
  Variant value;
  bool isParameter = false;
  int type = 0;
  std::string format;
  std::string prefix;
  std::string postfix;
};

// A fixed text field and a parameter field.
inline FieldSpec Text(std::string value) {
  FieldSpec f;
  f.value = Variant(std::move(value));
  return f;
}
// Only Param sets a name and isParameter. Text leaves the name empty and puts the printed text in
// value.
inline FieldSpec Param(std::string name, int type = 0, std::string format = {},
                       Variant value = Variant()) {
  FieldSpec f;
  f.name = std::move(name);
  f.value = std::move(value);
  f.isParameter = true;
  f.type = type;
  f.format = std::move(format);
  return f;
}

// The default length of 10 applies unless a test overrides it. For a resizable column, length is
// the weight.
struct ColumnSpec {
  int length = 10;
  bool resizable = false;
  std::vector<FieldSpec> fields;
  int horizontalAlign = 0;
  int verticalAlign = 0;
  int textPlacement = 0;
  int displayType = 0;
  bool bold = false;
  bool underline = false;
};

struct LineSpec {
  std::vector<ColumnSpec> columns;
  int minRows = 1;
  int maxRows = 1;
  bool printEmptyData = false;
};

struct SectionSpec {
  std::string name;
  std::vector<LineSpec> lines;
};

// `fieldAttributes` 12 drops the optional DisplayType attribute (first dimension ends at 11).
inline Variant Level(int attributes, int items) {
  // At(attribute, item) addresses the array, so each item's attributes run down the first
  // dimension.
  return Variant(VariantArray::Make2D(attributes, items));
}

inline Variant MakeFields(const std::vector<FieldSpec>& fields) {
  // The field attribute order is fixed: name, two false flags, type, format, IsParameter, prefix,
  // postfix, value.
  Variant level = Level(9, static_cast<int>(fields.size()));
  auto& a = level.AsArray();
  for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
    const FieldSpec& f = fields[static_cast<std::size_t>(i)];
    a.At(0, i) = Variant(f.name);
    a.At(1, i) = Variant(false);
    a.At(2, i) = Variant(false);
    a.At(3, i) = Variant(f.type);
    a.At(4, i) = Variant(f.format);
    a.At(5, i) = Variant(f.isParameter);
    a.At(6, i) = Variant(f.prefix);
    a.At(7, i) = Variant(f.postfix);
    a.At(8, i) = f.value;
  }
  return level;
}

// With the default 13 attributes, index 12 holds DisplayType. Passing 12 leaves it out entirely,
// not set to 0.
inline Variant MakeColumns(const std::vector<ColumnSpec>& columns, int attributes = 13) {
  Variant level = Level(attributes, static_cast<int>(columns.size()));
  auto& a = level.AsArray();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const ColumnSpec& c = columns[static_cast<std::size_t>(i)];
    a.At(0, i) = Variant(false);
    a.At(1, i) = Variant(c.resizable);
    a.At(2, i) = Variant(c.length);
    a.At(3, i) = Variant(c.horizontalAlign);
    a.At(4, i) = Variant(c.verticalAlign);
    a.At(5, i) = Variant(c.textPlacement);
    a.At(6, i) = Variant(false);
    a.At(7, i) = Variant(c.bold);
    a.At(8, i) = Variant(false);
    a.At(9, i) = Variant(c.underline);
    a.At(10, i) = Variant(false);
    a.At(11, i) = MakeFields(c.fields);
    if (attributes > 12) a.At(12, i) = Variant(c.displayType);
  }
  return level;
}

inline Variant MakeLines(const std::vector<LineSpec>& lines) {
  // Five attributes per line: a false flag, minRows, maxRows, the columns level and
  // printEmptyData.
  Variant level = Level(5, static_cast<int>(lines.size()));
  auto& a = level.AsArray();
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const LineSpec& l = lines[static_cast<std::size_t>(i)];
    a.At(0, i) = Variant(false);
    a.At(1, i) = Variant(l.minRows);
    a.At(2, i) = Variant(l.maxRows);
    a.At(3, i) = MakeColumns(l.columns);
    a.At(4, i) = Variant(l.printEmptyData);
  }
  return level;
}

inline Variant MakeTemplate(const std::vector<SectionSpec>& sections) {
  // Four attributes per section: the name, two false flags, and at index 3 the lines level that
  // tests reach with At(3,0).
  Variant level = Level(4, static_cast<int>(sections.size()));
  auto& a = level.AsArray();
  for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
    const SectionSpec& s = sections[static_cast<std::size_t>(i)];
    a.At(0, i) = Variant(s.name);
    a.At(1, i) = Variant(false);
    a.At(2, i) = Variant(false);
    a.At(3, i) = MakeLines(s.lines);
  }
  return level;
}

using Params = std::vector<std::pair<std::string, Variant>>;

// Two attributes per parameter: name and value. Duplicates are kept in order, so later ones follow
// earlier ones.
inline Variant MakeParams(const Params& params) {
  Variant level = Level(2, static_cast<int>(params.size()));
  auto& a = level.AsArray();
  for (int i = 0; i < static_cast<int>(params.size()); ++i) {
    a.At(0, i) = Variant(params[static_cast<std::size_t>(i)].first);
    a.At(1, i) = params[static_cast<std::size_t>(i)].second;
  }
  return level;
}

// Each entry holds a section name at 0 and its parameters level at 1. Entry order is kept because
// rendering follows it.
inline Variant MakeData(const std::vector<std::pair<std::string, Params>>& entries) {
  Variant level = Level(2, static_cast<int>(entries.size()));
  auto& a = level.AsArray();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    a.At(0, i) = Variant(entries[static_cast<std::size_t>(i)].first);
    a.At(1, i) = MakeParams(entries[static_cast<std::size_t>(i)].second);
  }
  return level;
}

}  // namespace feliks::templates::testing
