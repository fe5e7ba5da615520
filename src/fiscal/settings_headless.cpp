#include "fiscal/settings_headless.h"

#include <algorithm>

namespace feliks::fiscal::settings {

using settingsui::ControlDesc;
using settingsui::ControlKind;

HeadlessWindow::HeadlessWindow(const settingsui::WindowDesc& description, HeadlessEvents& events)
    : description_(description), events_(events), caption_(description.caption) {
  for (const ControlDesc& c : description.controls) {
    if (c.id == settingsui::kNoId) continue;
    if (c.kind == ControlKind::kEdit) texts_[c.id] = c.caption;
    if (c.kind == ControlKind::kGrid && c.rows > 0) SetRowCount(c.id, c.rows);
    if (!c.visible) visible_[c.id] = false;
  }
}

std::string HeadlessWindow::Text(int id) const {
  const auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

void HeadlessWindow::ShowProgress(int id, int position) {
  visible_[id] = true;
  events_.Add("progress " + std::to_string(position));
}

void HeadlessWindow::HideProgress(int id) {
  visible_[id] = false;
  events_.Add("progress hidden");
}

void HeadlessWindow::SetRowCount(int grid, int rows) {
  std::vector<std::vector<std::string>>& cells = cells_[grid];
  cells.resize(static_cast<std::size_t>(std::max(rows, 0)));
}

void HeadlessWindow::SetCell(int grid, int row, int column, std::string_view text) {
  const auto it = cells_.find(grid);
  if (it == cells_.end() || row < 0 || column < 0 ||
      static_cast<std::size_t>(row) >= it->second.size())
    return;
  std::vector<std::string>& cells = it->second[static_cast<std::size_t>(row)];
  if (cells.size() <= static_cast<std::size_t>(column))
    cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = text;
}

int HeadlessWindow::RowCount(int grid) const {
  const auto it = cells_.find(grid);
  return it == cells_.end() ? 0 : static_cast<int>(it->second.size());
}

std::string HeadlessWindow::Cell(int grid, int row, int column) const {
  const auto it = cells_.find(grid);
  if (it == cells_.end() || row < 0 || column < 0 ||
      static_cast<std::size_t>(row) >= it->second.size())
    return {};
  const std::vector<std::string>& cells = it->second[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                         : std::string();
}

void HeadlessWindow::SelectRow(int grid, int row) {
  selectedRow_[grid] = row;
  events_.Add("row " + std::to_string(row + 1));
}

void HeadlessWindow::SetRowSelect(int, bool wholeRows) {
  events_.Add(wholeRows ? "rows on" : "rows off");
}

void HeadlessWindow::ShowError(std::string_view text) {
  events_.errors.emplace_back(text);
  events_.Add("error: " + std::string(text));
}

void HeadlessWindow::ShowInformation(std::string_view text) {
  events_.information.emplace_back(text);
  events_.Add("info: " + std::string(text));
}

bool HeadlessWindow::AskYesNo(std::string_view text) {
  events_.Add("ask: " + std::string(text));
  return events_.answerYes;
}

void HeadlessWindow::StartTimer(int milliseconds) {
  events_.timerMs = milliseconds;
  events_.Add("timer " + std::to_string(milliseconds));
}

// ---- "Отчеты" -----------------------------------------------------------------------------------

void HeadlessReports::SetItemIndex(int id, int index) {
  if (id == ids::kDatesKind) {
    datesExtended = index == 1;
  } else if (id == ids::kShiftsKind) {
    shiftsExtended = index == 1;
  } else {
    HeadlessWindow::SetItemIndex(id, index);
  }
}

int HeadlessReports::ItemIndex(int id) const {
  if (id == ids::kDatesKind) return datesExtended ? 1 : 0;
  if (id == ids::kShiftsKind) return shiftsExtended ? 1 : 0;
  return HeadlessWindow::ItemIndex(id);
}

// ---- The page -----------------------------------------------------------------------------------

WindowOpener HeadlessSettingsPage::Opener() {
  return [this](SettingsWindow window) {
    Events().Add("window " + std::to_string(static_cast<int>(window)));
    if (showWindow_) showWindow_(window);
  };
}

bool RunTableWindow(TableWindowPresenter& presenter, HeadlessEvents& events,
                    const std::function<void()>& edit, bool save) {
  presenter.Shown();
  if (events.timerMs > 0) presenter.TimerTick();
  if (!presenter.ReadComplete()) return !presenter.CloseQuery(false);
  if (edit) edit();
  return presenter.CloseQuery(save);
}

}  // namespace feliks::fiscal::settings
