// A described window kept in memory, for the presenters' tests: it remembers every value the
// presenter set (starting from the description), plays the user (clicks, typing, choices, grid
// edits through the same key rules as the real grid), records the message boxes and answers
// the questions from a script. FakeWindowFactory makes them and runs a script per window name
// while a window is "shown".
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "settingsui/grid_rules.h"
#include "settingsui/window.h"

namespace feliks::settingsui::testing {

class FakeWindow;

// What every window of one factory shows the person at the screen, in order.
struct FakeScreen {
  std::vector<std::string> errors;
  std::vector<std::string> informations;
  std::vector<std::string> questions;
  // Answers to AskYesNo, in order; when they run out the answer is "No".
  std::deque<bool> answers;
  std::vector<std::string> openedUrls;
  std::vector<std::string> openedHelpFiles;
};

class FakeWindow : public IWindow {
 public:
  using Script = std::function<void(FakeWindow&)>;

  FakeWindow(const WindowDesc& description, IWindowEvents& events,
             std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>())
      : desc_(description), events_(events), screen_(std::move(screen)) {
    for (const ControlDesc& control : desc_.controls) {
      if (control.id == kNoId) continue;
      Control& c = controls_[control.id];
      c.text = control.caption;
      c.hint = control.hint;
      c.visible = control.visible;
      c.items = control.items;
      if (control.kind == ControlKind::kGrid) c.rows = control.rows;
      if (control.editId != kNoId) controls_[control.editId].visible = false;
      if (control.dropDownId != kNoId) controls_[control.dropDownId].visible = false;
    }
    for (const WindowDesc::Menu& menu : desc_.menus)
      for (const MenuItemDesc& item : menu.items)
        if (item.id != kNoId) controls_[item.id].text = item.caption;
  }
  ~FakeWindow() override {
    if (host_ != nullptr) host_->RemovePage(this);
    for (auto& [id, tabs] : tabs_)
      for (Tab& tab : tabs)
        if (tab.page != nullptr) tab.page->host_ = nullptr;
  }
  FakeWindow(const FakeWindow&) = delete;
  FakeWindow& operator=(const FakeWindow&) = delete;

  // ---- IWindow ----------------------------------------------------------------------------------
  const WindowDesc& Description() const override { return desc_; }
  void SetText(int id, std::string_view text) override { At(id).text = text; }
  std::string Text(int id) const override { return Get(id).text; }
  void SetVisible(int id, bool visible) override { At(id).visible = visible; }
  bool Visible(int id) const override { return Get(id).visible; }
  void SetEnabled(int id, bool enabled) override { At(id).enabled = enabled; }
  bool Enabled(int id) const override { return Get(id).enabled; }
  void SetHint(int id, std::string_view hint) override { At(id).hint = hint; }
  void Focus(int id) override { focused = id; }
  void SetChecked(int id, bool checked) override { At(id).checked = checked; }
  bool Checked(int id) const override { return Get(id).checked; }
  void SetItems(int id, const std::vector<std::string>& items) override {
    At(id).items = items;
    At(id).index = -1;
  }
  void SetItemIndex(int id, int index) override {
    Control& c = At(id);
    c.index = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
  }
  int ItemIndex(int id) const override { return Get(id).index; }
  void SetDate(int id, OleDate date) override { At(id).date = date; }
  OleDate Date(int id) const override { return Get(id).date; }
  void ShowProgress(int id, int position) override {
    At(id).visible = true;
    At(id).position = position;
    progress.push_back(position);
  }
  void HideProgress(int id) override {
    At(id).visible = false;
    At(id).position = 0;
  }
  void SetPort(int id, int port) override { At(id).port = port; }
  int Port(int id) const override { return Get(id).port; }
  void OfferVirtualPort(int id, std::string_view name) override { At(id).virtualPort = name; }

