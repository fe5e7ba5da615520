// The window the Win32 renderer makes of a description (renderer_win32.h): one class whose parts
// live in one file each, by what they handle:
//   renderer_win32.cpp               the window itself: creation, the modal loop, the dialog's
//                                    messages, values of simple controls, lookups
//   renderer_controls_win32.cpp      making the described controls, edit rules, colours, the logo
//   renderer_grid_win32.cpp          grids: the list view, its rows and cells, its notifications
//   renderer_grid_editor_win32.cpp   the grid's one in-place editor, its keys and clicks
//   renderer_pages_win32.cpp         tabs and pages, and laying the controls out
//   renderer_help_win32.cpp          tooltips, context help, links and help files
//   renderer_messages_win32.cpp      message boxes and popup menus
// Included only by those files.
#pragma once

#include <windows.h>

// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settingsui/grid_rules.h"
#include "settingsui/layout.h"
#include "settingsui/ports_combo_box_win32.h"
#include "settingsui/renderer_win32.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::settingsui::win32::rendered {

using feliks::win32::Narrow;
using feliks::win32::Widen;

inline constexpr UINT_PTR kSubclassId = 1;
inline constexpr UINT_PTR kTimerId = 1;
// A control's hint for the context help: a window property holding a NUL-terminated UTF-16 text
// that the window keeps alive while the control exists (pages of other code set it too).
inline constexpr const wchar_t* kHintProperty = L"FeliksHint";

// A drop-down list's window at `dpi`: the closed list laid out and the list it drops, together.
inline int DropDownHeight(const Rect& closed, int dpi) {
  return std::max(closed.height, layout::Scaled(kDropDownWindowHeight, dpi));
}

inline COLORREF BandColour(unsigned color) {
  return static_cast<COLORREF>(color);
}

std::wstring WindowText(HWND window);

class Window;

// One grid: a report list view and its one in-place editor (an edit box or a drop-down list,
// both children of the list).
struct Grid {
  HWND list = nullptr;
  HWND edit = nullptr;
  HWND combo = nullptr;
  int rows = 0;
  bool rowSelect = false;
  int column = 0;                                    // the current cell's column
  std::map<std::pair<int, int>, std::string> cells;  // the texts themselves (secrets too)
  // The open editor.
  bool open = false;
  int editRow = -1;
  int editColumn = -1;
  CellEditing editing;
  std::vector<std::string> items;
};

struct Control {
  const ControlDesc* desc = nullptr;
  HWND hwnd = nullptr;
  Rect place;  // as laid out now
  std::wstring hint;
  std::unique_ptr<TPortsComboBox> ports;
  std::unique_ptr<Grid> grid;
  std::vector<std::string> items;
  std::vector<Window*> pages;  // kTabs, kPageHost: the pages in tab order
};

struct MenuState {
  std::wstring caption;
  bool visible = true;
  bool enabled = true;
};

