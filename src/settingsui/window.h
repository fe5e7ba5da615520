// The one face between a settings window's presenter and the renderer that puts its description
// (window_desc.h) on the screen. The presenter addresses controls by their description's ids and
// hears about the user through IWindowEvents; it never sees a native handle. Windows has the
// Win32 renderer; tests script a window in memory (tests/settingsui/fake_window.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ole_date.h"
#include "settingsui/views.h"
#include "settingsui/window_desc.h"

namespace feliks::settingsui {

// How one grid cell is edited; the column's description gives the default and the presenter may
// answer per cell (a Boolean setting's row, a secret's row).
struct CellEditing {
  bool editable = false;
  EditRule rule = EditRule::kText;
  int maxLength = 0;
  bool secret = false;
  std::vector<std::string> items;  // kChoice / kBoolean
};

// What the renderer reports to the presenter. Every handler has a do-nothing default.
class IWindowEvents {
 public:
  virtual ~IWindowEvents() = default;
  // The window is on screen.
  virtual void Shown() {}
  // A button or check box was clicked, a menu item or the logo chosen.
  virtual void Command(int /*id*/) {}
  // An edit's text, a list's choice, a date or the port selector's choice changed.
  virtual void Changed(int /*id*/) {}
  // The one-shot timer started by IWindow::StartTimer ran out.
  virtual void TimerTick() {}
  // Asked before the window closes with `result`; false keeps it open.
  virtual bool CloseQuery(TModalResult /*result*/) { return true; }
  // Grids: the current row changed (-1: none); how a cell is edited; an edit ended with
  // `text` (false refuses it and the cell keeps its old text).
  virtual void RowSelected(int /*grid*/, int /*row*/) {}
  virtual std::optional<CellEditing> CellEditor(int /*grid*/, int /*row*/, int /*column*/) {
    return std::nullopt;  // the column's description
  }
  virtual bool CellEdited(int /*grid*/, int /*row*/, int /*column*/, std::string_view /*text*/) {
    return true;
  }
  // F1 or the title bar's "?" over a control with `context`; the answer is shown by the view.
  virtual HelpPopup Help(int /*context*/, Point /*mouse*/) { return {}; }
};

// What the renderer does for the presenter.
class IWindow {
 public:
  virtual ~IWindow() = default;

  virtual const WindowDesc& Description() const = 0;

  // ---- Any control ----------------------------------------------------------------------------
  virtual void SetText(int id, std::string_view text) = 0;
  virtual std::string Text(int id) const = 0;
  virtual void SetVisible(int id, bool visible) = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetHint(int id, std::string_view hint) = 0;
  virtual void Focus(int id) = 0;
  // Check boxes.
  virtual void SetChecked(int id, bool checked) = 0;
  virtual bool Checked(int id) const = 0;
  // Drop-down lists and the port selector: the items (when not fixed by the description) and
  // the chosen one (-1: none).
  virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
  virtual void SetItemIndex(int id, int index) = 0;
  virtual int ItemIndex(int id) const = 0;
  // Date pickers.
  virtual void SetDate(int id, OleDate date) = 0;
  virtual OleDate Date(int id) const = 0;
  // Progress bars: shown at `position` (0..100); hidden and back at 0.
  virtual void ShowProgress(int id, int position) = 0;
  virtual void HideProgress(int id) = 0;

  // ---- Grids ----------------------------------------------------------------------------------
  virtual void SetRowCount(int grid, int rows) = 0;
  virtual void SetCell(int grid, int row, int column, std::string_view text) = 0;
  virtual std::string Cell(int grid, int row, int column) const = 0;
  virtual void SelectRow(int grid, int row) = 0;
  virtual int SelectedRow(int grid) const = 0;
  // While true the grid selects whole rows and opens no editor (the register is working).
  virtual void SetRowSelect(int grid, bool wholeRows) = 0;
  virtual void BeginCellEdit(int grid, int row, int column) = 0;
  virtual void EndCellEdit(int grid, bool cancel) = 0;

  // ---- The window -----------------------------------------------------------------------------
  virtual void SetCaption(std::string_view caption) = 0;
  // The hourglass while the window waits for the register.
  virtual void SetBusy(bool busy) = 0;
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  virtual bool AskYesNo(std::string_view text) = 0;  // true only for "Yes"
  virtual void StartTimer(int milliseconds) = 0;
  virtual void StopTimer() = 0;
  // Lets pending window messages run (a bar repaints between register calls).
  virtual void ProcessMessages() = 0;
  // The menu `menu` of the description, popped up under control `id`.
  virtual void PopupMenu(int menu, int id) = 0;
  // Shows the window modally on the caller's thread; returns how it was closed.
  virtual TModalResult ShowModal() = 0;
};

// Makes windows from descriptions: the Win32 renderer on Windows, an in-memory one in tests.
class IWindowFactory {
 public:
  virtual ~IWindowFactory() = default;
  // `parent`: the window a page or a dialog belongs to (nullptr: the host's active window).
  virtual std::unique_ptr<IWindow> Create(const WindowDesc& description, IWindowEvents& events,
                                          IWindow* parent) = 0;
};

}  // namespace feliks::settingsui
