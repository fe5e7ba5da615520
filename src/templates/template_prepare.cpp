// Preparation: the template's exchange form read into the object tree.
#include <algorithm>

#include "core/text.h"
#include "templates/field_value.h"
#include "templates/template_obj.h"

namespace feliks::templates {

namespace {

// One level of the exchange form: attribute number first, item number second.
class Level {
 public:
  Level(const Variant& value, std::string_view what) {
    // Every level of the template must be two-dimensional; otherwise preparation stops with a
    // message naming the level.
    if (!value.IsArray() || value.AsArray().Dims() != 2)
      throw VariantError("Шаблон: " + std::string(what) +
                         " — ожидается двумерный массив, получено " +
                         std::string(VarKindName(value.Kind())));
    // Holds only a pointer, so a Level must not outlive the variant it reads.
    array_ = &value.AsArray();
  }
  std::int32_t First() const { return array_->Lower(1); }
  // When the upper bound is below the lower one, loops over First..Last run zero times: an empty
  // level.
  std::int32_t Last() const { return array_->Upper(1); }
  // The first dimension's upper bound: how many attributes the items carry.
  std::int32_t LastAttribute() const { return array_->Upper(0); }
  const Variant& At(std::int32_t attribute, std::int32_t item) const {
    return array_->At(attribute, item);
  }

 private:
  const VariantArray* array_ = nullptr;
};

// Truth values by the variant rules, with the texts those rules also accept: "True"/"False" in
// any case, and a number written as text (non-zero is true).
bool ReadTruth(const Variant& v, const Locale& locale) {
  // Non-text values follow the variant's own conversion to a truth value.
  if (!v.IsString()) return v.ToBool(locale);
  const std::string t = text::Trim(v.AsString());
  if (text::EqualsNoCase(t, "True")) return true;
  if (text::EqualsNoCase(t, "False")) return false;
  try {
    // Numeric text counts as true when non-zero: "0" is false and " 2 " is true. Other text
    // throws, quoting the untrimmed value.
    return Variant(t).ToDouble(locale) != 0;
  } catch (const VariantError&) {
    throw VariantError("Шаблон: значение \"" + v.AsString() +
                       "\" не является логическим (True/False)");
  }
}

}  // namespace

void TSectionList::Prepare(const Variant& sections, int rowLength) {
  const Level level(sections, "разделы");
  const Locale& locale = TemplateObj->GetLocale();
  for (std::int32_t i = level.First(); i <= level.Last(); ++i) {
    TSectionItem& section = Add();
    // A rowLength of 10 still gives rows of 20 characters.
    section.MaxRowLength = std::max(rowLength, 20);
    // Name is set before the nested levels are prepared, because their error messages quote it.
    section.Name = level.At(0, i).ToString(locale);
    section.Fixed = ReadTruth(level.At(1, i), locale);
    section.Predefined = ReadTruth(level.At(2, i), locale);
    section.CompositeStrings.Prepare(level.At(3, i), section);
  }
}

void TCompositeStringList::Prepare(const Variant& compositeStrings, TSectionItem& section) {
  const Level level(compositeStrings, "строки раздела \"" + section.Name + "\"");
  const Locale& locale = TemplateObj->GetLocale();
  for (std::int32_t i = level.First(); i <= level.Last(); ++i) {
    // Passing the section links the line to it; CalcLengths later reads MaxRowLength through that
    // link.
    TCompositeStringItem& line = Add(&section);
    line.Fixed = ReadTruth(level.At(0, i), locale);
    // No bounds are applied here; CalcRowCount and kMaxLineRows limit these values at render time.
    line.MinRows = level.At(1, i).ToInt(locale);
    line.MaxRows = level.At(2, i).ToInt(locale);
    line.CompositeFields.Prepare(level.At(3, i), section);
    line.PrintEmptyData = ReadTruth(level.At(4, i), locale);
  }
}

void TCompositeFieldList::Prepare(const Variant& compositeFields, TSectionItem& section) {
  const Level level(compositeFields, "колонки раздела \"" + section.Name + "\"");
  const Locale& locale = TemplateObj->GetLocale();
  for (std::int32_t i = level.First(); i <= level.Last(); ++i) {
    TCompositeFieldItem& column = Add(&section);
    column.Fixed = ReadTruth(level.At(0, i), locale);
    column.Resizable = ReadTruth(level.At(1, i), locale);
    column.Length = level.At(2, i).ToInt(locale);
    column.HorizontalAlign = level.At(3, i).ToInt(locale);
    column.VerticalAlign = level.At(4, i).ToInt(locale);
    column.TextPlacement = level.At(5, i).ToInt(locale);
    column.FontSize = ReadTruth(level.At(6, i), locale);
    column.Bold = ReadTruth(level.At(7, i), locale);
    column.Italic = ReadTruth(level.At(8, i), locale);
    column.Underline = ReadTruth(level.At(9, i), locale);
    column.Inversion = ReadTruth(level.At(10, i), locale);
    // Attribute 12 is read only when the first dimension reaches it; otherwise DisplayType stays 0
    // (dtText).
    if (level.LastAttribute() > 11)
      column.DisplayType = level.At(12, i).ConvertTo(VarKind::Byte, locale).AsByte();
    column.Fields.Prepare(level.At(11, i), section);
  }
}

void TFieldList::Prepare(const Variant& fields, TSectionItem& section) {
  const Level level(fields, "поля раздела \"" + section.Name + "\"");
  const Locale& locale = TemplateObj->GetLocale();
  for (std::int32_t i = level.First(); i <= level.Last(); ++i) {
    TFieldItem& field = Add(&section);
    field.Name = level.At(0, i).ToString(locale);
    field.Fixed = ReadTruth(level.At(1, i), locale);
    field.Predefined = ReadTruth(level.At(2, i), locale);
    field.Type = level.At(3, i).ToInt(locale);
    field.Format = level.At(4, i).ToString(locale);
    field.IsParameter = ReadTruth(level.At(5, i), locale);
    field.Prefix = level.At(6, i).ToString(locale);
    field.Postfix = level.At(7, i).ToString(locale);
    // The format applies to data values only, not to the template's own value.
    field.Value = ConvertFieldValue(level.At(8, i), field.Type, locale).ToString(locale);
  }
}

std::string TFieldList::GetText() const {
  std::string out;
  // Prefix and Postfix are added even when Value is empty.
  for (const auto& field : *this) out += field->Prefix + field->Value + field->Postfix;
  return out;
}

}  // namespace feliks::templates
