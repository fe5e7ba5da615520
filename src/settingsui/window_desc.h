// A settings window as data. Each presenter owns the description of its window: which controls
// it has, their captions, hints and help contexts, where they sit, the tab order and what the
// user may not change. The description is portable and in UTF-8; one renderer per system
// (renderer_win32.cpp) creates any described window, and the Linux tests check every description
// without a screen (CheckDescription, description_check.h).
//
// Places are design pixels of the window's client area (also for a control inside a group box or
// on a tab): pixels as the dialog font (8-point "MS Shell Dlg") lays them out at 96 dots per inch,
// computed from rows of cells and shares of a row (layout.h), not written by hand. The renderer
// scales them to the screen's DPI. When the presenter resizes the window, a control follows the
// edges it is anchored to (AnchoredPlace, layout.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace feliks::settingsui {

enum class TModalResult { mrNone, mrOk, mrCancel };

// The DPI at which a description's pixels are what they say.
inline constexpr int kDesignDpi = 96;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A drop-down list is described closed (its `place`, at most this tall); the renderer makes its
// window this tall in all, the closed list and the list it drops below it.
inline constexpr int kClosedListHeightMax = 25;
inline constexpr int kDropDownWindowHeight = 200;

// A control nobody addresses (a caption label, a group frame).
inline constexpr int kNoId = -1;
// The buttons that close a dialog, as in every Windows dialog (Enter and Esc reach them): a
// click asks IWindowEvents::CloseQuery with the OK or Cancel result instead of sending Command.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class ControlKind {
  kLabel,          // static text; `readOnly` is implied
  kBand,           // a coloured strip behind other controls (`color`)
  kImage,          // a picture that can be clicked (the logo)
  kButton,         // push button
  kDefaultButton,  // the push button Enter presses
  kCheckBox,
  kRadioButton,   // one of a group: the first of a group has `groupStart`
  kGroupBox,      // a captioned frame drawn around the controls that name it as `parent`
  kEdit,          // one line of text; see EditRule
  kDropDownList,  // a list to choose from (`items`), no typing
  kDatePicker,
  kProgressBar,
  kGrid,          // rows of cells with one in-place editor (`columns`, `rows`)
  kTabs,          // tab control; its pages are child windows placed on it (IWindow::AddPage)
  kPageHost,      // where one child window is placed (IWindow::AddPage with this id)
  kPortSelector,  // the COM port selector (ports and their state, the virtual register)
};

// What an edit box or a grid cell takes from the keyboard (the rules themselves: grid_rules.h).
enum class EditRule {
  kText,     // any text
  kDigits,   // digits only
  kRate,     // digits and one decimal separator
  kBoolean,  // "False"/"True": chosen from a list, Space toggles
  kChoice,   // one of the cell's items
};

// The window edges a control keeps its distance to (left and right: it stretches).
enum Anchor : unsigned {
  kAnchorLeft = 1,
  kAnchorTop = 2,
  kAnchorRight = 4,
  kAnchorBottom = 8,
};

// Text styles of labels.
enum class TextStyle { kNormal, kBold, kWrapped, kBoldWrapped, kSunken };

