#include "settingsui/settings_list.h"

#include <exception>

#include "settingsui/control_ids.h"
#include "settingsui/layout.h"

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

// The list, the description box under it, the footer of buttons.
constexpr int kMargin = 6;
constexpr int kColumns[] = {190, 90, 90};
constexpr int kListChrome = 25;   // a scroll bar and the edges beside the columns
constexpr int kListHeight = 290;  // at least; taller to show every row
constexpr int kStatusHeight = 55;
constexpr int kFooterHeight = 41;
constexpr int kButtonWidth = 75;
constexpr int kButtonGap = 6;
constexpr int kButtonHeight = 25;
constexpr int kListMenu = 1;  // PopupMenu1
constexpr int kValueColumn = 1;

}  // namespace

WindowDesc TfrmSettingsList::Description() {
  WindowDesc d;
  d.name = "TfrmSettingsList";
  d.caption = ids::kSettingsListCaption;
  // The list as wide as its columns; the description box under it; the buttons in the middle of
  // the footer, "По-умолчанию" at the left, "ОК" and "Отмена" at the right.
  const int listWidth = kColumns[0] + kColumns[1] + kColumns[2] + kListChrome;
  layout::Flow rows(kMargin, kMargin, listWidth, kMargin, kMargin);
  const Rect listPlace = rows.Line(kListHeight);
  const Rect status = rows.Line(kStatusHeight);
  const Rect footer = rows.Next({layout::Rest()}, kFooterHeight, 0)[0];
  const std::vector<Rect> buttons =
      layout::Row(layout::Middle(footer, kButtonHeight),
                  {layout::Fixed(103), layout::Rest(), layout::Fixed(kButtonWidth),
                   layout::Fixed(kButtonWidth).After(kButtonGap)},
                  kMargin);
  d.clientSize = {rows.Left() + rows.BandWidth() + kMargin, rows.Bottom()};
  const unsigned kBottomRight = kAnchorRight | kAnchorBottom;
  d.controls = {
      Control(ControlKind::kGrid, ids::kSettingsList, "", listPlace, 0)
          .Bare()
          .Columns({Column("Наименование", kColumns[0]), Column("Значение", kColumns[1]),
                    // The system's own spelling; do not correct.
                    Column("По-умолчанию", kColumns[2])})
          .VirtualRows()
          .WholeRows()
          .FitToRows()
          .Menu(kListMenu)
          .Editors(ids::kEdit, ids::kComboEdit)
          .Anchors(kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom),
      Control(ControlKind::kLabel, ids::kStatus, "", status)
          .Bare()
          .Style(TextStyle::kSunken)
          .Anchors(kAnchorLeft | kAnchorRight | kAnchorBottom),
      // "По-умолчанию": the system's own spelling; do not correct.
      Control(ControlKind::kButton, ids::kListDefault, "По-умолчанию", buttons[0], 1)
          .Hint("Установить все значения по-умолчанию")
          .Anchors(kAnchorLeft | kAnchorBottom),
      Control(ControlKind::kDefaultButton, ids::kOK, "ОК", buttons[2], 2)
          .Hint("Сохранить и закрыть")
          .Anchors(kBottomRight),
      Control(ControlKind::kButton, ids::kCancel, "Отмена", buttons[3], 3)
          .Hint("Закрыть без сохранения")
          .Anchors(kBottomRight),
  };
  WindowDesc::Menu menu;
  menu.id = kListMenu;
  menu.items = {{ids::kMenuEdit, "Редактировать"}, {ids::kMenuDefault, "По-умолчанию"}};
  d.menus = {menu};
  return d;
}

TfrmSettingsList::TfrmSettingsList(framework::TBaseDevice& deviceManager, IWindowFactory& factory,
                                   IWindow* parent)
    : FDeviceManager(deviceManager) {
  FWindow = factory.Create(Description(), *this, parent);
  FWindow->SetRowCount(ids::kSettingsList, FDeviceManager.SettingsCount());
  FWindow->Redraw(ids::kSettingsList, -1);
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

std::string TfrmSettingsList::CellText(int, int row, int column) {
  return RowText(row, column);
}

void TfrmSettingsList::RowSelected(int, int row) {
  lvSettingsChange(row);
}

void TfrmSettingsList::lvSettingsChange(int row) {
  FSelected = row;
  const framework::TSettingStruct* setting = FDeviceManager.GetSetting(row);
  FWindow->SetText(ids::kStatus, setting != nullptr ? setting->Description : std::string());
}

void TfrmSettingsList::BeginEdit() {
  FWindow->BeginCellEdit(ids::kSettingsList, FSelected, kValueColumn);
}

// Only the value is edited, read-only settings too: a Boolean from the drop-down list preset
// to "True" when the value is true, anything else as text (a password's own text, masked).
std::optional<CellEditing> TfrmSettingsList::CellEditor(int, int row, int column) {
  CellEditing editing;
  const framework::TSettingStruct* setting = FDeviceManager.GetSetting(row);
  if (setting == nullptr || column != kValueColumn) return editing;
  editing.editable = true;
  if (setting->ValueType == framework::dtBoolean) {
    editing.rule = EditRule::kBoolean;
    editing.text = IsTrue(setting->Value, FDeviceManager.GetLocale()) ? "True" : "False";
  } else {
    editing.secret = framework::IsSecretSetting(setting->ID);
    editing.text = ValueText(setting->Value, FDeviceManager.GetLocale());
  }
  return editing;
}

bool TfrmSettingsList::CellEdited(int, int row, int, std::string_view text) {
  framework::TSettingStruct* setting = FDeviceManager.GetSetting(row);
  if (setting == nullptr) return false;
  if (setting->ValueType == framework::dtBoolean) {
    setting->Value = Variant(text == "True");
  } else {
    setting->Value = framework::SettingValueFromText(setting->ValueType, std::string(text),
                                                     FDeviceManager.GetLocale());
  }
  return true;
}

void TfrmSettingsList::miDefaultClick() {
  framework::TSettingStruct* setting = FDeviceManager.GetSetting(FSelected);
  if (setting == nullptr) return;
  setting->Value = setting->Default;
  FWindow->Redraw(ids::kSettingsList, FSelected);
}

void TfrmSettingsList::btnDefaultClick() {
  FWindow->EndCellEdit(ids::kSettingsList, true);
  FDeviceManager.SetAllSettingsDefault();
  FWindow->Redraw(ids::kSettingsList, -1);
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
