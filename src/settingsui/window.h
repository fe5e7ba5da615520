// The one face between a settings window's presenter and the renderer that puts its description
// (window_desc.h) on the screen. The presenter addresses controls and menu items by their
// description's ids and hears about the user through IWindowEvents; it never sees a native
// handle. Windows has the Win32 renderer (renderer_win32.cpp); tests and the `feliks` host run
// presenters on a window in memory (memory_window.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ole_date.h"
#include "settingsui/window_desc.h"

namespace feliks::settingsui {

// How one grid cell is edited; the column's description gives the default and the presenter may
// answer per cell (a Boolean setting's row, a secret's row).
struct CellEditing {
  bool editable = false;
  EditRule rule = EditRule::kText;
  int maxLength = 0;
  bool secret = false;
  std::vector<std::string> items;  // kChoice; kBoolean always offers "False", "True"
  // The edit box's starting text when it is not what the cell shows (a secret shown masked).
  std::optional<std::string> text;
};

// The titles of the message boxes.
namespace texts {
inline constexpr std::string_view kErrorTitle = "Ошибка";
inline constexpr std::string_view kInformationTitle = "Информация";
inline constexpr std::string_view kWarningTitle = "Предупреждение";
inline constexpr std::string_view kUnknownError = "Неизвестная ошибка";
}  // namespace texts

// A context-help request: F1 or the title bar's "?" over a control.
struct HelpRequest {
  int context = 0;       // the control's help context, else its window's
  Point mouse;           // screen position of the request
  std::string hint;      // the hint of the control under the pointer (the focused one for F1)
  Point controlTopLeft;  // screen position of that control
};

// A context-help answer for the renderer to show.
struct HelpPopup {
  enum Kind { kNone, kText, kHelpFileTopic } kind = kNone;
  std::string text;      // kText
  std::string helpFile;  // kHelpFileTopic: the popup file inside the help file
  int topic = 0;         // kHelpFileTopic
  Point at;              // screen position of the popup's top-left corner
};

// Sizes of the frame around a hosted page, for fitting the window to it.
struct PageFrameMetrics {
  int contentBorder = 0;  // border of the panel that holds the tabs
  int tabBorder = 0;      // border of a tab sheet
  int tabHeight = 0;      // height of the row(s) of tab captions
};

// What the renderer reports to the presenter. Every handler has a do-nothing default.
class IWindowEvents {
 public:
  virtual ~IWindowEvents() = default;
  // The window is on screen.
  virtual void Shown() {}
  // A button, check box or radio button was clicked, a menu item or the logo chosen.
  virtual void Command(int /*id*/) {}
  // An edit's text, a list's choice, a date, the active tab or the port selector's choice
  // changed.
  virtual void Changed(int /*id*/) {}
  // The one-shot timer started by IWindow::StartTimer ran out.
  virtual void TimerTick() {}
  // Asked before the window closes with `result` (OK, Cancel, Esc, the close box); false keeps
  // it open. An open cell edit has been committed before.
  virtual bool CloseQuery(TModalResult /*result*/) { return true; }
  // ---- Grids ----
  // The current row changed (-1: none); an open edit has been committed before.
  virtual void RowSelected(int /*grid*/, int /*row*/) {}
  // A virtual grid's cell text, asked when drawn.
  virtual std::string CellText(int /*grid*/, int /*row*/, int /*column*/) { return {}; }
  // How a cell is edited, asked when an editor is about to open; nullopt: the column's
  // description.
  virtual std::optional<CellEditing> CellEditor(int /*grid*/, int /*row*/, int /*column*/) {
    return std::nullopt;
  }
  // An edit ended with `text` (Enter, the editor losing the focus, another row chosen);
  // false refuses it and the cell keeps its old text. Esc cancels and nothing is reported.
  virtual bool CellEdited(int /*grid*/, int /*row*/, int /*column*/, std::string_view /*text*/) {
    return true;
  }
  // Context help; the answer is shown by the renderer. A hosted page's requests go to the
  // window that hosts it.
  virtual HelpPopup Help(const HelpRequest& /*request*/) { return {}; }
};

// What the renderer does for the presenter.
class IWindow {
 public:
  virtual ~IWindow() = default;

  virtual const WindowDesc& Description() const = 0;

