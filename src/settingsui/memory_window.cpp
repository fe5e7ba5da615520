/*
 * Implements the in-memory window: the constructor seeds a Control for each id from the
 * description, the presenter's setters write that state and append lines to the shared
 * MemoryScreen, and the user's methods (Click, Type, Press…) change state and then call back into
 * IWindowEvents. Every id lookup goes through At or Get, which call Known first, so an unknown id
 * throws before the map is touched. Each grid keeps one Editor: BeginCellEdit opens it,
 * TypeInEditor and PasteInEditor change its text, and EndCellEdit closes it. Pages on tabs point
 * back to their host, and each destructor unlinks the other side.
 */
#include "settingsui/memory_window.h"

#include <stdexcept>

#include "core/text.h"

namespace feliks::settingsui {

MemoryWindow::MemoryWindow(const WindowDesc& description, IWindowEvents& events,
                           std::shared_ptr<MemoryScreen> screen)
    : desc_(description), events_(&events), screen_(std::move(screen)) {
  for (const ControlDesc& control : desc_.controls) {
    // Controls without an id get no state and so can never be addressed.
    if (control.id == kNoId) continue;
    Control& c = controls_[control.id];
    c.text = control.caption;
    c.hint = control.hint;
    c.visible = control.visible;
    c.items = control.items;
    if (control.kind == ControlKind::kGrid) c.rows = control.rows;
    // The edit box and drop-down a control names start hidden.
    if (control.editId != kNoId) controls_[control.editId].visible = false;
    if (control.dropDownId != kNoId) controls_[control.dropDownId].visible = false;
  }
  // Menu items get entries too, so their ids pass Known and ChooseMenu can click them.
  for (const WindowDesc::Menu& menu : desc_.menus)
    for (const MenuItemDesc& item : menu.items)
      if (item.id != kNoId) controls_[item.id].text = item.caption;
}

// The screen is the caller's: the window shares it without owning it.
MemoryWindow::MemoryWindow(const WindowDesc& description, MemoryScreen& screen)
    : MemoryWindow(description, noEvents_,
                   std::shared_ptr<MemoryScreen>(std::shared_ptr<void>(), &screen)) {}

MemoryWindow::~MemoryWindow() {
  // Leaving the host's tab list and clearing the pages' back pointers keep either side from
  // reaching a destroyed window.
  if (host_ != nullptr) host_->RemovePage(this);
  for (auto& [id, tabs] : tabs_)
    for (Tab& tab : tabs)
      if (tab.page != nullptr) tab.page->host_ = nullptr;
}

// ---- Controls ---------------------------------------------------------------------------------

void MemoryWindow::SetItems(int id, const std::vector<std::string>& items) {
  Control& c = At(id);
  c.items = items;
  // New items always drop the choice, even when the old index would still fit.
  c.index = -1;
}

void MemoryWindow::SetItemIndex(int id, int index) {
  Control& c = At(id);
  // With 3 items, index 3 or -2 both become -1.
  c.index = index >= 0 && index < static_cast<int>(c.items.size()) ? index : -1;
}

void MemoryWindow::ShowProgress(int id, int position) {
  Control& c = At(id);
  c.visible = true;
  c.position = position;
  screen_->log.push_back("progress " + std::to_string(position));
}

void MemoryWindow::HideProgress(int id) {
  Control& c = At(id);
  c.visible = false;
  c.position = 0;
  screen_->log.emplace_back("progress hidden");
}

// ---- Grids ------------------------------------------------------------------------------------

std::string MemoryWindow::Cell(int grid, int row, int column) const {
  if (IsVirtual(grid)) return events_->CellText(grid, row, column);
  const Control& c = Get(grid);
  const auto it = c.cells.find({row, column});
  return it == c.cells.end() ? std::string() : it->second;
}

std::string MemoryWindow::ShownCell(int grid, int row, int column) const {
  return grid::Shown(EditingOf(grid, row, column), Cell(grid, row, column));
}

void MemoryWindow::SelectRow(int grid, int row) {
  At(grid).selected = row;
  // The log counts rows from 1: SelectRow(g, 2) logs "row 3".
  screen_->log.push_back("row " + std::to_string(row + 1));
}

void MemoryWindow::SetRowSelect(int grid, bool wholeRows) {
  At(grid).rowSelect = wholeRows;
  screen_->log.emplace_back(wholeRows ? "rows on" : "rows off");
}

void MemoryWindow::BeginCellEdit(int grid, int row, int column) {
  Control& c = At(grid);
  // Opening is refused while an editor is open, in whole-row selection, or for a row outside 0 to
  // rows-1.
  if (c.editor.open || c.rowSelect || row < 0 || row >= c.rows) return;
  CellEditing editing = EditingOf(grid, row, column);
  if (!editing.editable) return;
  // The box starts from the text the presenter's CellEditing supplies, else from the cell's
  // current text.
  c.editor = Editor{true, row, column, editing, editing.text.value_or(Cell(grid, row, column)), -1};
  if (grid::EditorFor(editing) == grid::EditorKind::kDropDown) {
    // A drop-down editor holds its choice as an index into the items; its text is cleared.
    c.editor.index = grid::ItemIndexFor(editing, c.editor.text);
    c.editor.text.clear();
  }
}

void MemoryWindow::EndCellEdit(int grid, bool cancel) {
  Control& c = At(grid);
  if (!c.editor.open) return;
  // The editor is closed before any callback, so IsEditing is false inside CellEdited; a cancel
  // just drops it.
  const Editor editor = std::exchange(c.editor, Editor{});
  if (cancel) return;
  std::string text = editor.text;
  if (grid::EditorFor(editor.editing) == grid::EditorKind::kDropDown) {
    const std::vector<std::string> items = grid::ItemsFor(editor.editing);
    // A drop-down commits its chosen item's text; an index outside the items commits an empty
    // string.
    text = editor.index >= 0 && editor.index < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(editor.index)]
               : std::string();
  }
  // Stored only when the presenter accepts the edit and the grid keeps its own cells.
  if (events_->CellEdited(grid, editor.row, editor.column, text) && !IsVirtual(grid))
    At(grid).cells[{editor.row, editor.column}] = text;
}