// Where a label's text lies in its place.
enum class TextAlign { kLeft, kRight };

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
  unsigned anchors = kAnchorLeft | kAnchorTop;
  TextStyle style = TextStyle::kNormal;  // labels
  TextAlign align = TextAlign::kLeft;    // labels
  unsigned color = 0;                    // kBand: 0x00BBGGRR
  bool groupStart = false;               // kRadioButton
  // kEdit
  EditRule rule = EditRule::kText;
  int maxLength = 0;
  bool secret = false;
  // kDropDownList (and kPortSelector): `place` is the closed list's; the renderer gives the
  // dropped list its room below.
  std::vector<std::string> items;
  // kGrid
  std::vector<GridColumnDesc> columns;
  int rows = 0;              // rows at creation; 0 and `virtualRows`: set at run time
  bool virtualRows = false;  // texts asked from the presenter when drawn (IWindowEvents::CellText)
  bool wholeRows = false;    // selects whole rows; no editor opens on a click, only on request
  // The cells in a fixed-pitch font, as the register prints its lines. Rows are as tall as the
  // grid's font, or as its drop-down editor's closed height when it has one (`dropDownId`); a
  // grid whose every column title is empty has no title row.
  bool fixedPitch = false;
  int popupMenu = kNoId;  // a menu of the window opened by the right button
  // The ids of the grid's one in-place editor: its edit box and its drop-down list.
  int editId = kNoId;
  int dropDownId = kNoId;
  // A virtual grid widens its first column to the widest text and grows to show every row
  // (as far as the screen allows); the window grows with it.
  bool fitToRows = false;
  // The control this one sits on (a kGroupBox, kTabs or kPageHost id); kNoId: the window.
  int parent = kNoId;

  // Setters for descriptions written as one expression:
  //   Control(ControlKind::kButton, ids::kOK, "ОК", {8, 8, 75, 25}, 2).Hint("...").Help(1001)
  ControlDesc& Hint(std::string text) {
    hint = std::move(text);
    return *this;
  }
  ControlDesc& Help(int context) {
    helpContext = context;
    return *this;
  }
  ControlDesc& Bare() {
    bare = true;
    return *this;
  }
  ControlDesc& Hidden() {
    visible = false;
    return *this;
  }
  ControlDesc& ReadOnly() {
    readOnly = true;
    return *this;
  }
  ControlDesc& Anchors(unsigned value) {
    anchors = value;
    return *this;
  }
  ControlDesc& Style(TextStyle value) {
    style = value;
    return *this;
  }
  ControlDesc& Color(unsigned value) {
    color = value;
    return *this;
  }
  ControlDesc& Align(TextAlign value) {
    align = value;
    return *this;
  }
  ControlDesc& FixedPitch() {
    fixedPitch = true;
    return *this;
  }
  ControlDesc& GroupStart() {
    groupStart = true;
    return *this;
  }
  ControlDesc& Rule(EditRule value, int maxChars = 0, bool isSecret = false) {
    rule = value;
    maxLength = maxChars;
    secret = isSecret;
    return *this;
  }
  ControlDesc& Items(std::vector<std::string> values) {
    items = std::move(values);
    return *this;
  }
  ControlDesc& Columns(std::vector<GridColumnDesc> values, int rowCount = 0) {
    columns = std::move(values);
    rows = rowCount;
    return *this;
  }
  ControlDesc& Editors(int edit, int dropDown) {
    editId = edit;
    dropDownId = dropDown;
    return *this;
  }
  ControlDesc& FitToRows() {
    fitToRows = true;
    return *this;
  }
  ControlDesc& VirtualRows() {
    virtualRows = true;
    return *this;
  }
  ControlDesc& WholeRows() {
    wholeRows = true;
    return *this;
  }
  ControlDesc& Menu(int menu) {
    popupMenu = menu;
    return *this;
  }
  ControlDesc& Parent(int id) {
    parent = id;
    return *this;
  }
};

inline ControlDesc Control(ControlKind kind, int id, std::string caption, Rect place,
                           int tabOrder = -1) {
  ControlDesc control;
  control.kind = kind;
  control.id = id;
  control.caption = std::move(caption);
  control.place = place;
  control.tabOrder = tabOrder;
  return control;
}

// A grid column: editable when `rule` is given.
inline GridColumnDesc Column(std::string title, int width) {
  GridColumnDesc column;
  column.title = std::move(title);
  column.width = width;
  return column;
}
inline GridColumnDesc Column(std::string title, int width, EditRule rule, int maxLength = 0,
                             bool secret = false) {
  GridColumnDesc column = Column(std::move(title), width);
  column.editable = true;
  column.rule = rule;
  column.maxLength = maxLength;
  column.secret = secret;
  return column;
}

struct MenuItemDesc {
  int id = kNoId;  // kNoId: a separator
  std::string caption;
};

// Identifiers computed as `first` + an index (option check boxes by field, menu actions): the
// whole range belongs to the window, so no other control may take a number inside it.
struct IdRange {
  int first = 0;
  int last = 0;  // inclusive
  std::string what;
};

struct WindowDesc {
  std::string name;     // the presenter's class name, for messages and tests
  int id = kNoId;       // a page's id as a control of the window that hosts it
  std::string caption;  // the title bar; for a page the caption of its tab
  Size clientSize;
  Size minimumSize;    // of the whole window; 0: none
  bool child = false;  // a page hosted in another window, not a dialog of its own
  // A page whose labels are drawn transparent on the background of the tab it lies on (labels
  // whose texts stay as described).
  bool transparentLabels = false;
  int helpContext = 0;
  std::vector<ControlDesc> controls;
  // Popup menus, each opened by the presenter (IWindow::PopupMenu) or a grid's right button.
  struct Menu {
    int id = kNoId;
    std::vector<MenuItemDesc> items;
  };
  std::vector<Menu> menus;
  std::vector<IdRange> ranges;

  const ControlDesc* Find(int id) const {
    for (const ControlDesc& control : controls)
      if (control.id == id) return &control;
    return nullptr;
  }
};

}  // namespace feliks::settingsui
