// The object tree of a template document, built from the template's exchange form and then
// given the caller's data to render.
//
// Exchange form: every level is a two-dimensional variant array, attribute number first, item
// number second, both from 0 (an upper bound below 0 in the second dimension is an empty level):
//   sections          0 Name, 1 Fixed, 2 Predefined, 3 composite strings
//   composite strings 0 Fixed, 1 MinRows, 2 MaxRows, 3 composite fields, 4 PrintEmptyData
//   composite fields  0 Fixed, 1 Resizable, 2 Length, 3 HorizontalAlign, 4 VerticalAlign,
//                     5 TextPlacement, 6 Size, 7 Bold, 8 Italic, 9 Underline, 10 Inversion,
//                     11 fields, 12 DisplayType (optional: read when the first dimension
//                     reaches 12)
//   fields            0 Name, 1 Fixed, 2 Predefined, 3 Type, 4 Format, 5 IsParameter,
//                     6 Prefix, 7 Postfix, 8 Value
//
// Tree: TTemplateObj -> TSectionList of TSectionItem -> TCompositeStringList of
// TCompositeStringItem (a line) -> TCompositeFieldList of TCompositeFieldItem (a column) ->
// TFieldList of TFieldItem. Each list owns its items and each item its sub-list; items know
// their section and their TTemplateObj. Items are never copied or moved, so those links hold.
//
// Preparation throws VariantError when an attribute does not convert or a level is not a
// two-dimensional array; rendering throws VariantError for data of the wrong shape or a value
// its field cannot take, and TemplateError past the layout bounds (layout.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::templates {

class TTemplateObj;
class TSectionItem;

// Printer effects put around a column's piece of a row, as raw bytes in code page 1251.
// The driver's own documents leave them all empty (plain text).
struct TFormatSequences {
  std::string ESCBoldOn, ESCBoldOff;
  std::string ESCItalicOn, ESCItalicOff;
  std::string ESCUnderlineOn, ESCUnderlineOff;
  std::string ESCInversionOn, ESCInversionOff;
  std::string ESCBarcodeOn, ESCBarcodeOff;
  std::string ESCImageOn, ESCImageOff;
};

class TBaseItem {
 public:
  explicit TBaseItem(TTemplateObj* templateObj, TSectionItem* sectionItem = nullptr)
      : TemplateObj(templateObj), SectionItem(sectionItem) {}
  virtual ~TBaseItem() = default;
  TBaseItem(const TBaseItem&) = delete;
  TBaseItem& operator=(const TBaseItem&) = delete;

  TTemplateObj* const TemplateObj;
  // The section the item belongs to (none for a section itself).
  TSectionItem* const SectionItem;
};

// A list that owns its items and keeps them in insertion order.
template <class Item>
class TBaseList {
 public:
  explicit TBaseList(TTemplateObj* templateObj) : TemplateObj(templateObj) {}
  TBaseList(const TBaseList&) = delete;
  TBaseList& operator=(const TBaseList&) = delete;

  TTemplateObj* const TemplateObj;

