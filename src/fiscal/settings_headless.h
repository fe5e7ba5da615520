// The register's settings windows without a screen: each is an in-memory window made from its
// presenter's description, the values live in memory, every message box and cursor change is
// recorded in order, questions get a preset answer. The `feliks` host runs the windows'
// presenters on them for its service commands, so a command line reads and writes the register
// exactly as the windows do; tests script them.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscal/settings_ids.h"
#include "fiscal/settings_page.h"
#include "fiscal/settings_windows.h"
#include "settingsui/window.h"

namespace feliks::fiscal::settings {

// What the windows showed, in order ("busy", "idle", "timer 1", "progress 16", "row 3",
// "error: ...", "info: ...", "ask: ..."), shared by a page and the windows it opens.
struct HeadlessEvents {
  std::vector<std::string> log;
  std::vector<std::string> errors;
  std::vector<std::string> information;
  bool answerYes = true;  // the answer to every question
  int timerMs = 0;        // a started timer, 0 when none
  void Add(std::string line) { log.push_back(std::move(line)); }
};

// A described window in memory. Controls keep what they were given (an edit starts with its
// caption, a check box unchecked, a list with nothing chosen); grids hold their cells by row
// and column; "row N" in the log counts rows from 1.
class HeadlessWindow : public settingsui::IWindow {
 public:
  HeadlessWindow(const settingsui::WindowDesc& description, HeadlessEvents& events);

  const settingsui::WindowDesc& Description() const override { return description_; }

  void SetText(int id, std::string_view text) override { texts_[id] = text; }
  std::string Text(int id) const override;
  void SetVisible(int id, bool visible) override { visible_[id] = visible; }
  bool Visible(int id) const override { return Lookup(visible_, id, true); }
  void SetEnabled(int id, bool enabled) override { enabled_[id] = enabled; }
  bool Enabled(int id) const override { return Lookup(enabled_, id, true); }
  void SetHint(int id, std::string_view hint) override { hints_[id] = hint; }
  void Focus(int id) override { focus_ = id; }
  void SetChecked(int id, bool checked) override { checked_[id] = checked; }
  bool Checked(int id) const override { return Lookup(checked_, id, false); }
  void SetItems(int id, const std::vector<std::string>& items) override { items_[id] = items; }
  void SetItemIndex(int id, int index) override { itemIndex_[id] = index; }
  int ItemIndex(int id) const override { return Lookup(itemIndex_, id, -1); }
  void SetDate(int id, OleDate date) override { dates_[id] = date; }
  OleDate Date(int id) const override { return Lookup(dates_, id, OleDate{}); }
  void ShowProgress(int id, int position) override;
  void HideProgress(int id) override;
  void SetPort(int id, int port) override { ports_[id] = port; }
  int Port(int id) const override { return Lookup(ports_, id, -1); }
  void OfferVirtualPort(int, std::string_view) override {}

  void SetRowCount(int grid, int rows) override;
  int RowCount(int grid) const override;
  void SetCell(int grid, int row, int column, std::string_view text) override;
  std::string Cell(int grid, int row, int column) const override;
  void Redraw(int, int) override {}
  void SelectRow(int grid, int row) override;
  int SelectedRow(int grid) const override { return Lookup(selectedRow_, grid, -1); }
  void SetRowSelect(int grid, bool wholeRows) override;
  void BeginCellEdit(int, int, int) override {}
  void EndCellEdit(int, bool) override {}
  bool IsEditing(int) const override { return false; }

  // No tabs here.
  std::unique_ptr<settingsui::IWindow> AddPage(int, int, const settingsui::WindowDesc&,
                                               settingsui::IWindowEvents&) override {
    return nullptr;
  }
  int TabCount(int) const override { return 0; }
  void SetActiveTab(int, int) override {}
  int ActiveTab(int) const override { return -1; }
  settingsui::PageFrameMetrics FrameMetrics(int) const override { return {}; }

