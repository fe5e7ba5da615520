#include "settingsui/settings_list.h"

#include <exception>

#include "settingsui/control_ids.h"

namespace feliks::settingsui {

namespace {

// A value as the list shows it; a value with no text form (an array, Null) shows empty.
std::string ValueText(const Variant& value, const Locale& locale) {
  try {
    return value.ToString(locale);
  } catch (const std::exception&) {
    return {};
  }
}

bool IsTrue(const Variant& value, const Locale& locale) {
  try {
    return value.ToBool(locale);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TfrmSettingsList::TfrmSettingsList(framework::TBaseDevice& deviceManager, ISettingsListView& view)
    : FDeviceManager(deviceManager), FView(view) {
  FView.Attach(*this);
  FView.SetRowCount(FDeviceManager.SettingsCount());
  FView.RedrawAll();
}

std::string TfrmSettingsList::RowText(int row, int column) const {
  const framework::TSettingStruct* setting = FDeviceManager.GetSetting(row);
  if (setting == nullptr) return {};
  // Passwords are not shown to whoever stands behind the operator.
  const bool secret = framework::IsSecretSetting(setting->ID);
  switch (column) {
    case 0:
      return setting->Name;
    case 1:
      if (secret) return std::string(framework::kMaskedValue);
      return ValueText(setting->Value, FDeviceManager.GetLocale());
    case 2:
      if (secret) return std::string(framework::kMaskedValue);
      return ValueText(setting->Default, FDeviceManager.GetLocale());
    default:
      return {};
  }
}

void TfrmSettingsList::lvSettingsChange(int row) {
  EndEdit(false);
  FSelected = row;
  const framework::TSettingStruct* setting = FDeviceManager.GetSetting(row);
  FView.SetText(ids::kStatus, setting != nullptr ? setting->Description : std::string());
}

void TfrmSettingsList::BeginEdit() {
  if (FEditing != Editor::kNone) return;
  const framework::TSettingStruct* setting = FDeviceManager.GetSetting(FSelected);
  if (setting == nullptr) return;
  // The editor covers the value cell exactly: taller, it would hide half of the row below.
  const Rect row = FView.RowBounds(FSelected);
  const Rect cell{FView.ColumnWidth(0) + row.left, row.top, FView.ColumnWidth(1), row.height};
  if (setting->ValueType == framework::dtBoolean) {
    FEditControl = Editor::kCombo;
    FView.ShowComboBox(cell, IsTrue(setting->Value, FDeviceManager.GetLocale()) ? 1 : 0);
  } else {
    FEditControl = Editor::kEdit;
    FView.ShowEditBox(cell, ValueText(setting->Value, FDeviceManager.GetLocale()),
                      framework::IsSecretSetting(setting->ID));
  }
  FEditing = FEditControl;
  FEditRow = FSelected;
}

void TfrmSettingsList::EndEdit(bool cancel) {
  if (FEditing == Editor::kNone) return;
  const Editor editor = FEditing;
  // Hiding an editor takes its focus away, which ends the edit again: mark it ended first.
  FEditing = Editor::kNone;
  if (!cancel) {
    if (framework::TSettingStruct* setting = FDeviceManager.GetSetting(FEditRow)) {
      if (editor == Editor::kCombo) {
        setting->Value = Variant(FView.ComboIndex() == 1);
      } else {
        setting->Value = framework::SettingValueFromText(setting->ValueType, FView.EditText(),
                                                         FDeviceManager.GetLocale());
      }
      FView.RedrawRow(FEditRow);
    }
  }
  FView.HideEditors();
  FView.FocusList();
}

void TfrmSettingsList::ListKeyDown(ListKey key) {
  if (key == ListKey::kEscape) {
    EndEdit(false);
  } else {
    BeginEdit();
  }
}

void TfrmSettingsList::EditorKeyDown(ListKey key) {
  if (key == ListKey::kEnter) EndEdit(false);
  if (key == ListKey::kEscape) EndEdit(true);
}

void TfrmSettingsList::miDefaultClick() {
  framework::TSettingStruct* setting = FDeviceManager.GetSetting(FSelected);
  if (setting == nullptr) return;
  setting->Value = setting->Default;
  FView.RedrawRow(FSelected);
}

void TfrmSettingsList::btnDefaultClick() {
  EndEdit(true);
  FDeviceManager.SetAllSettingsDefault();
  FView.RedrawAll();
}

void TfrmSettingsList::Command(int id) {
  switch (id) {
    case ids::kMenuEdit:
      BeginEdit();
      return;
    case ids::kMenuDefault:
      miDefaultClick();
      return;
    case ids::kListDefault:
      btnDefaultClick();
      return;
    default:
      return;
  }
}

}  // namespace feliks::settingsui