// ---- Tabs -------------------------------------------------------------------------------------

std::unique_ptr<IWindow> MemoryWindow::AddPage(int tabs, int index, const WindowDesc& page,
                                               IWindowEvents& events) {
  // The page shares this window's screen, so its log lines land in the same MemoryScreen.
  auto window = std::make_unique<MemoryWindow>(page, events, screen_);
  window->host_ = this;
  std::vector<Tab>& list = tabs_[tabs];
  // An index outside 0 to size appends: with 2 tabs, -1 or 5 both make the third tab.
  const auto at =
      index < 0 || index > static_cast<int>(list.size()) ? list.end() : list.begin() + index;
  // The tab list keeps a plain pointer; the caller owns the page through the returned pointer.
  list.insert(at, Tab{page.caption, window.get()});
  return window;
}

int MemoryWindow::TabCount(int tabs) const {
  const auto it = tabs_.find(tabs);
  return it == tabs_.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::pair<std::string, MemoryWindow*>> MemoryWindow::Tabs(int tabs) const {
  std::vector<std::pair<std::string, MemoryWindow*>> out;
  if (const auto it = tabs_.find(tabs); it != tabs_.end())
    for (const Tab& tab : it->second) out.emplace_back(tab.caption, tab.page);
  return out;
}

void MemoryWindow::RemovePage(MemoryWindow* page) {
  // The page is erased from every tab control of this window.
  for (auto& [id, tabs] : tabs_)
    std::erase_if(tabs, [page](const Tab& tab) { return tab.page == page; });
}

// ---- The window -------------------------------------------------------------------------------

void MemoryWindow::SetBusy(bool busy) {
  busy_ = busy;
  // Every call is recorded in order, repeats included.
  busyCalls_.push_back(busy);
  screen_->log.emplace_back(busy ? "busy" : "idle");
}

void MemoryWindow::ShowError(std::string_view text) {
  screen_->errors.emplace_back(text);
  screen_->log.push_back("error: " + std::string(text));
}

void MemoryWindow::ShowInformation(std::string_view text) {
  screen_->informations.emplace_back(text);
  screen_->log.push_back("info: " + std::string(text));
}

bool MemoryWindow::AskYesNo(std::string_view text) {
  screen_->questions.emplace_back(text);
  screen_->log.push_back("ask: " + std::string(text));
  // Scripted answers are used front to back; after the last one each question gets defaultAnswer.
  if (screen_->answers.empty()) return screen_->defaultAnswer;
  const bool answer = screen_->answers.front();
  screen_->answers.pop_front();
  return answer;
}

void MemoryWindow::StartTimer(int milliseconds) {
  timerMs_ = milliseconds;
  screen_->log.push_back("timer " + std::to_string(milliseconds));
}

TModalResult MemoryWindow::ShowModal() {
  modal_ = true;
  closed_.reset();
  events_->Shown();
  if (script_) script_(*this);
  // A script that left the window open counts as the close box.
  if (!closed_) Close(TModalResult::mrCancel);
  if (!closed_) throw std::logic_error(desc_.name + " refused to close with Cancel");
  modal_ = false;
  return *closed_;
}

void MemoryWindow::Close(TModalResult result) {
  for (auto& [id, c] : controls_)
    if (c.editor.open) EndCellEdit(id, false);
  // When CloseQuery refuses, closed_ stays empty and the window stays open.
  if (events_->CloseQuery(result)) closed_ = result;
}

// ---- The user ---------------------------------------------------------------------------------

bool MemoryWindow::Click(int id) {
  // Visible and Enabled go through Get, so an unknown id throws here rather than answering false.
  if (!Visible(id) || !Enabled(id)) return false;
  if (id == kIdOk || id == kIdCancel) {
    Close(id == kIdOk ? TModalResult::mrOk : TModalResult::mrCancel);
    // OK and Cancel never reach Command; the answer says whether the window actually closed.
    return closed_.has_value();
  }
  const ControlDesc* control = desc_.Find(id);
  // A check box flips; a radio button is only set, the others of its group are not cleared here.
  if (control != nullptr && control->kind == ControlKind::kCheckBox) At(id).checked ^= true;
  if (control != nullptr && control->kind == ControlKind::kRadioButton) At(id).checked = true;
  events_->Command(id);
  return true;
}

void MemoryWindow::Type(int id, std::string_view text) {
  // The whole text is replaced at once, then one Changed follows.
  At(id).text = text;
  events_->Changed(id);
}

void MemoryWindow::Choose(int id, int index) {
  // Going through SetItemIndex, an index outside the items reaches the presenter as -1.
  SetItemIndex(id, index);
  events_->Changed(id);
}

void MemoryWindow::PickDate(int id, OleDate date) {
  At(id).date = date;
  events_->Changed(id);
}

void MemoryWindow::PickPort(int id, int port) {
  At(id).port = port;
  events_->Changed(id);
}

void MemoryWindow::ClickTab(int tabs, int index) {
  At(tabs).index = index;
  events_->Changed(tabs);
}

void MemoryWindow::Tick() {
  // The timer is cleared before TimerTick, so a timer the presenter restarts inside the tick stays
  // running.
  timerMs_ = 0;
  events_->TimerTick();
}

void MemoryWindow::ClickRow(int grid, int row) {
  // An open edit is committed before the selection moves.
  EndCellEdit(grid, false);
  At(grid).selected = row;
  events_->RowSelected(grid, row);
}

void MemoryWindow::Press(int grid, grid::GridKey key, int column) {
  Control& c = At(grid);
  const int row = c.editor.open ? c.editor.row : c.selected;
  // With no editor and no selected row, the key is judged against a default CellEditing.
  const CellEditing editing =
      c.editor.open ? c.editor.editing : (row >= 0 ? EditingOf(grid, row, column) : CellEditing{});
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
      // The presenter is offered the toggled text; on acceptance the stored cell is toggled from
      // its own value.
      if (events_->CellEdited(grid, row, column, grid::ToggleBoolean(Cell(grid, row, column))) &&
          !IsVirtual(grid))
        c.cells[{row, column}] = grid::ToggleBoolean(c.cells[{row, column}]);
      break;
    case grid::GridAction::kNone:
      break;
  }
}