  void SetCaption(std::string_view caption) override { caption_ = caption; }
  settingsui::Size ClientSize() const override { return clientSize_; }
  void SetClientSize(settingsui::Size size) override { clientSize_ = size; }
  void SetBusy(bool busy) override { events_.Add(busy ? "busy" : "idle"); }
  void ShowError(std::string_view text) override;
  void ShowInformation(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  void StartTimer(int milliseconds) override;
  void StopTimer() override { events_.timerMs = 0; }
  void ProcessMessages() override {}
  void PopupMenu(int, int) override {}
  void OpenUrl(std::string_view) override {}
  void OpenHelpFile(std::string_view) override {}
  // A window without a screen is closed as soon as it is shown.
  settingsui::TModalResult ShowModal() override { return settingsui::TModalResult::mrCancel; }
  void Close(settingsui::TModalResult) override {}

  // What the presenter left that the user would see.
  int Focused() const { return focus_; }
  const std::string& Caption() const { return caption_; }
  HeadlessEvents& Events() { return events_; }

 private:
  template <class Map, class Value>
  static Value Lookup(const Map& values, int id, Value fallback) {
    const auto it = values.find(id);
    return it == values.end() ? fallback : it->second;
  }

  const settingsui::WindowDesc& description_;
  HeadlessEvents& events_;
  std::string caption_;
  settingsui::Size clientSize_;
  std::map<int, int> ports_;
  std::map<int, std::string> texts_;
  std::map<int, std::string> hints_;
  std::map<int, bool> visible_;
  std::map<int, bool> enabled_;
  std::map<int, bool> checked_;
  std::map<int, std::vector<std::string>> items_;
  std::map<int, int> itemIndex_;
  std::map<int, OleDate> dates_;
  std::map<int, std::vector<std::vector<std::string>>> cells_;
  std::map<int, int> selectedRow_;
  int focus_ = settingsui::kNoId;
};

// "Основные параметры" and "Вид чека": the options' check boxes named by their field.
class HeadlessCommonParams : public HeadlessWindow {
 public:
  explicit HeadlessCommonParams(HeadlessEvents& events)
      : HeadlessWindow(TfrmCommonParams::Description(), events) {}
  bool OptionEnabled(int field) const { return Enabled(ids::kOptionFirst + field); }
  void SetOption(int field, bool checked) { SetChecked(ids::kOptionFirst + field, checked); }
  bool Option(int field) const { return Checked(ids::kOptionFirst + field); }
};

enum class ReceiptPart { kHeader, kFooter };
class HeadlessHeaderFooter : public HeadlessWindow {
 public:
  explicit HeadlessHeaderFooter(HeadlessEvents& events)
      : HeadlessWindow(TfmHeaderFooter::Description(), events) {}
  // line 1..10
  void SetLine(ReceiptPart part, int line, std::string_view text) {
    SetCell(GridOf(part), line - 1, 1, text);
  }
  std::string Line(ReceiptPart part, int line) const { return Cell(GridOf(part), line - 1, 1); }
  void SetOption(int field, bool checked) { SetChecked(ids::kOptionFirst + field, checked); }
  bool Option(int field) const { return Checked(ids::kOptionFirst + field); }

