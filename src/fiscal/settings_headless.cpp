#include "fiscal/settings_headless.h"

#include <algorithm>

namespace feliks::fiscal::settings {

using settingsui::ControlDesc;
using settingsui::ControlKind;

HeadlessWindow::HeadlessWindow(const settingsui::WindowDesc& description, HeadlessEvents& events)
    : FDescription(description), FEvents(events), FCaption(description.caption) {
  for (const ControlDesc& c : description.controls) {
    if (c.id == settingsui::kNoId) continue;
    if (c.kind == ControlKind::kEdit) FTexts[c.id] = c.caption;
    if (c.kind == ControlKind::kGrid && c.rows > 0) SetRowCount(c.id, c.rows);
    if (!c.visible) FVisible[c.id] = false;
  }
}

std::string HeadlessWindow::Text(int id) const {
  const auto it = FTexts.find(id);
  return it == FTexts.end() ? std::string() : it->second;
}

void HeadlessWindow::ShowProgress(int id, int position) {
  FVisible[id] = true;
  FEvents.Add("progress " + std::to_string(position));
}

void HeadlessWindow::HideProgress(int id) {
  FVisible[id] = false;
  FEvents.Add("progress hidden");
}

void HeadlessWindow::SetRowCount(int grid, int rows) {
  std::vector<std::vector<std::string>>& cells = FCells[grid];
  cells.resize(static_cast<std::size_t>(std::max(rows, 0)));
}

void HeadlessWindow::SetCell(int grid, int row, int column, std::string_view text) {
  const auto it = FCells.find(grid);
  if (it == FCells.end() || row < 0 || column < 0 ||
      static_cast<std::size_t>(row) >= it->second.size())
    return;
  std::vector<std::string>& cells = it->second[static_cast<std::size_t>(row)];
  if (cells.size() <= static_cast<std::size_t>(column))
    cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = text;
}

int HeadlessWindow::RowCount(int grid) const {
  const auto it = FCells.find(grid);
  return it == FCells.end() ? 0 : static_cast<int>(it->second.size());
}

std::string HeadlessWindow::Cell(int grid, int row, int column) const {
  const auto it = FCells.find(grid);
  if (it == FCells.end() || row < 0 || column < 0 ||
      static_cast<std::size_t>(row) >= it->second.size())
    return {};
  const std::vector<std::string>& cells = it->second[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                         : std::string();
}

void HeadlessWindow::SelectRow(int grid, int row) {
  FSelectedRow[grid] = row;
  FEvents.Add("row " + std::to_string(row + 1));
}

void HeadlessWindow::SetRowSelect(int, bool wholeRows) {
  FEvents.Add(wholeRows ? "rows on" : "rows off");
}

void HeadlessWindow::ShowError(std::string_view text) {
  FEvents.errors.emplace_back(text);
  FEvents.Add("error: " + std::string(text));
}

void HeadlessWindow::ShowInformation(std::string_view text) {
  FEvents.information.emplace_back(text);
  FEvents.Add("info: " + std::string(text));
}

bool HeadlessWindow::AskYesNo(std::string_view text) {
  FEvents.Add("ask: " + std::string(text));
  return FEvents.answerYes;
}

void HeadlessWindow::StartTimer(int milliseconds) {
  FEvents.timerMs = milliseconds;
  FEvents.Add("timer " + std::to_string(milliseconds));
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
    if (FShowWindow) FShowWindow(window);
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
