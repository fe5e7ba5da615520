// TfrmSettingsList: every setting of the device object in one list, edited in place. Edits go
// straight into the device object; OK and Cancel only close the window, and the opener keeps or
// rolls back the values. Password values show as asterisks, in the list and in the editor.
#pragma once

#include <string>
#include <string_view>

#include "framework/base_device.h"
#include "settingsui/views.h"

namespace feliks::settingsui {

namespace texts {
inline constexpr std::string_view kFalse = "False";
inline constexpr std::string_view kTrue = "True";
}  // namespace texts

// Keys the list and its editors react to.
enum class ListKey { kEnter, kF2, kEscape };

class TfrmSettingsList {
 public:
  TfrmSettingsList(framework::TBaseDevice& deviceManager, ISettingsListView& view);

  TModalResult ShowModal() { return FView.ShowModal(); }

  // Texts of row `row`: column 0 the caption, 1 the value, 2 the default.
  std::string RowText(int row, int column) const;

  // ---- Events from the view ----------------------------------------------------------------
  // The selected row changed (-1: none). An open edit is committed first.
  void lvSettingsChange(int row);
  // Double click, Enter or F2 in the list, or "Редактировать".
  void BeginEdit();
  void EndEdit(bool cancel);
  void ListKeyDown(ListKey key);
  void EditorKeyDown(ListKey key);
  void EditorExit() { EndEdit(false); }
  void miDefaultClick();
  void btnDefaultClick();
  // A WM_COMMAND: buttons and menu commands of control_ids.h.
  void Command(int id);
  // Closing always goes (the opener decides what to keep).
  bool CloseQuery(TModalResult) {
    EndEdit(false);
    return true;
  }

  enum class Editor { kNone, kEdit, kCombo };
  Editor Editing() const { return FEditing; }
  int Selected() const { return FSelected; }

 private:
  framework::TBaseDevice& FDeviceManager;
  ISettingsListView& FView;
  Editor FEditControl = Editor::kEdit;  // the editor in use
  Editor FEditing = Editor::kNone;      // the editor shown, if any
  int FSelected = -1;
  int FEditRow = -1;
};

}  // namespace feliks::settingsui
