/*
 * Keeps a driver's settings as an ordered list of records, found by ID regardless of case, each
 * with a current value, a default, a type and a read-only flag. Snapshot copies current values by
 * ID, and Restore writes them back through SetValue. SettingValueFromText turns text into a value
 * of a setting's type, and BuildSettingsTable lays the list out as the host's 2-D table.
 * MaskSettingsTables hides the values of settings whose ID contains "password" in any such table.
 */
#include "framework/settings.h"

#include "core/text.h"

namespace feliks::framework {

std::string_view DataTypeName(TDataType type) {
  switch (type) {
    case dtNumber:
      return "Number";
    case dtString:
      return "String";
    case dtDateTime:
      return "Date";
    case dtBoolean:
      return "Boolean";
  }
  return "String";
}

void TSettingList::AddSetting(std::string_view id, TDataType type, const Variant& defaultValue,
                              bool readOnly, std::string_view name, std::string_view description) {
  // Adding an ID again resets its value and default and updates read-only and description, but
  // keeps the first type, name and position.
  if (TSettingStruct* existing = Find(id)) {
    existing->Value = defaultValue;
    existing->Default = defaultValue;
    existing->ReadOnly = readOnly;
    existing->Description = std::string(description);
    return;
  }
  // text::Left cuts the ID and the name to kShortStringMax, and the value starts out equal to the
  // default.
  FList.push_back(TSettingStruct{text::Left(id, kShortStringMax), defaultValue, type, defaultValue,
                                 readOnly, text::Left(name, kShortStringMax),
                                 std::string(description)});
}

TSettingStruct* TSettingList::Find(std::string_view id) {
  for (auto& setting : FList) {
    if (text::EqualsNoCase(setting.ID, id)) return &setting;
  }
  return nullptr;
}

const TSettingStruct* TSettingList::Find(std::string_view id) const {
  return const_cast<TSettingList*>(this)->Find(id);
}

TSettingStruct* TSettingList::At(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return &FList[static_cast<std::size_t>(index)];
}

const TSettingStruct* TSettingList::At(int index) const {
  return const_cast<TSettingList*>(this)->At(index);
}

Variant TSettingList::GetValue(std::string_view id, bool useDefault) const {
  const TSettingStruct* setting = Find(id);
  if (setting == nullptr) return Variant();
  return useDefault ? setting->Default : setting->Value;
}

void TSettingList::SetValue(std::string_view id, const Variant& value) {
  if (TSettingStruct* setting = Find(id)) setting->Value = value;
}

bool TSettingList::GetReadOnly(std::string_view id) const {
  const TSettingStruct* setting = Find(id);
  return setting != nullptr && setting->ReadOnly;
}

void TSettingList::SetAllDefault() {
  for (auto& setting : FList) setting.Value = setting.Default;
}

std::vector<TShortSettingStruct> TSettingList::Snapshot() const {
  std::vector<TShortSettingStruct> snapshot;
  snapshot.reserve(FList.size());
  for (const auto& setting : FList) snapshot.push_back({setting.ID, setting.Value});
  return snapshot;
}

std::vector<TShortSettingStruct> TSettingList::Snapshot(std::span<const std::string> ids) const {
  std::vector<TShortSettingStruct> snapshot;
  snapshot.reserve(ids.size());
  // An unknown ID is recorded with Empty; Restore then skips it, since SetValue ignores IDs it
  // cannot find.
  for (const auto& id : ids) snapshot.push_back({id, GetValue(id)});
  return snapshot;
}

void TSettingList::Restore(const std::vector<TShortSettingStruct>& snapshot) {
  for (const auto& entry : snapshot) SetValue(entry.ID, entry.Value);
}

Variant SettingValueFromText(TDataType type, std::string_view text, const Locale& locale) {
  switch (type) {
    case dtNumber:
      // Text that is not a number becomes 0.0, while text that is not a date stays a string.
      try {
        return Variant(Variant(text).ToDouble(locale));
      } catch (const VariantError&) {
        return Variant(0.0);
      }
    case dtDateTime:
      try {
        return Variant(Variant(text).ToDate(locale));
      } catch (const VariantError&) {
        return Variant(text);
      }
    case dtBoolean:
      // Only "True", in any case, gives true; "1" or "yes" give false.
      return Variant(text::EqualsNoCase(text, "True"));
    case dtString:
      break;
  }
  return Variant(text);
}

Variant BuildSettingsTable(const TSettingList& settings) {
  // The table is indexed [column, row], with one row per setting. Its columns are ID, value, type
  // name, default, read-only, name and description. The table is then wrapped as the only element
  // of a 1-D array.
  VariantArray table = VariantArray::Make2D(7, settings.Count());
  std::int32_t row = 0;
  for (const auto& setting : settings.Records()) {
    table.At(0, row) = Variant(setting.ID);
    table.At(1, row) = setting.Value;
    table.At(2, row) = Variant(DataTypeName(setting.ValueType));
    table.At(3, row) = setting.Default;
    table.At(4, row) = Variant(setting.ReadOnly);
    table.At(5, row) = Variant(setting.Name);
    table.At(6, row) = Variant(setting.Description);
    ++row;
  }
  return Variant(VariantArray::FromList({Variant(std::move(table))}));
}

bool IsSecretSetting(std::string_view id) {
  // Lower-casing first makes both "AdminPassword" and "PASSWORD" secret.
  return text::ToLower(id).find("password") != std::string::npos;
}

namespace {

// Masks the Value (1) and Default (3) columns of the rows of a 2-D table whose column 0 names
// a secret setting.
void MaskTableRows(VariantArray& table) {
  const ArrayBound& columns = table.Bound(0);
  const ArrayBound& rows = table.Bound(1);
  for (std::int32_t row = rows.lower; row <= rows.upper(); ++row) {
    const Variant& id = table.At(columns.lower, row);
    if (!id.IsString() || !IsSecretSetting(id.AsString())) continue;
    // Columns count from the lower bound. A table too narrow to have column lower + 3 gets only
    // its value column masked.
    for (std::int32_t column : {columns.lower + 1, columns.lower + 3}) {
      if (column <= columns.upper()) table.At(column, row) = Variant(kMaskedValue);
    }
  }
}

void MaskInPlace(Variant& value) {
  if (!value.IsArray()) return;
  VariantArray& array = value.AsArray();
  // Elements are visited first, so tables nested at any depth are masked. Then a 2-D array with at
  // least two columns is treated as a settings table itself.
  for (Variant& element : array.Elements()) MaskInPlace(element);
  if (array.Dims() == 2 && array.Bound(0).count >= 2) MaskTableRows(array);
}

}  // namespace

Variant MaskSettingsTables(const Variant& value) {
  Variant copy = value;
  MaskInPlace(copy);
  return copy;
}

}  // namespace feliks::framework
