/*
 * Presenters for the register's table windows and its reports window, and the code that shows each
 * one modally. RunSettingsWindow picks a presenter, and RunModal creates the window through the
 * factory with an EventRelay as its event sink, then builds the presenter and points the relay at
 * it. A table window's Shown starts the timer, and its TimerTick runs Read. Read and Save both go
 * through Run, which wraps the subclass's ReadItems or SaveItems in busy, progress and
 * grid-selection calls. Save is refused until a Read has fully succeeded. The reports presenter
 * wraps each print in EnterMode/ExitMode through InMode.
 */
#include "fiscal/settings_windows.h"

#include <charconv>
#include <utility>

#include "core/result_codes.h"
#include "core/text.h"
#include "fiscal/driver.h"
#include "fiscal/settings_ids.h"

namespace feliks::fiscal::settings {
namespace {

using settingsui::IWindow;
using settingsui::TModalResult;

constexpr int kTimerMs = 1;
// Mode numbers passed to EnterMode around the matching report call in InMode.
constexpr std::uint8_t kXReportMode = 2;
constexpr std::uint8_t kZReportMode = 3;
constexpr std::uint8_t kPeriodReportMode = 6;
constexpr int kFooterFirstRow = 11;

// Only spaces at the end are cut, so "Магазин   " becomes "Магазин", an all-space row becomes "",
// and leading spaces stay.
std::string TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// A shift number typed in an edit; what does not read as a number counts as 0.
std::int32_t ShiftNumber(const std::string& text) {
  std::int32_t value = 0;
  // The whole text must parse. "" gives 0 (invalid_argument), "12a" gives 0 (stops early), " 5"
  // gives 0 (from_chars takes no leading space), "-3" gives -3, and "99999999999" gives 0 (out of
  // range).
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

// ---- The shared pattern -------------------------------------------------------------------------

TableWindowPresenter::TableWindowPresenter(TDriver& deviceManager, IWindow& window)
    : deviceManager_(deviceManager), window_(window) {}

void TableWindowPresenter::Shown() {
  // Reading is left to the tick, so the window paints before the first register call.
  window_.StartTimer(kTimerMs);
}

void TableWindowPresenter::TimerTick() {
  // The timer goes off before Read, so a further tick let through by Advance's ProcessMessages
  // cannot start a second reading.
  window_.StopTimer();
  Read();
}

bool TableWindowPresenter::CloseQuery(TModalResult result) {
  // Every result other than mrOk closes without saving.
  return CloseQuery(result == TModalResult::mrOk);
}

bool TableWindowPresenter::CloseQuery(bool withOk) {
  // A false answer vetoes the close, so the window keeps what the user typed.
  return !withOk || Save() == rc::kOk;
}

int TableWindowPresenter::Read() {
  const int code = Run(&TableWindowPresenter::ReadItems);
  // This is reset on every Read, so a later reading that fails makes Save refuse again.
  readComplete_ = code == rc::kOk;
  return code;
}

int TableWindowPresenter::Save() {
  if (!readComplete_) {
    window_.ShowError(kIncompleteReadText);
    // The refusal makes no register call and shows no hourglass, but LastResult still reports it.
    return lastResult_ = rc::kWrongSequence;
  }
  return Run(&TableWindowPresenter::SaveItems);
}

// EndWork, hiding the bar and clearing busy run whatever the code is. The error box comes only
// after the hourglass is gone.
int TableWindowPresenter::Run(int (TableWindowPresenter::*items)(Progress&)) {
  window_.SetBusy(true);
  window_.ShowProgress(ids::kProgress, 0);
  BeginWork();
  // A new Progress per run, so the bar restarts at 0 for every reading and saving.
  Progress progress(window_, ProgressStep());
  const int code = (this->*items)(progress);
  EndWork();
  window_.HideProgress(ids::kProgress);
  window_.SetBusy(false);
  if (code != rc::kOk) window_.ShowError(deviceManager_.GetDriverResultDescription(code));
  lastResult_ = code;
  return code;
}

void TableWindowPresenter::Progress::Advance() {
  // Position is step times items, with no cap. Operators reach 3×30=90, header/footer 4×(20+3)=92,
  // common options 16×6=96 (64 when only four are available) and taxes 5×17=85.
  position_ += step_;
  window_.ShowProgress(ids::kProgress, position_);
  window_.ProcessMessages();
}

GridWindowPresenter::GridWindowPresenter(TDriver& deviceManager, IWindow& window, int grid)
    : TableWindowPresenter(deviceManager, window), grid_(grid) {}

void GridWindowPresenter::BeginWork() {
  window_.SetRowSelect(grid_, true);
}

void GridWindowPresenter::EndWork() {
  // Row 1 becomes current even when the work stopped at a failure part way.
  FollowItem(1);
  window_.SetRowSelect(grid_, false);
}

void GridWindowPresenter::FollowItem(int item) {
  // Items count from 1 and grid rows from 0, so item 1 selects row 0.
  window_.SelectRow(grid_, item - 1);
}

// ---- Main options -------------------------------------------------------------------------------

TfrmCommonParams::TfrmCommonParams(TDriver& deviceManager, IWindow& window)
    : TableWindowPresenter(deviceManager, window),
      FHas80KOptions(deviceManager.Model() == device::devFeliks80K) {
  // Options this model lacks are disabled here, and ReadItems/SaveItems skip them, so they are
  // never sent to the register and do not move the bar.
  for (int f : kCommonParamsFields) window_.SetEnabled(ids::kOptionFirst + f, Available(f));
}

bool TfrmCommonParams::Available(int field) const {
  // Fields 24 and 40 depend on the model check made in the constructor; every other field is
  // always available.
  return field == field::kAutoCut || field == field::kLineByLine ? FHas80KOptions : true;
}

int TfrmCommonParams::ReadItems(Progress& progress) {
  for (int f : kCommonParamsFields) {
    if (!Available(f)) continue;
    bool value = false;
    if (int code = deviceManager_.GetCommonValueBool(static_cast<std::uint8_t>(f), value))
      return code;
    // Field 40 is inverted, so a register value of false shows the box checked; SaveItems inverts
    // it back.
    window_.SetChecked(ids::kOptionFirst + f, f == field::kLineByLine ? !value : value);
    progress.Advance();
  }
  return rc::kOk;
}

int TfrmCommonParams::SaveItems(Progress& progress) {
  for (int f : kCommonParamsFields) {
    if (!Available(f)) continue;
    const bool checked = window_.Checked(ids::kOptionFirst + f);
    if (int code = deviceManager_.SetCommonValueBool(static_cast<std::uint8_t>(f),
                                                     f == field::kLineByLine ? !checked : checked))
      return code;
    progress.Advance();
  }
  return rc::kOk;
}

// ---- Header and footer --------------------------------------------------------------------------

namespace {

constexpr std::array<int, 2> kReceiptGrids = {ids::kHeaderGrid, ids::kFooterGrid};
constexpr int kLineColumn = 1;

// The register's first row of a grid's lines.
int FirstRow(int grid) {
  // The header grid maps to rows 1..10, and any other grid to 11..20.
  return grid == ids::kHeaderGrid ? 1 : kFooterFirstRow;
}

// The number column of a grid counts its rows from 1.
void NumberRows(IWindow& window, int grid, int rows) {
  window.SetRowCount(grid, rows);
  // Column 0 holds the 1-based row number; the text goes in column kLineColumn.
  for (int row = 0; row < rows; ++row) window.SetCell(grid, row, 0, std::to_string(row + 1));
}

}  // namespace

TfmHeaderFooter::TfmHeaderFooter(TDriver& deviceManager, IWindow& window)
    : TableWindowPresenter(deviceManager, window) {
  for (int grid : kReceiptGrids) NumberRows(window_, grid, kHeaderFooterLines);
}

int TfmHeaderFooter::ReadItems(Progress& progress) {
  // Cleared first, so rows after a kNoSuchRow break or a failure show blanks rather than an
  // earlier reading's text.
  for (int grid : kReceiptGrids)
    for (int line = 0; line < kHeaderFooterLines; ++line)
      window_.SetCell(grid, line, kLineColumn, "");
  for (int grid : kReceiptGrids) {
    for (int line = 0; line < kHeaderFooterLines; ++line) {
      std::string text;
      const int code =
          deviceManager_.GetHeaderFooter(static_cast<std::uint8_t>(FirstRow(grid) + line), text);
      if (code == kNoSuchRow) break;  // the register has fewer lines
      if (code != rc::kOk) return code;
      window_.SetCell(grid, line, kLineColumn, TrimTrailingSpaces(text));
      progress.Advance();
    }
  }
  for (int f : kHeaderFooterFields) {
    bool value = false;
    if (int code = deviceManager_.GetCommonValueBool(static_cast<std::uint8_t>(f), value))
      return code;
    // These three fields are shown as stored, without inversion.
    window_.SetChecked(ids::kOptionFirst + f, value);
    progress.Advance();
  }
  return rc::kOk;
}

int TfmHeaderFooter::SaveItems(Progress& progress) {
  for (int grid : kReceiptGrids) {
    for (int line = 0; line < kHeaderFooterLines; ++line) {
      // Cells are written as typed, without trimming. A kNoSuchRow answer again stops only the
      // current grid.
      const int code = deviceManager_.SetHeaderFooter(
          static_cast<std::uint8_t>(FirstRow(grid) + line), window_.Cell(grid, line, kLineColumn));
      if (code == kNoSuchRow) break;
      if (code != rc::kOk) return code;
      progress.Advance();
    }
  }
  for (int f : kHeaderFooterFields) {
    if (int code = deviceManager_.SetCommonValueBool(static_cast<std::uint8_t>(f),
                                                     window_.Checked(ids::kOptionFirst + f)))
      return code;
    progress.Advance();
  }
  return rc::kOk;
}

// ---- Operators ----------------------------------------------------------------------------------

namespace {
constexpr int kNameColumn = 1;
constexpr int kSecondColumn = 2;  // the password, the rate
}  // namespace

TfrmOperators::TfrmOperators(TDriver& deviceManager, IWindow& window)
    : GridWindowPresenter(deviceManager, window, ids::kOperatorsGrid) {
  NumberRows(window_, grid_, kOperatorCount);
}

int TfrmOperators::ReadItems(Progress& progress) {
  for (int n = 1; n <= kOperatorCount; ++n) {
    // The row is made current before the register call, so the grid shows the operator being
    // worked on.
    FollowItem(n);
    std::string name, password;
    if (int code = deviceManager_.GetOperator(static_cast<std::uint8_t>(n), name, password))
      return code;
    window_.SetCell(grid_, n - 1, kNameColumn, name);
    window_.SetCell(grid_, n - 1, kSecondColumn, password);
    progress.Advance();
  }
  return rc::kOk;
}

int TfrmOperators::SaveItems(Progress& progress) {
  for (int n = 1; n <= kOperatorCount; ++n) {
    FollowItem(n);
    if (int code = deviceManager_.SetOperator(static_cast<std::uint8_t>(n),
                                              window_.Cell(grid_, n - 1, kNameColumn),
                                              window_.Cell(grid_, n - 1, kSecondColumn)))
      return code;
    progress.Advance();
  }
  return rc::kOk;
}

// ---- Departments and taxes ----------------------------------------------------------------------

TfrmTaxesParams::TfrmTaxesParams(TDriver& deviceManager, IWindow& window)
    : GridWindowPresenter(deviceManager, window, ids::kTaxesGrid) {
  NumberRows(window_, grid_, kSectionCount);
}

int TfrmTaxesParams::ReadItems(Progress& progress) {
  for (int n = 1; n <= kSectionCount; ++n) {
    FollowItem(n);
    std::string name, rate;
    if (int code = deviceManager_.GetSection(static_cast<std::uint8_t>(n), name, rate)) return code;
    window_.SetCell(grid_, n - 1, kNameColumn, name);
    window_.SetCell(grid_, n - 1, kSecondColumn, rate);
    progress.Advance();
  }
  std::uint8_t taxType = 0;
  if (int code = deviceManager_.GetCommonValueByte(field::kTaxType, taxType)) return code;
  // A stored byte beyond the five list items, for example 7, leaves the list with no item (-1).
  window_.SetItemIndex(ids::kTaxType, taxType < kTaxTypeItems.size() ? taxType : -1);
  progress.Advance();
  return rc::kOk;
}

int TfrmTaxesParams::SaveItems(Progress& progress) {
  for (int n = 1; n <= kSectionCount; ++n) {
    FollowItem(n);
    if (int code = deviceManager_.SetSection(static_cast<std::uint8_t>(n),
                                             window_.Cell(grid_, n - 1, kNameColumn),
                                             window_.Cell(grid_, n - 1, kSecondColumn)))
      return code;
    progress.Advance();
  }
  // A tax type the list does not know (none selected) stays on the register as it is.
  const int taxType = window_.ItemIndex(ids::kTaxType);
  // With no valid item the departments are already saved, field 11 is left untouched and the bar
  // does not move for it.
  if (taxType < 0 || taxType >= static_cast<int>(kTaxTypeItems.size())) return rc::kOk;
  if (int code =
          deviceManager_.SetCommonValueByte(field::kTaxType, static_cast<std::uint8_t>(taxType)))
    return code;
  progress.Advance();
  // "Запрещено" leaves the driver's own switch as it was.
  if (taxType > 0) deviceManager_.SetSettingValue("UseTaxes", Variant(true));
  return rc::kOk;
}

// ---- Reports ------------------------------------------------------------------------------------

namespace {
constexpr int kFullReport = 1;  // "Полный" in the kind lists
}  // namespace

TfmReports::TfmReports(TDriver& deviceManager, IWindow& window, OleDate today)
    : FDeviceManager(deviceManager), FWindow(window) {
  FWindow.SetDate(ids::kDateFrom, today);
  FWindow.SetDate(ids::kDateTo, today);
  FWindow.SetText(ids::kShiftFrom, "0");
  FWindow.SetText(ids::kShiftTo, "9999");
  // Index 0 is not kFullReport, so both periodic reports start as the short kind.
  FWindow.SetItemIndex(ids::kDatesKind, 0);
  FWindow.SetItemIndex(ids::kShiftsKind, 0);
}

void TfmReports::Shown() {
  FWindow.Focus(ids::kCancel);
}

void TfmReports::Command(int id) {
  // Each report button and what it prints.
  static constexpr std::pair<int, int (TfmReports::*)()> kButtons[] = {
      {ids::kXReport, &TfmReports::XReportClick},
      {ids::kZReport, &TfmReports::ZReportClick},
      {ids::kReportByDates, &TfmReports::ReportByDatesClick},
      {ids::kReportByShifts, &TfmReports::ReportByShiftsClick},
  };
  // Unknown ids do nothing. The click's code is dropped because InMode has already shown any
  // failure.
  for (const auto& [button, click] : kButtons)
    if (button == id) (this->*click)();
}

template <class Call>
int TfmReports::InMode(std::uint8_t mode, Call call) {
  FWindow.SetBusy(true);
  const int entered = FDeviceManager.EnterMode(mode);
  // The code starts as the entry result, so a failed entry is what gets reported and `call` never
  // runs.
  int code = entered;
  if (entered == rc::kOk) code = call();
  // A mode the register refused was never entered; after a lost answer it may have been.
  if (entered < rc::kRegisterErrorBase) FDeviceManager.ExitMode();
  FWindow.SetBusy(false);
  if (code != rc::kOk) FWindow.ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

int TfmReports::XReportClick() {
  return InMode(kXReportMode, [this] { return FDeviceManager.XReport(); });
}

int TfmReports::ZReportClick() {
  return InMode(kZReportMode, [this] { return FDeviceManager.ZReport(); });
}

int TfmReports::ReportByDatesClick() {
  return InMode(kPeriodReportMode, [this] {
    // The pickers and the kind list are read when the button is pressed, after the mode has been
    // entered.
    return FDeviceManager.PrintExtReportDate(FWindow.Date(ids::kDateFrom),
                                             FWindow.Date(ids::kDateTo),
                                             FWindow.ItemIndex(ids::kDatesKind) == kFullReport);
  });
}

int TfmReports::ReportByShiftsClick() {
  return InMode(kPeriodReportMode, [this] {
    // With the defaults this asks for shifts 0..9999. Text that does not parse, such as "abc", is
    // sent as 0.
    return FDeviceManager.PrintExtReportNumber(ShiftNumber(FWindow.Text(ids::kShiftFrom)),
                                               ShiftNumber(FWindow.Text(ids::kShiftTo)),
                                               FWindow.ItemIndex(ids::kShiftsKind) == kFullReport);
  });
}

// ---- Showing a window ---------------------------------------------------------------------------

namespace {

// The window is made before its presenter, which needs it: the events reach the presenter
// through this relay once it exists.
class EventRelay final : public settingsui::IWindowEvents {
 public:
  // Stays null until RunModal has built the presenter. Until then events are dropped, CloseQuery
  // and CellEdited answer true, and the text and help queries return empty values.
  settingsui::IWindowEvents* target = nullptr;

  void Shown() override {
    if (target) target->Shown();
  }
  void Command(int id) override {
    if (target) target->Command(id);
  }
  void Changed(int id) override {
    if (target) target->Changed(id);
  }
  void TimerTick() override {
    if (target) target->TimerTick();
  }
  bool CloseQuery(TModalResult result) override {
    return target == nullptr || target->CloseQuery(result);
  }
  void RowSelected(int grid, int row) override {
    if (target) target->RowSelected(grid, row);
  }
  std::optional<settingsui::CellEditing> CellEditor(int grid, int row, int column) override {
    return target ? target->CellEditor(grid, row, column) : std::nullopt;
  }
  bool CellEdited(int grid, int row, int column, std::string_view text) override {
    return target == nullptr || target->CellEdited(grid, row, column, text);
  }
  std::string CellText(int grid, int row, int column) override {
    return target ? target->CellText(grid, row, column) : std::string();
  }
  settingsui::HelpPopup Help(const settingsui::HelpRequest& request) override {
    return target ? target->Help(request) : settingsui::HelpPopup{};
  }
};

template <class Presenter, class... Args>
void RunModal(settingsui::IWindowFactory& factory, IWindow* parent, TDriver& driver, Args... args) {
  EventRelay relay;
  // The relay is passed before any presenter exists. When the factory gives no window, nothing is
  // built and nothing is shown.
  const std::unique_ptr<IWindow> window = factory.Create(Presenter::Description(), relay, parent);
  if (!window) return;
  // Extra arguments go to the presenter's constructor after the driver and window; only TfmReports
  // takes one, its `today`.
  Presenter presenter(driver, *window, args...);
  // Set before ShowModal, so Shown and the timer's tick reach the presenter. On return the
  // presenter is destroyed first, then the window, then the relay.
  relay.target = &presenter;
  window->ShowModal();
}

}  // namespace

void RunSettingsWindow(TDriver& driver, SettingsWindow window, settingsui::IWindowFactory& factory,
                       IWindow* parent) {
  switch (window) {
    case SettingsWindow::kCommonParams:
      RunModal<TfrmCommonParams>(factory, parent, driver);
      break;
    case SettingsWindow::kHeaderFooter:
      RunModal<TfmHeaderFooter>(factory, parent, driver);
      break;
    case SettingsWindow::kOperators:
      RunModal<TfrmOperators>(factory, parent, driver);
      break;
    case SettingsWindow::kTaxes:
      RunModal<TfrmTaxesParams>(factory, parent, driver);
      break;
    case SettingsWindow::kReports: {
      // Only the year, month and day are kept, so the reports window starts at today's midnight on
      // the local clock.
      const DateTimeParts now = SplitOleDate(LocalNow());
      RunModal<TfmReports>(factory, parent, driver, MakeOleDate(now.year, now.month, now.day));
      break;
    }
  }
}

}  // namespace feliks::fiscal::settings
