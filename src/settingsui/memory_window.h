// A described window kept in memory: the IWindow of everything that runs a presenter without a
// screen (the `feliks` host's service commands, the presenters' tests). It remembers every value
// the presenter set, starting from the description (an edit or a button shows its caption, a
// list its items with none chosen, a grid its rows), plays the user (clicks, typing, choices,
// grid edits through the same key rules as the real grid) and records what a person at the
// screen would have seen: message boxes, questions, the hourglass, the bar and the grid's rows.
// Questions are answered from a script.
//
// An id that the description has neither as a control, nor as a menu item, nor in one of its
// ranges is the presenter's fault: std::out_of_range.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settingsui/grid_rules.h"
#include "settingsui/window.h"

namespace feliks::settingsui {

// What every window of one run showed the person at the screen, in order, and how they answer.
struct MemoryScreen {
  // Each thing seen, as a line: "busy", "idle", "timer 1", "progress 16", "progress hidden",
  // "rows on", "rows off", "row 3" (rows counted from 1, chosen by the presenter), "error: …",
  // "info: …", "ask: …".
  std::vector<std::string> log;
  std::vector<std::string> errors;
  std::vector<std::string> informations;
  std::vector<std::string> questions;
  // Answers to the questions, in order; once they run out every answer is `defaultAnswer`.
  std::deque<bool> answers;
  bool defaultAnswer = false;
  std::vector<std::string> openedUrls;
  std::vector<std::string> openedHelpFiles;
};

class MemoryWindow : public IWindow {
 public:
  // What the user does while the window is shown modally.
  using Script = std::function<void(MemoryWindow&)>;

  // A window that reports the user to `events`, on `screen` (shared with the windows it goes
  // with; one of its own when none is given).
  MemoryWindow(const WindowDesc& description, IWindowEvents& events,
               std::shared_ptr<MemoryScreen> screen = std::make_shared<MemoryScreen>());
  // A window driven by its presenter alone (made before it, the presenter given the window):
  // the user's side reaches no one. `screen` outlives the window.
  MemoryWindow(const WindowDesc& description, MemoryScreen& screen);
  ~MemoryWindow() override;
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;

  // ---- IWindow ----------------------------------------------------------------------------------
  const WindowDesc& Description() const override { return desc_; }
  void SetText(int id, std::string_view text) override { At(id).text = text; }
  std::string Text(int id) const override { return Get(id).text; }
  void SetVisible(int id, bool visible) override { At(id).visible = visible; }
  bool Visible(int id) const override { return Get(id).visible; }
  void SetEnabled(int id, bool enabled) override { At(id).enabled = enabled; }
  bool Enabled(int id) const override { return Get(id).enabled; }
  void SetHint(int id, std::string_view hint) override { At(id).hint = hint; }
  void Focus(int id) override { focused_ = id; }
  void SetChecked(int id, bool checked) override { At(id).checked = checked; }
  bool Checked(int id) const override { return Get(id).checked; }
  void SetItems(int id, const std::vector<std::string>& items) override;
  // An index outside the items chooses none.
  void SetItemIndex(int id, int index) override;
  int ItemIndex(int id) const override { return Get(id).index; }
  void SetDate(int id, OleDate date) override { At(id).date = date; }
  OleDate Date(int id) const override { return Get(id).date; }
  void ShowProgress(int id, int position) override;
  void HideProgress(int id) override;
  void SetPort(int id, int port) override { At(id).port = port; }
  int Port(int id) const override { return Get(id).port; }
  void OfferVirtualPort(int id, std::string_view name) override { At(id).virtualPort = name; }

  void SetRowCount(int grid, int rows) override { At(grid).rows = rows; }
  int RowCount(int grid) const override { return Get(grid).rows; }
  void SetCell(int grid, int row, int column, std::string_view text) override {
    At(grid).cells[{row, column}] = text;
  }
  // A virtual grid's cell is asked of the presenter, as when it is drawn.
  std::string Cell(int grid, int row, int column) const override;
  void Redraw(int grid, int row) override { redraws_.emplace_back(grid, row); }
  void SelectRow(int grid, int row) override;
  int SelectedRow(int grid) const override { return Get(grid).selected; }
  void SetRowSelect(int grid, bool wholeRows) override;
  void BeginCellEdit(int grid, int row, int column) override;
  void EndCellEdit(int grid, bool cancel) override;
  bool IsEditing(int grid) const override { return Get(grid).editor.open; }

  // A page shares this window's screen; its tab's text is its caption.
  std::unique_ptr<IWindow> AddPage(int tabs, int index, const WindowDesc& page,
                                   IWindowEvents& events) override;
  int TabCount(int tabs) const override;
  void SetActiveTab(int tabs, int index) override { At(tabs).index = index; }
  int ActiveTab(int tabs) const override { return Get(tabs).index; }
  PageFrameMetrics FrameMetrics(int) const override { return kFrameMetrics; }