 private:
  static int GridOf(ReceiptPart part) {
    return part == ReceiptPart::kHeader ? ids::kHeaderGrid : ids::kFooterGrid;
  }
};

// "Операторы и пароли": operators 1..30, a name and a password each.
class HeadlessOperators : public HeadlessWindow {
 public:
  explicit HeadlessOperators(HeadlessEvents& events)
      : HeadlessWindow(TfrmOperators::Description(), events) {}
  void SetOperator(int number, std::string_view name, std::string_view password) {
    SetCell(ids::kOperatorsGrid, number - 1, 1, name);
    SetCell(ids::kOperatorsGrid, number - 1, 2, password);
  }
  std::string OperatorName(int number) const { return Cell(ids::kOperatorsGrid, number - 1, 1); }
  std::string OperatorPassword(int number) const {
    return Cell(ids::kOperatorsGrid, number - 1, 2);
  }
};

// "Отделы и налоги": departments 1..16 with a name and a rate, and the tax type list.
class HeadlessTaxes : public HeadlessWindow {
 public:
  explicit HeadlessTaxes(HeadlessEvents& events)
      : HeadlessWindow(TfrmTaxesParams::Description(), events) {}
  void SetSection(int number, std::string_view name, std::string_view rate) {
    SetCell(ids::kTaxesGrid, number - 1, 1, name);
    SetCell(ids::kTaxesGrid, number - 1, 2, rate);
  }
  std::string SectionName(int number) const { return Cell(ids::kTaxesGrid, number - 1, 1); }
  std::string SectionRate(int number) const { return Cell(ids::kTaxesGrid, number - 1, 2); }
  // Item 0..4 of the tax type list; -1 for no item.
  void SetTaxType(int index) { SetItemIndex(ids::kTaxType, index); }
  int TaxType() const { return ItemIndex(ids::kTaxType); }
};

// "Отчеты": two date pickers and two shift-number edits, each pair with "Краткий"/"Полный"
// (the lists' choice is `datesExtended` / `shiftsExtended`).
class HeadlessReports : public HeadlessWindow {
 public:
  explicit HeadlessReports(HeadlessEvents& events)
      : HeadlessWindow(TfmReports::Description(), events) {}
  void SetDates(OleDate begin, OleDate end) {
    SetDate(ids::kDateFrom, begin);
    SetDate(ids::kDateTo, end);
  }
  OleDate BeginDate() const { return Date(ids::kDateFrom); }
  OleDate EndDate() const { return Date(ids::kDateTo); }
  void SetShifts(std::string_view begin, std::string_view end) {
    SetText(ids::kShiftFrom, begin);
    SetText(ids::kShiftTo, end);
  }
  std::string BeginShift() const { return Text(ids::kShiftFrom); }
  std::string EndShift() const { return Text(ids::kShiftTo); }

  void SetItemIndex(int id, int index) override;
  int ItemIndex(int id) const override;

  bool datesExtended = false;
  bool shiftsExtended = false;
};

// The page "Параметры": its windows are opened by `showWindow` (logged as "window N").
class HeadlessSettingsPage : public HeadlessWindow {
 public:
  using ShowWindowFunction = std::function<void(SettingsWindow)>;
  HeadlessSettingsPage(HeadlessEvents& events, ShowWindowFunction showWindow)
      : HeadlessWindow(TfrmSettings::PageDescription(), events),
        showWindow_(std::move(showWindow)) {}
  // The port selector: a COM port (1..256), or the entry "Виртуальный ККМ".
  int SelectedPort() const { return Port(ids::kPort) > 0 ? Port(ids::kPort) : -1; }
  void SelectPort(int port) { SetPort(ids::kPort, port); }
  bool VirtualSelected() const { return Port(ids::kPort) == 0; }
  void SelectVirtual() { SetPort(ids::kPort, 0); }
  int BaudRateIndex() const { return ItemIndex(ids::kBaudRate); }
  void SetBaudRateIndex(int index) { SetItemIndex(ids::kBaudRate, index); }
  std::string PasswordText() const { return Text(ids::kPassword); }
  void SetPasswordText(std::string_view text) { SetText(ids::kPassword, text); }

  WindowOpener Opener();

 private:
  ShowWindowFunction showWindow_;
};

// A table window as a user meets it: shown, read when the timer fires, `edit` run on the
// filled window, then closed with "ОК" (`save`) or otherwise. When the reading fails the window
// is closed at once, unedited and unsaved. True when everything went through; false when the
// reading or the saving failed (the texts are in `events`).
bool RunTableWindow(TableWindowPresenter& presenter, HeadlessEvents& events,
                    const std::function<void()>& edit, bool save);

}  // namespace feliks::fiscal::settings