  void SetRowCount(int grid, int rows) override { At(grid).rows = rows; }
  int RowCount(int grid) const override { return Get(grid).rows; }
  void SetCell(int grid, int row, int column, std::string_view text) override {
    At(grid).cells[{row, column}] = text;
  }
  std::string Cell(int grid, int row, int column) const override {
    if (IsVirtual(grid)) return events_.CellText(grid, row, column);
    const Control& c = Get(grid);
    auto it = c.cells.find({row, column});
    return it == c.cells.end() ? std::string() : it->second;
  }
  void Redraw(int grid, int row) override { redraws.emplace_back(grid, row); }
  void SelectRow(int grid, int row) override { At(grid).selected = row; }
  int SelectedRow(int grid) const override { return Get(grid).selected; }
  void SetRowSelect(int grid, bool wholeRows) override {
    At(grid).rowSelect = wholeRows;
    rowSelects.push_back(wholeRows);
  }
  void BeginCellEdit(int grid, int row, int column) override {
    Control& c = At(grid);
    if (c.editor.open || c.rowSelect || row < 0 || row >= c.rows) return;
    CellEditing editing = EditingOf(grid, row, column);
    if (!editing.editable) return;
    c.editor =
        Editor{true, row, column, editing, editing.text.value_or(Cell(grid, row, column)), -1};
    if (grid::EditorFor(editing) == grid::EditorKind::kDropDown) {
      c.editor.index = grid::ItemIndexFor(editing, c.editor.text);
      c.editor.text.clear();
    }
  }
  void EndCellEdit(int grid, bool cancel) override {
    Control& c = At(grid);
    if (!c.editor.open) return;
    const Editor editor = std::exchange(c.editor, Editor{});
    if (cancel) return;
    std::string text = editor.text;
    if (grid::EditorFor(editor.editing) == grid::EditorKind::kDropDown) {
      const std::vector<std::string> items = grid::ItemsFor(editor.editing);
      text = editor.index >= 0 && editor.index < static_cast<int>(items.size())
                 ? items[static_cast<std::size_t>(editor.index)]
                 : std::string();
    }
    if (events_.CellEdited(grid, editor.row, editor.column, text) && !IsVirtual(grid))
      At(grid).cells[{editor.row, editor.column}] = text;
  }
  bool IsEditing(int grid) const override { return Get(grid).editor.open; }

  std::unique_ptr<IWindow> AddPage(int tabs, int index, const WindowDesc& page,
                                   IWindowEvents& events) override {
    auto window = std::make_unique<FakeWindow>(page, events, screen_);
    window->host_ = this;
    std::vector<Tab>& list = tabs_[tabs];
    const auto at =
        index < 0 || index > static_cast<int>(list.size()) ? list.end() : list.begin() + index;
    list.insert(at, Tab{page.caption, window.get()});
    return window;
  }
  int TabCount(int tabs) const override {
    auto it = tabs_.find(tabs);
    return it == tabs_.end() ? 0 : static_cast<int>(it->second.size());
  }
  void SetActiveTab(int tabs, int index) override { At(tabs).index = index; }
  int ActiveTab(int tabs) const override { return Get(tabs).index; }
  PageFrameMetrics FrameMetrics(int) const override { return metrics; }

  void SetCaption(std::string_view caption) override { desc_.caption = caption; }
  Size ClientSize() const override { return clientSize_ ? *clientSize_ : desc_.clientSize; }
  void SetClientSize(Size size) override { clientSize_ = size; }
  void SetBusy(bool value) override {
    busy = value;
    busyCalls.push_back(value);
  }
  void ShowError(std::string_view text) override { screen_->errors.emplace_back(text); }
  void ShowInformation(std::string_view text) override { screen_->informations.emplace_back(text); }
  bool AskYesNo(std::string_view text) override {
    screen_->questions.emplace_back(text);
    if (screen_->answers.empty()) return false;
    const bool answer = screen_->answers.front();
    screen_->answers.pop_front();
    return answer;
  }
  void StartTimer(int milliseconds) override { timerMs = milliseconds; }
  void StopTimer() override { timerMs = 0; }
  void ProcessMessages() override { ++processed; }
  void PopupMenu(int menu, int id) override { popups.emplace_back(menu, id); }
  void OpenUrl(std::string_view url) override { screen_->openedUrls.emplace_back(url); }
  void OpenHelpFile(std::string_view path) override { screen_->openedHelpFiles.emplace_back(path); }
  // Runs the script in place of the user; a window the script left open is closed with its
  // close box (Cancel).
  TModalResult ShowModal() override {
    modal_ = true;
    closed_.reset();
    events_.Shown();
    if (script) script(*this);
    if (!closed_) Close(TModalResult::mrCancel);
    if (!closed_) throw std::logic_error(desc_.name + " refused to close with Cancel");
    modal_ = false;
    return *closed_;
  }
  void Close(TModalResult result) override {
    for (auto& [id, c] : controls_)
      if (c.editor.open) EndCellEdit(id, false);
    if (events_.CloseQuery(result)) closed_ = result;
  }

