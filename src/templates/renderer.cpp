// Rendering: the prepared tree given the caller's data, laid out into rows of text.
#include <algorithm>

#include "core/text.h"
#include "templates/field_value.h"
#include "templates/layout.h"
#include "templates/template_obj.h"

namespace feliks::templates {

namespace {

// A two-dimensional data array (first index: 0 = name, 1 = value / section data).
const VariantArray& DataTable(const Variant& data, std::string_view what) {
  // Both the section list and each section's parameters must be two-dimensional arrays; other
  // shapes throw rather than render partly.
  if (!data.IsArray() || data.AsArray().Dims() != 2)
    throw VariantError("Данные документа: " + std::string(what) +
                       " — ожидается двумерный массив, получено " +
                       std::string(VarKindName(data.Kind())));
  return data.AsArray();
}

std::string Sequence(const std::string& bytes) {
  // Sequences arrive as code page 1251 bytes and are converted so they join the UTF-8 row text.
  return text::Cp1251ToUtf8(bytes);
}

}  // namespace

std::string RenderTemplate(const Variant& sections, const Variant& data, int rowLength,
                           const TFormatSequences& sequences, const Locale& locale) {
  // A fresh tree per call, so nothing prepared or rendered earlier carries over.
  TTemplateObj obj(locale);
  return obj.GetPlainText(sections, data, sequences, rowLength);
}

std::string TTemplateObj::GetPlainText(const Variant& sections, const Variant& data,
                                       const TFormatSequences& sequences, int rowLength) {
  // Preparation builds the tree, and the sequences must be set before ApplyData because
  // GetFormatOn and GetFormatOff read them while rows are built.
  Prepare(sections, rowLength);
  Sections.Sequences = sequences;
  return ApplyData(data);
}

std::string TTemplateObj::ApplyData(const Variant& data) {
  Sections.ApplyData(data);
  return Sections.GetText();
}

TSectionItem* TSectionList::FindSection(std::string_view name) {
  for (auto& section : *this)
    if (text::EqualsNoCase(section->Name, name)) return section.get();
  return nullptr;
}

void TSectionList::ApplyData(const Variant& data) {
  // Cleared so each call holds only this data's text.
  Text.clear();
  const VariantArray& entries = DataTable(data, "список разделов");
  const Locale& locale = TemplateObj->GetLocale();
  // Entries follow the array's own bounds in the second dimension. The same section named twice
  // renders twice, each time with its own data.
  for (std::int32_t i = entries.Lower(1); i <= entries.Upper(1); ++i) {
    TSectionItem* section = FindSection(entries.At(0, i).ToString(locale));
    if (!section) continue;
    section->ApplyData(entries.At(1, i));
    Text += section->CompositeStrings.GetText();
  }
}

void TSectionItem::ApplyData(const Variant& sectionData) {
  CompositeStrings.ApplyData(sectionData);
}

void TCompositeStringList::ApplyData(const Variant& sectionData) {
  for (auto& line : *this) line->ApplyData(sectionData);
}

std::string TCompositeStringList::GetText() const {
  std::string out;
  for (const auto& line : *this)
    for (const auto& row : line->RowText) out += row + "\r\n";
  return out;
}

void TCompositeStringItem::ApplyData(const Variant& sectionData) {
  CompositeFields.ApplyData(sectionData);
  // A line is dropped when it has parameters, none received data, and PrintEmptyData is off;
  // clearing RowText keeps earlier rows from printing.
  if (!CompositeFields.ParamValuesIsPresent() && !PrintEmptyData) {
    RowText.clear();
    return;
  }
  // Order matters: rows need the widths, and BuildRows needs both.
  CalcLengths();
  CalcRows();
  BuildRows();
}

void TCompositeStringItem::CalcLengths() {
  std::vector<ColumnWidthInput> input;
  for (const auto& column : CompositeFields) input.push_back({column->Resizable, column->Length});
  const std::vector<int> widths = CalcColumnWidths(input, SectionItem->MaxRowLength);
  int i = 0;
  // widths holds one entry per column in list order, so the running index matches each column.
  for (auto& column : CompositeFields) column->CurrentLength = widths[i++];
}

void TCompositeStringItem::CalcRows() {
  std::vector<ColumnRowsInput> input;
  for (const auto& column : CompositeFields)
    input.push_back(
        {column->CurrentLength, column->TextPlacement, text::Length(column->FieldText)});
  CurrentRows = CalcRowCount(input, MinRows, MaxRows);
  // Checked after computing, because MaxRows comes from the template and may be huge.
  if (CurrentRows > kMaxLineRows)
    throw TemplateError("Строка шаблона в разделе \"" + SectionItem->Name + "\" требует " +
                        std::to_string(CurrentRows) + " строк печати (наибольшее " +
                        std::to_string(kMaxLineRows) + ")");
}

void TCompositeStringItem::BuildRows() {
  // Every column appends its piece to these rows, in column order.
  RowText.assign(static_cast<std::size_t>(CurrentRows), std::string());
  for (auto& column : CompositeFields) {
    const bool isText = column->DisplayType == dtText;
    std::vector<std::string> pieces;
    // Text columns get exactly CurrentRows pieces of CurrentLength characters each, or none when
    // the width is 0.
    if (isText) {
      pieces =
          FormatFieldRows(column->FieldText, column->CurrentLength, CurrentRows,
                          column->TextPlacement, column->VerticalAlign, column->HorizontalAlign);
      column->FormattedText.clear();
      for (const auto& piece : pieces) column->FormattedText += piece;
    } else {
      // A barcode or an image is one item of data, printed once on the line's first row.
      const auto& t = column->FieldText;
      // Bytes up to 32 (blanks and control characters) are trimmed from both ends; text that is
      // entirely blank becomes empty.
      const auto first = std::find_if(t.begin(), t.end(),
                                      [](char c) { return static_cast<unsigned char>(c) > 32; });
      const auto last = std::find_if(t.rbegin(), t.rend(), [](char c) {
                          return static_cast<unsigned char>(c) > 32;
                        }).base();
      column->FormattedText = first < last ? std::string(first, last) : std::string();
      pieces.push_back(column->FormattedText);
    }
    const std::string on = column->GetFormatOn();
    const std::string off = column->GetFormatOff();
    // A non-text column has a single piece, so it lands only on row 0; with CurrentRows 0, nothing
    // is written.
    for (std::size_t row = 0; row < pieces.size() && row < RowText.size(); ++row)
      if (!pieces[row].empty()) RowText[row] += on + pieces[row] + off;
  }
}

void TCompositeFieldList::ApplyData(const Variant& sectionData) {
  for (auto& column : *this) column->ApplyData(sectionData);
}

bool TCompositeFieldList::ParamValuesIsPresent() const {
  bool anyParameter = false;
  for (const auto& column : *this) {
    for (const auto& field : column->Fields) {
      if (!field->IsParameter) continue;
      anyParameter = true;
      if (field->ParamValueIsPresent) return true;
    }
  }
  // Example: a line with no parameter fields counts as present; a line with two parameters,
  // neither matched, counts as absent.
  return !anyParameter;
}

void TCompositeFieldItem::ApplyData(const Variant& sectionData) {
  for (auto& field : Fields) field->ApplyData(sectionData);
  // Rebuilt after every field has taken its data, so parameter values are included.
  FieldText = Fields.GetText();
}

std::string TCompositeFieldItem::GetFormatOn() const {
  const TFormatSequences& s = TemplateObj->Sections.Sequences;
  std::string out;
  if (Bold) out += s.ESCBoldOn;
  if (Italic) out += s.ESCItalicOn;
  if (Underline) out += s.ESCUnderlineOn;
  if (Inversion) out += s.ESCInversionOn;
  if (DisplayType == dtBarcode) out += s.ESCBarcodeOn;
  if (DisplayType == dtImage) out += s.ESCImageOn;
  return Sequence(out);
}

std::string TCompositeFieldItem::GetFormatOff() const {
  const TFormatSequences& s = TemplateObj->Sections.Sequences;
  std::string out;
  if (Bold) out += s.ESCBoldOff;
  if (Italic) out += s.ESCItalicOff;
  if (Underline) out += s.ESCUnderlineOff;
  if (Inversion) out += s.ESCInversionOff;
  if (DisplayType == dtBarcode) out += s.ESCBarcodeOff;
  if (DisplayType == dtImage) out += s.ESCImageOff;
  return Sequence(out);
}

void TFieldItem::ApplyData(const Variant& sectionData) {
  // Reset first, so presence reflects only this data. When no item matches, Value keeps what it
  // had: the template's value, or the last data applied.
  ParamValueIsPresent = false;
  if (!IsParameter) return;
  const VariantArray& items = DataTable(sectionData, "параметры раздела");
  const Locale& locale = TemplateObj->GetLocale();
  for (std::int32_t i = items.Lower(1); i <= items.Upper(1); ++i) {
    if (!text::EqualsNoCase(items.At(0, i).ToString(locale), Name)) continue;
    // Every matching item overwrites the value, so the last one wins. The value is converted by
    // the field's type, then laid out by its Format.
    Value = FormatFieldValue(ConvertFieldValue(items.At(1, i), Type, locale), Type, Format, locale);
    ParamValueIsPresent = true;
  }
}

}  // namespace feliks::templates
