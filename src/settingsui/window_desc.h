// A settings window as data. Each presenter owns the description of its window: which controls
// it has, their captions, hints and help contexts, where they sit, the tab order and what the
// user may not change. The description is portable and in UTF-8; one renderer per system
// (win32/renderer_win32.cpp) creates any described window, and the Linux tests check every
// description without a screen.
//
// Places are pixels of the window's client area as the dialog font (8-point "MS Shell Dlg") lays
// them out at 96 dots per inch; the renderer scales them for another font or resolution.
#pragma once

#include <string>
#include <vector>

#include "settingsui/views.h"

namespace feliks::settingsui {

// A control nobody addresses (a caption label, a group frame).
inline constexpr int kNoId = -1;

enum class ControlKind {
  kLabel,         // static text; `readOnly` is implied
  kBand,          // a coloured strip behind other controls (the common window's header)
  kImage,         // a picture that can be clicked (the logo)
  kButton,        // push button
  kDefaultButton, // the push button Enter presses
  kCheckBox,
  kGroupBox,      // a captioned frame; holds nothing, only drawn around controls inside it
  kEdit,          // one line of text; see EditRules
  kDropDownList,  // a list to choose from (`items`), no typing
  kDatePicker,
  kProgressBar,
  kGrid,          // rows of cells with one in-place editor (`columns`, `rows`)
  kTabs,          // tab control; its pages are child windows placed over it
  kPageHost,      // where a child window (a page, the information tab) is placed
  kPortSelector,  // the COM port selector (ports and their state, the virtual register)
};

// What an edit box or a grid cell takes from the keyboard (the rules themselves: grid_rules.h).
enum class EditRule {
  kText,     // any text
  kDigits,   // digits only
  kRate,     // digits and one decimal separator
  kBoolean,  // "False"/"True": chosen from a list, Space toggles
  kChoice,   // one of the column's items
};

struct GridColumnDesc {
  std::string title;
  int width = 0;  // 0: the rest of the grid's width
  bool editable = false;
  EditRule rule = EditRule::kText;
  int maxLength = 0;    // characters kept while typing; 0: no limit
  bool secret = false;  // shown and edited as asterisks
};

struct ControlDesc {
  ControlKind kind = ControlKind::kLabel;
  int id = kNoId;
  std::string caption;  // UTF-8; for an edit its starting text
  std::string hint;     // the tooltip; empty: none
  int helpContext = 0;  // 0: the window's
  Rect place;
  int tabOrder = -1;  // position in the Tab order; -1: not a tab stop
  bool readOnly = false;
  // Deliberately without a caption (an edit, a list, a grid, a value label filled at run time).
  bool bare = false;
  bool visible = true;
  // kEdit
  EditRule rule = EditRule::kText;
  int maxLength = 0;
  bool secret = false;
  // kDropDownList
  std::vector<std::string> items;
  // kGrid
  std::vector<GridColumnDesc> columns;
  int rows = 0;  // 0: set at run time (virtual rows)
  // The control this one sits on (a kGroupBox, kTabs or kPageHost id); kNoId: the window.
  int parent = kNoId;
};

struct MenuItemDesc {
  int id = kNoId;  // kNoId: a separator
  std::string caption;
};

struct WindowDesc {
  std::string name;     // the presenter's class name, for messages and tests
  std::string caption;  // the title bar; empty for a child window (a page)
  Size clientSize;
  bool child = false;  // a page hosted in another window, not a dialog of its own
  int helpContext = 0;
  std::vector<ControlDesc> controls;
  // Popup menus, each opened by the presenter (IWindow::PopupMenu) under its own id.
  struct Menu {
    int id = kNoId;
    std::vector<MenuItemDesc> items;
  };
  std::vector<Menu> menus;
};

}  // namespace feliks::settingsui