  // ---- The user ---------------------------------------------------------------------------------
  // A click on a button, check box (toggles it), radio button or the logo; OK and Cancel close.
  // Nothing happens on a hidden or disabled control.
  bool Click(int id) {
    if (!Visible(id) || !Enabled(id)) return false;
    if (id == kIdOk || id == kIdCancel) {
      Close(id == kIdOk ? TModalResult::mrOk : TModalResult::mrCancel);
      return closed_.has_value();
    }
    const ControlDesc* control = desc_.Find(id);
    if (control != nullptr && control->kind == ControlKind::kCheckBox) At(id).checked ^= true;
    if (control != nullptr && control->kind == ControlKind::kRadioButton) At(id).checked = true;
    events_.Command(id);
    return true;
  }
  // A menu item chosen (visible and enabled ones only).
  bool ChooseMenu(int id) { return Click(id); }
  void Type(int id, std::string_view text) {
    At(id).text = text;
    events_.Changed(id);
  }
  void Choose(int id, int index) {
    SetItemIndex(id, index);
    events_.Changed(id);
  }
  void PickDate(int id, OleDate date) {
    At(id).date = date;
    events_.Changed(id);
  }
  void PickPort(int id, int port) {
    At(id).port = port;
    events_.Changed(id);
  }
  void ClickTab(int tabs, int index) {
    At(tabs).index = index;
    events_.Changed(tabs);
  }
  void Tick() {
    timerMs = 0;
    events_.TimerTick();
  }
  HelpPopup AskHelp(const HelpRequest& request) { return events_.Help(request); }

  // Grids. Choosing a row commits an open edit first.
  void ClickRow(int grid, int row) {
    EndCellEdit(grid, false);
    At(grid).selected = row;
    events_.RowSelected(grid, row);
  }
  // A key in the grid on its current cell (`column`); drives the editor as the real grid does.
  void Press(int grid, grid::GridKey key, int column) {
    Control& c = At(grid);
    const int row = c.editor.open ? c.editor.row : c.selected;
    const CellEditing editing = c.editor.open
                                    ? c.editor.editing
                                    : (row >= 0 ? EditingOf(grid, row, column) : CellEditing{});
    switch (grid::KeyAction(editing, key, c.editor.open, c.rowSelect)) {
      case grid::GridAction::kOpen:
        BeginCellEdit(grid, row, column);
        break;
      case grid::GridAction::kCommit:
      case grid::GridAction::kCommitMove:
        EndCellEdit(grid, false);
        break;
      case grid::GridAction::kCancel:
        EndCellEdit(grid, true);
        break;
      case grid::GridAction::kToggle:
        if (events_.CellEdited(grid, row, column, grid::ToggleBoolean(Cell(grid, row, column))) &&
            !IsVirtual(grid))
          c.cells[{row, column}] = grid::ToggleBoolean(c.cells[{row, column}]);
        break;
      case grid::GridAction::kNone:
        break;
    }
  }
  // Typing into the open edit box, a character at a time through the cell's rules (the box's
  // text selected first when `replace`).
  void TypeInEditor(int grid, std::string_view typed, bool replace = true) {
    Editor& editor = At(grid).editor;
    if (!editor.open) throw std::logic_error("no editor open");
    if (replace) editor.text.clear();
    std::size_t pos = 0;
    while (pos < typed.size()) {
      const char32_t key = text::DecodeOne(typed, pos);
      const char32_t kept = grid::Typed(editor.editing, editor.text, key, separator);
      if (kept != 0) text::AppendUtf8(editor.text, kept);
    }
  }
  void PasteInEditor(int grid, std::string_view pasted) {
    Editor& editor = At(grid).editor;
    if (!editor.open) throw std::logic_error("no editor open");
    editor.text += grid::Pasted(editor.editing, editor.text, pasted, separator);
  }
  void ChooseInEditor(int grid, int index) { At(grid).editor.index = index; }
  std::string EditorText(int grid) const { return Get(grid).editor.text; }
  int EditorIndex(int grid) const { return Get(grid).editor.index; }
  // What the cell shows (asterisks for a secret).
  std::string ShownCell(int grid, int row, int column) const {
    return grid::Shown(EditingOf(grid, row, column), Cell(grid, row, column));
  }