void MemoryWindow::TypeInEditor(int grid, std::string_view typed, bool replace) {
  Editor& editor = At(grid).editor;
  if (!editor.open) throw std::logic_error("no editor open");
  // Replacing clears the box first, as typing over selected text would.
  if (replace) editor.text.clear();
  std::size_t pos = 0;
  while (pos < typed.size()) {
    // DecodeOne reads one code point and advances pos; Typed answers 0 for a key the cell refuses.
    const char32_t key = text::DecodeOne(typed, pos);
    const char32_t kept = grid::Typed(editor.editing, editor.text, key, separator_);
    if (kept != 0) text::AppendUtf8(editor.text, kept);
  }
}

void MemoryWindow::PasteInEditor(int grid, std::string_view pasted) {
  Editor& editor = At(grid).editor;
  if (!editor.open) throw std::logic_error("no editor open");
  // Pasted answers the part of the pasted text to append to the box.
  editor.text += grid::Pasted(editor.editing, editor.text, pasted, separator_);
}

// ---- Lookups ----------------------------------------------------------------------------------

void MemoryWindow::Known(int id) const {
  // An id is known when it has state (from the description, a menu, or a range id already written)
  // or lies inside a range, both ends included.
  if (controls_.contains(id)) return;
  for (const IdRange& range : desc_.ranges)
    if (id >= range.first && id <= range.last) return;
  throw std::out_of_range(desc_.name + ": no control " + std::to_string(id));
}

MemoryWindow::Control& MemoryWindow::At(int id) {
  Known(id);
  // For a range id, operator[] creates its state on first use.
  return controls_[id];
}

const MemoryWindow::Control& MemoryWindow::Get(int id) const {
  Known(id);
  // Get never inserts: a range id never written reads as a default Control, visible and enabled
  // with index -1 and port -1.
  static const Control kEmpty;
  const auto it = controls_.find(id);
  return it == controls_.end() ? kEmpty : it->second;
}

bool MemoryWindow::IsVirtual(int grid) const {
  const ControlDesc* control = desc_.Find(grid);
  return control != nullptr && control->virtualRows;
}

CellEditing MemoryWindow::EditingOf(int grid, int row, int column) const {
  // The presenter's answer wins; otherwise the column's description decides, and a column outside
  // it gives a default CellEditing.
  if (auto answer = events_->CellEditor(grid, row, column)) return *answer;
  const ControlDesc* control = desc_.Find(grid);
  if (control == nullptr || column < 0 || column >= static_cast<int>(control->columns.size()))
    return {};
  return grid::FromColumn(control->columns[static_cast<std::size_t>(column)]);
}

}  // namespace feliks::settingsui