  int Count() const { return static_cast<int>(FItems.size()); }
  Item& GetItem(int index) { return *FItems.at(static_cast<std::size_t>(index)); }
  const Item& GetItem(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  template <class... Args>
  Item& Add(Args&&... args) {
    FItems.push_back(std::make_unique<Item>(TemplateObj, std::forward<Args>(args)...));
    return *FItems.back();
  }
  auto begin() { return FItems.begin(); }
  auto end() { return FItems.end(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<Item>> FItems;
};

class TFieldItem : public TBaseItem {
 public:
  using TBaseItem::TBaseItem;

  std::string Name;
  bool Fixed = false;
  bool Predefined = false;
  int Type = 0;
  std::string Format;
  bool IsParameter = false;
  std::string Prefix;
  std::string Postfix;
  std::string Value;
  bool ParamValueIsPresent = false;

  // A parameter takes its value from the last data item of its name; others keep theirs.
  void ApplyData(const Variant& sectionData);
};

class TFieldList : public TBaseList<TFieldItem> {
 public:
  using TBaseList::TBaseList;
  void Prepare(const Variant& fields, TSectionItem& section);
  // Prefix + Value + Postfix of every field, in order.
  std::string GetText() const;
};

class TCompositeFieldItem : public TBaseItem {
 public:
  TCompositeFieldItem(TTemplateObj* templateObj, TSectionItem* sectionItem)
      : TBaseItem(templateObj, sectionItem), Fields(templateObj) {}

  bool Fixed = false;
  bool Resizable = false;
  int Length = 0;
  int HorizontalAlign = 0;
  int VerticalAlign = 0;
  int TextPlacement = 0;
  bool FontSize = false;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Inversion = false;
  std::uint8_t DisplayType = 0;
  TFieldList Fields;
  std::string FieldText;
  std::string FormattedText;
  int CurrentLength = 0;

  void ApplyData(const Variant& sectionData);
  // Format sequences opened and closed around the column's piece of a row (as UTF-8 text).
  std::string GetFormatOn() const;
  std::string GetFormatOff() const;
};

class TCompositeFieldList : public TBaseList<TCompositeFieldItem> {
 public:
  using TBaseList::TBaseList;
  void Prepare(const Variant& compositeFields, TSectionItem& section);
  void ApplyData(const Variant& sectionData);
  // True when the line has no parameter field or at least one parameter received data.
  bool ParamValuesIsPresent() const;
};

class TCompositeStringItem : public TBaseItem {
 public:
  TCompositeStringItem(TTemplateObj* templateObj, TSectionItem* sectionItem)
      : TBaseItem(templateObj, sectionItem), CompositeFields(templateObj) {}

  bool Fixed = false;
  int MinRows = 0;
  int MaxRows = 0;
  bool PrintEmptyData = false;
  TCompositeFieldList CompositeFields;
  std::vector<std::string> RowText;
  int CurrentRows = 0;

  void ApplyData(const Variant& sectionData);
  void CalcLengths();
  void CalcRows();
  void BuildRows();
};

class TCompositeStringList : public TBaseList<TCompositeStringItem> {
 public:
  using TBaseList::TBaseList;
  void Prepare(const Variant& compositeStrings, TSectionItem& section);
  void ApplyData(const Variant& sectionData);
  // Every row of every line, each followed by CR LF.
  std::string GetText() const;
};

class TSectionItem : public TBaseItem {
 public:
  explicit TSectionItem(TTemplateObj* templateObj)
      : TBaseItem(templateObj), CompositeStrings(templateObj) {}

  std::string Name;
  bool Fixed = false;
  bool Predefined = false;
  TCompositeStringList CompositeStrings;
  int MaxRowLength = 32;

  void ApplyData(const Variant& sectionData);
};

class TSectionList : public TBaseList<TSectionItem> {
 public:
  using TBaseList::TBaseList;

  std::string Text;
  TFormatSequences Sequences;

  // Builds the sections from a template; every section gets the row length (at least 20).
  void Prepare(const Variant& sections, int rowLength);
  // Renders the data entries in order into Text.
  void ApplyData(const Variant& data);
  std::string GetText() const { return Text; }
  // The first section whose name equals `name` ignoring letter case, or nullptr.
  TSectionItem* FindSection(std::string_view name);
};

class TTemplateObj {
 public:
  explicit TTemplateObj(const Locale& locale = SystemLocale()) : Sections(this), FLocale(locale) {}
  TTemplateObj(const TTemplateObj&) = delete;
  TTemplateObj& operator=(const TTemplateObj&) = delete;

  TSectionList Sections;

  void Prepare(const Variant& sections, int rowLength) { Sections.Prepare(sections, rowLength); }
  std::string ApplyData(const Variant& data);
  std::string GetPlainText(const Variant& sections, const Variant& data,
                           const TFormatSequences& sequences, int rowLength);

  const Locale& GetLocale() const { return FLocale; }

 private:
  Locale FLocale;
};

// The text of a document: the template's sections (the exchange form above) filled with the
// data, laid out in rows of `rowLength` characters (at least 20), each row ended by CR LF.
//
// Data: a two-dimensional array, first index 0 = section name, 1 = section data; second index
// the entry. Section data: a two-dimensional array, first index 0 = parameter name, 1 = value.
// Entries render in order; an entry naming no section of the template is skipped.
//
// Throws VariantError / TemplateError (see above); callers at the host boundary report them.
std::string RenderTemplate(const Variant& sections, const Variant& data, int rowLength,
                           const TFormatSequences& sequences = {},
                           const Locale& locale = SystemLocale());

}  // namespace feliks::templates