  void SetCaption(std::string_view caption) override { desc_.caption = caption; }
  Size ClientSize() const override { return clientSize_.value_or(desc_.clientSize); }
  void SetClientSize(Size size) override { clientSize_ = size; }
  void SetBusy(bool busy) override;
  void ShowError(std::string_view text) override;
  void ShowInformation(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void StartTimer(int milliseconds) override;
  void StopTimer() override { timerMs_ = 0; }
  void ProcessMessages() override {}
  void PopupMenu(int menu, int id) override { popups_.emplace_back(menu, id); }
  void OpenUrl(std::string_view url) override { screen_->openedUrls.emplace_back(url); }
  void OpenHelpFile(std::string_view path) override { screen_->openedHelpFiles.emplace_back(path); }
  // Runs the script in place of the user; a window the script left open is closed with its
  // close box (Cancel). One that refuses even that would stay for ever: std::logic_error.
  TModalResult ShowModal() override;
  void Close(TModalResult result) override;

  // ---- The user ---------------------------------------------------------------------------------
  void SetScript(Script script) { script_ = std::move(script); }
  // A click on a button, check box (toggles it), radio button or the logo; OK and Cancel close.
  // Nothing happens on a hidden or disabled control.
  bool Click(int id);
  // A menu item chosen (visible and enabled ones only).
  bool ChooseMenu(int id) { return Click(id); }
  void Type(int id, std::string_view text);
  void Choose(int id, int index);
  void PickDate(int id, OleDate date);
  void PickPort(int id, int port);
  void ClickTab(int tabs, int index);
  // The timer the presenter started runs out.
  void Tick();
  HelpPopup AskHelp(const HelpRequest& request) { return events_->Help(request); }
  // Grids. Choosing a row commits an open edit first.
  void ClickRow(int grid, int row);
  // A key in the grid on its current cell (`column`); drives the editor as the real grid does.
  void Press(int grid, grid::GridKey key, int column);
  // Typing into the open edit box, a character at a time through the cell's rules (the box's
  // text selected first when `replace`); std::logic_error when no editor is open.
  void TypeInEditor(int grid, std::string_view typed, bool replace = true);
  void PasteInEditor(int grid, std::string_view pasted);
  void ChooseInEditor(int grid, int index) { At(grid).editor.index = index; }
  // The decimal separator the rate cells take (the system's regional one).
  void SetDecimalSeparator(char separator) { separator_ = separator; }

  // ---- What was done ----------------------------------------------------------------------------
  std::string EditorText(int grid) const { return Get(grid).editor.text; }
  int EditorIndex(int grid) const { return Get(grid).editor.index; }
  // What the cell shows (asterisks for a secret).
  std::string ShownCell(int grid, int row, int column) const;
  std::string Hint(int id) const { return Get(id).hint; }
  int Position(int id) const { return Get(id).position; }
  std::string VirtualPort(int id) const { return Get(id).virtualPort; }
  std::vector<std::string> Items(int id) const { return Get(id).items; }
  const std::string& Caption() const { return desc_.caption; }
  int Focused() const { return focused_; }
  bool Busy() const { return busy_; }
  const std::vector<bool>& BusyCalls() const { return busyCalls_; }
  // The running timer's milliseconds; 0 when none runs.
  int TimerMs() const { return timerMs_; }
  const std::vector<std::pair<int, int>>& Redraws() const { return redraws_; }
  const std::vector<std::pair<int, int>>& Popups() const { return popups_; }
  bool Modal() const { return modal_; }
  // The pages on `tabs`, in tab order: caption and window.
  std::vector<std::pair<std::string, MemoryWindow*>> Tabs(int tabs) const;
  MemoryScreen& Screen() { return *screen_; }

 private:
  static constexpr PageFrameMetrics kFrameMetrics{2, 4, 24};

  struct Editor {
    bool open = false;
    int row = -1;
    int column = -1;
    CellEditing editing;
    std::string text;
    int index = -1;
  };
  struct Control {
    std::string text;
    std::string hint;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::vector<std::string> items;
    int index = -1;
    OleDate date{};
    int position = 0;
    int port = -1;
    std::string virtualPort;
    int rows = 0;
    std::map<std::pair<int, int>, std::string> cells;
    int selected = -1;
    bool rowSelect = false;
    Editor editor;
  };
  struct Tab {
    std::string caption;
    MemoryWindow* page = nullptr;
  };

  void Known(int id) const;
  Control& At(int id);
  const Control& Get(int id) const;
  bool IsVirtual(int grid) const;
  CellEditing EditingOf(int grid, int row, int column) const;
  void RemovePage(MemoryWindow* page);

  WindowDesc desc_;
  IWindowEvents noEvents_;
  IWindowEvents* events_;
  std::shared_ptr<MemoryScreen> screen_;
  std::map<int, Control> controls_;
  std::map<int, std::vector<Tab>> tabs_;
  std::optional<Size> clientSize_;
  MemoryWindow* host_ = nullptr;
  Script script_;
  bool modal_ = false;
  std::optional<TModalResult> closed_;
  char separator_ = ',';
  int focused_ = kNoId;
  bool busy_ = false;
  std::vector<bool> busyCalls_;
  int timerMs_ = 0;
  std::vector<std::pair<int, int>> redraws_;
  std::vector<std::pair<int, int>> popups_;
};

}  // namespace feliks::settingsui