  // ---- Any control (and menu items: SetText, SetVisible, SetEnabled) ----------------------
  virtual void SetText(int id, std::string_view text) = 0;
  virtual std::string Text(int id) const = 0;
  virtual void SetVisible(int id, bool visible) = 0;
  virtual bool Visible(int id) const = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual bool Enabled(int id) const = 0;
  virtual void SetHint(int id, std::string_view hint) = 0;
  virtual void Focus(int id) = 0;
  // Check boxes and radio buttons.
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool Checked(int id) const = 0;
  // Drop-down lists: the items (when not fixed by the description) and the chosen one
  // (-1: none).
  virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
  virtual void SetItemIndex(int id, int index) = 0;
  virtual int ItemIndex(int id) const = 0;
  // Date pickers.
  virtual void SetDate(int id, OleDate date) = 0;
  virtual OleDate Date(int id) const = 0;
  // Progress bars: shown at `position` (0..100); hidden and back at 0, which ends a work (the
  // Win32 renderer counts the ends: FinishedWorks, renderer_win32.h).
  virtual void ShowProgress(int id, int position) = 0;
  virtual void HideProgress(int id) = 0;
  // The port selector: the chosen COM port (1..256), 0 for the virtual register's entry, -1
  // for none; the virtual register's entry is offered under `name`.
  virtual void SetPort(int id, int port) = 0;
  virtual int Port(int id) const = 0;
  virtual void OfferVirtualPort(int id, std::string_view name) = 0;

  // ---- Grids ----------------------------------------------------------------------------------
  virtual void SetRowCount(int grid, int rows) = 0;
  virtual int RowCount(int grid) const = 0;
  virtual void SetCell(int grid, int row, int column, std::string_view text) = 0;
  virtual std::string Cell(int grid, int row, int column) const = 0;
  // A virtual grid asks CellText again for `row` (-1: every row).
  virtual void Redraw(int grid, int row) = 0;
  virtual void SelectRow(int grid, int row) = 0;
  virtual int SelectedRow(int grid) const = 0;
  // While true the grid selects whole rows and opens no editor (the register is working).
  virtual void SetRowSelect(int grid, bool wholeRows) = 0;
  // Opens the one in-place editor over a cell (asking CellEditor); nothing when one is open.
  virtual void BeginCellEdit(int grid, int row, int column) = 0;
  // Closes it: committed (CellEdited) unless `cancel`. Nothing when none is open.
  virtual void EndCellEdit(int grid, bool cancel) = 0;
  virtual bool IsEditing(int grid) const = 0;

  // ---- Tabs and hosted pages ------------------------------------------------------------------
  // Creates `page` (a child description) on a new tab of `tabs` at `index` (-1: last), or on
  // the kPageHost `tabs`; the tab's text is the page's caption. The page lives until the
  // returned window is destroyed (before this one).
  virtual std::unique_ptr<IWindow> AddPage(int tabs, int index, const WindowDesc& page,
                                           IWindowEvents& events) = 0;
  virtual int TabCount(int tabs) const = 0;
  virtual void SetActiveTab(int tabs, int index) = 0;
  virtual int ActiveTab(int tabs) const = 0;
  virtual PageFrameMetrics FrameMetrics(int tabs) const = 0;

  // ---- The window -----------------------------------------------------------------------------
  virtual void SetCaption(std::string_view caption) = 0;
  virtual Size ClientSize() const = 0;
  virtual void SetClientSize(Size size) = 0;
  // The hourglass while the window waits for the register.
  virtual void SetBusy(bool busy) = 0;
  // Modal message boxes over the window.
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual bool AskYesNo(std::string_view text) = 0;  // a warning; true only for "Yes"
  // A one-shot timer whose tick reaches IWindowEvents::TimerTick.
  virtual void StartTimer(int milliseconds) = 0;
  virtual void StopTimer() = 0;
  // Lets pending window messages run (a bar repaints between register calls).
  virtual void ProcessMessages() = 0;
  // The menu `menu` of the description, popped up with its top-left at control `id`'s
  // bottom-left corner.
  virtual void PopupMenu(int menu, int id) = 0;
  // The shell's "open" verb on a web address, shown maximised; the help viewer on a file.
  virtual void OpenUrl(std::string_view url) = 0;
  virtual void OpenHelpFile(std::string_view path) = 0;
  // Shows the window modally on the caller's thread; returns how it was closed.
  virtual TModalResult ShowModal() = 0;
  // Closes a window shown modally as if its button `result` was pressed (CloseQuery is asked).
  virtual void Close(TModalResult result) = 0;
};

// Makes windows from descriptions: the Win32 renderer on Windows, an in-memory one in tests.
class IWindowFactory {
 public:
  virtual ~IWindowFactory() = default;
  // `parent`: the window a dialog belongs to (nullptr: the host's window).
  virtual std::unique_ptr<IWindow> Create(const WindowDesc& description, IWindowEvents& events,
                                          IWindow* parent) = 0;
};

}  // namespace feliks::settingsui