class Window final : public IWindow {
 public:
  Window(const WindowDesc& description, IWindowEvents& events, HWND owner, Window* host);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return dlg_; }

  // ---- IWindow --------------------------------------------------------------------------------
  const WindowDesc& Description() const override { return desc_; }
  void SetText(int id, std::string_view text) override;
  std::string Text(int id) const override;
  void SetVisible(int id, bool visible) override;
  bool Visible(int id) const override;
  void SetEnabled(int id, bool enabled) override;
  bool Enabled(int id) const override;
  void SetHint(int id, std::string_view hint) override;
  void Focus(int id) override;
  void SetChecked(int id, bool checked) override;
  bool Checked(int id) const override;
  void SetItems(int id, const std::vector<std::string>& items) override;
  void SetItemIndex(int id, int index) override;
  int ItemIndex(int id) const override;
  void SetDate(int id, OleDate date) override;
  OleDate Date(int id) const override;
  void ShowProgress(int id, int position) override;
  void HideProgress(int id) override;
  void SetPort(int id, int port) override;
  int Port(int id) const override;
  void OfferVirtualPort(int id, std::string_view name) override;

  // ---- Grids ------------------------------------------------------------------------------------
  void SetRowCount(int id, int rows) override;
  int RowCount(int id) const override { return Get(id).grid->rows; }
  void SetCell(int id, int row, int column, std::string_view text) override;
  std::string Cell(int id, int row, int column) const override;
  void Redraw(int id, int row) override;
  void SelectRow(int id, int row) override;
  int SelectedRow(int id) const override;
  void SetRowSelect(int id, bool wholeRows) override;
  void BeginCellEdit(int id, int row, int column) override;
  void EndCellEdit(int id, bool cancel) override;
  bool IsEditing(int id) const override { return Get(id).grid->open; }

  // ---- Tabs and pages ---------------------------------------------------------------------------
  std::unique_ptr<IWindow> AddPage(int id, int index, const WindowDesc& page,
                                   IWindowEvents& events) override;
  int TabCount(int id) const override { return static_cast<int>(Get(id).pages.size()); }
  void SetActiveTab(int id, int index) override;
  int ActiveTab(int id) const override;
  PageFrameMetrics FrameMetrics(int id) const override;

  // ---- The window -------------------------------------------------------------------------------
  void SetCaption(std::string_view caption) override;
  Size ClientSize() const override { return layout::Unscaled(client_, dpi_); }
  void SetClientSize(Size size) override;
  void SetBusy(bool busy) override;
  void ShowError(std::string_view text) override;
  void ShowInformation(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void StartTimer(int milliseconds) override;
  void StopTimer() override { KillTimer(dlg_, kTimerId); }
  void ProcessMessages() override;
  void PopupMenu(int menu, int id) override;
  void OpenUrl(std::string_view url) override;
  void OpenHelpFile(std::string_view path) override;
  TModalResult ShowModal() override;
  void Close(TModalResult result) override;

 private:
  // ---- Creation ---------------------------------------------------------------------------------
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND Make(Control& c, const wchar_t* cls, DWORD style, DWORD exStyle = 0, HFONT font = nullptr);
  void Create(Control& c);
  void CreateGrid(Control& c);
  void SetRowCountOf(Control& c, int rows);
  static int FirstEditableColumn(const ControlDesc& d);
  void SetHintOf(Control& c, std::wstring hint);

  // ---- Layout -----------------------------------------------------------------------------------
  template <class F>
  void ForEach(F&& f) {
    for (auto& [id, control] : controls_) f(control);
    for (Control& control : unnamed_) f(control);
  }
  void Layout();
  // A one-line label whose text came out wider than its place (text does not grow exactly with
  // the DPI) takes the width its text needs where that covers no other control.
  void FitLabels();
  // The client area in the screen\'s pixels, the window centred and its controls laid out again.
  void SetClientPixels(Size size);

  // The first column as wide as its widest text, the grid tall enough for every row, as far as
  // the screen allows; the window grows by as much.
  void FitToRows(Control& c);

  // ---- Events -----------------------------------------------------------------------------------
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnCommand(int id, int code, HWND from);
  INT_PTR OnNotify(NMHDR& header);

  // A cell grid shows its selected row highlighted by the list and, while the list has not the
  // focus, its current cell (an editable one) tinted in that row.
  INT_PTR OnCustomDraw(Control& c, NMLVCUSTOMDRAW& draw);
  void KeyInGrid(Control& c, grid::GridKey key);

  // A click (or a double click) on the cell at `row`, `column` of a cell grid: the row selected,
  // the cell current when it is editable, and its editor open. A second click on the cell whose
  // editor is open leaves it open.
  void ClickCell(Control& c, int row, int column);

  // The list: Enter, F2 and Space as the grid's rules say (Enter would otherwise press OK),
  // Left and Right move the current cell of a cell grid, a typed character opens the editor on
  // it; scrolling ends an edit so the editor never floats over another row.
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data);

  // The editor: keys as the grid's rules say; typed and pasted characters through the cell's
  // rule; losing the focus commits.
  static LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data);

  // A described edit box: the same key rules as a grid cell.
  static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data);

  // A typed character or a paste in an edit box, through the rule of what it edits: true when
  // the message is dealt with (dropped, or the paste's kept characters inserted); a typed
  // character the rule changes (a separator) is changed in `wParam`.
  bool TakenByRule(const CellEditing& editing, HWND edit, UINT message, WPARAM& wParam);

  // What stays of the edit's text once the selection is replaced by what is typed.
  static std::string Remaining(HWND edit);
  wchar_t Filtered(const CellEditing& editing, HWND edit, wchar_t key);
  void Paste(const CellEditing& editing, HWND edit);
  static char Separator();
  INT_PTR OnColour(HWND control, HDC dc);
  const ControlDesc* BandUnder(const ControlDesc& d) const;

  // The developer's logo: a dark disc with the letter in the band's colour.
  void DrawLogo(const Control& c, const DRAWITEMSTRUCT& item);
  void TrackMenu(int menuId, POINT at, UINT button);

  // ---- Tabs
  // ---------------------------------------------------------------------------------------
  void ShowSelectedPage(Control& c);

  // Ctrl+Tab and Ctrl+Shift+Tab: the next and the previous tab, round the end, as in every
  // tabbed Windows dialog (the dialog manager would take them for Tab and Shift+Tab). The tab
  // control tells its owner as a click would; a focus left on the hidden page goes to the tabs.
  bool SwitchTabByKey(const MSG& key);

  // ---- Help
  // --------------------------------------------------------------------------------------- The
  // control's own help context, else that of the page control its page lies on, else the window's;
  // the hint of the control or of the first parent with one (a page's controls: the page
  // control's).
  void OnHelp(const HELPINFO& info);

  // The tab control whose page `window` is.
  const Control* TabsOfPage(HWND window);

  // ---- Lookup
  // -------------------------------------------------------------------------------------
  Control& At(int id);
  const Control& Get(int id) const;
  Control* ByHandle(HWND hwnd);
  CellEditing ColumnEditing(const Control& c, int column) const;
  CellEditing EditingOf(const Control& c, int row, int column) const;
  HWND FirstTabStop();
  Window& Top() { return host_ != nullptr ? host_->Top() : *this; }
  // A page shown on a tab control of its hosting window that asks for transparent labels.
  bool TransparentLabels() const;
  void RemovePage(Window* page);

  WindowDesc desc_;
  IWindowEvents& events_;
  HWND owner_;
  Window* host_;
  HWND dlg_ = nullptr;
  HFONT font_ = nullptr;
  Font boldFont_;
  Font logoFont_;
  Font fixedFont_;  // grids of the register's lines
  std::map<unsigned, std::unique_ptr<Brush>> bands_;
  std::unique_ptr<Hints> hints_;
  std::map<int, Control> controls_;
  std::vector<Control> unnamed_;
  std::map<int, MenuState> menus_;
  std::map<int, int> lastRow_;
  TextPopup popup_;
  int dpi_ = kDesignDpi;  // the screen's; the description's pixels are scaled to it
  Size client_;           // in the screen's pixels
  int busy_ = 0;
  bool quiet_ = false;  // values set by the presenter are not reported back as changes
  bool ended_ = false;
  TModalResult result_ = TModalResult::mrNone;
};

}  // namespace feliks::settingsui::win32::rendered