  // ---- What was done ----------------------------------------------------------------------------
  std::string Hint(int id) const { return Get(id).hint; }
  int Position(int id) const { return Get(id).position; }
  std::string VirtualPort(int id) const { return Get(id).virtualPort; }
  std::vector<std::string> Items(int id) const { return Get(id).items; }
  bool Modal() const { return modal_; }
  // The pages on `tabs`, in tab order: caption and window.
  std::vector<std::pair<std::string, FakeWindow*>> Tabs(int tabs) const {
    std::vector<std::pair<std::string, FakeWindow*>> out;
    if (auto it = tabs_.find(tabs); it != tabs_.end())
      for (const Tab& tab : it->second) out.emplace_back(tab.caption, tab.page);
    return out;
  }
  FakeScreen& Screen() { return *screen_; }

  Script script;
  PageFrameMetrics metrics{2, 4, 24};
  char separator = ',';
  int focused = kNoId;
  bool busy = false;
  std::vector<bool> busyCalls;
  std::vector<int> progress;
  std::vector<bool> rowSelects;
  std::vector<std::pair<int, int>> redraws;
  std::vector<std::pair<int, int>> popups;
  int timerMs = 0;
  int processed = 0;

 private:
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
    FakeWindow* page = nullptr;
  };

  // Every id the presenter addresses must be in the description (a control or a menu item),
  // or in one of its computed ranges.
  void Known(int id) const {
    if (controls_.contains(id)) return;
    for (const IdRange& range : desc_.ranges)
      if (id >= range.first && id <= range.last) return;
    throw std::out_of_range(desc_.name + ": no control " + std::to_string(id));
  }
  Control& At(int id) {
    Known(id);
    return controls_[id];
  }
  const Control& Get(int id) const {
    Known(id);
    static const Control kEmpty;
    auto it = controls_.find(id);
    return it == controls_.end() ? kEmpty : it->second;
  }
  bool IsVirtual(int grid) const {
    const ControlDesc* control = desc_.Find(grid);
    return control != nullptr && control->virtualRows;
  }
  CellEditing EditingOf(int grid, int row, int column) const {
    if (auto answer = events_.CellEditor(grid, row, column)) return *answer;
    const ControlDesc* control = desc_.Find(grid);
    if (control == nullptr || column < 0 || column >= static_cast<int>(control->columns.size()))
      return {};
    return grid::FromColumn(control->columns[static_cast<std::size_t>(column)]);
  }
  void RemovePage(FakeWindow* page) {
    for (auto& [id, tabs] : tabs_)
      std::erase_if(tabs, [page](const Tab& tab) { return tab.page == page; });
  }

  WindowDesc desc_;
  IWindowEvents& events_;
  std::shared_ptr<FakeScreen> screen_;
  std::map<int, Control> controls_;
  std::map<int, std::vector<Tab>> tabs_;
  std::optional<Size> clientSize_;
  FakeWindow* host_ = nullptr;
  bool modal_ = false;
  std::optional<TModalResult> closed_;
};

// Makes FakeWindows sharing one screen; the next window of a name gets the next script queued
// for that name (none: closed at once with Cancel).
class FakeWindowFactory : public IWindowFactory {
 public:
  std::unique_ptr<IWindow> Create(const WindowDesc& description, IWindowEvents& events,
                                  IWindow* /*parent*/) override {
    auto window = std::make_unique<FakeWindow>(description, events, screen);
    std::deque<FakeWindow::Script>& queue = scripts[description.name];
    if (!queue.empty()) {
      window->script = std::move(queue.front());
      queue.pop_front();
    }
    created.push_back(description.name);
    return window;
  }
  // Queues the script of the next window named `name` (the presenter's class name).
  void Then(const std::string& name, FakeWindow::Script script) {
    scripts[name].push_back(std::move(script));
  }

  std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
  std::map<std::string, std::deque<FakeWindow::Script>> scripts;
  std::vector<std::string> created;
};

}  // namespace feliks::settingsui::testing
