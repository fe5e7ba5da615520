// TfrmSettingsList: every setting of the device object in one list, edited in place. Edits go
// straight into the device object; OK and Cancel only close the window, and the opener keeps or
// rolls back the values. Password values show as asterisks, in the list and in the editor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/base_device.h"
#include "settingsui/window.h"

namespace feliks::settingsui {

class TfrmSettingsList : private IWindowEvents {
 public:
  // `parent`: the window the list belongs to (nullptr: the host's).
  TfrmSettingsList(framework::TBaseDevice& deviceManager, IWindowFactory& factory,
                   IWindow* parent = nullptr);
  TfrmSettingsList(const TfrmSettingsList&) = delete;
  TfrmSettingsList& operator=(const TfrmSettingsList&) = delete;

  static WindowDesc Description();

  TModalResult ShowModal() { return FWindow->ShowModal(); }

  // Texts of row `row`: column 0 the caption, 1 the value, 2 the default.
  std::string RowText(int row, int column) const;

  // ---- Events -------------------------------------------------------------------------------
  // The selected row changed (-1: none); an open edit was committed first.
  void lvSettingsChange(int row);
  // "Редактировать": the editor over the selected row's value (double click, Enter and F2 in
  // the list open it as well).
  void BeginEdit();
  void miDefaultClick();
  void btnDefaultClick();
  // Buttons and menu commands of control_ids.h.
  void Command(int id) override;
  // Closing always goes (the opener decides what to keep); an open edit was committed first.
  bool CloseQuery(TModalResult) override { return true; }

  IWindow& Window() const { return *FWindow; }
  int Selected() const { return FSelected; }

 private:
  std::string CellText(int grid, int row, int column) override;
  void RowSelected(int grid, int row) override;
  std::optional<CellEditing> CellEditor(int grid, int row, int column) override;
  bool CellEdited(int grid, int row, int column, std::string_view text) override;

  framework::TBaseDevice& FDeviceManager;
  std::unique_ptr<IWindow> FWindow;
  int FSelected = -1;
};

}  // namespace feliks::settingsui
