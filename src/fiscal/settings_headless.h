// The register's settings windows without a screen: each is a memory window
// (settingsui/memory_window.h) made from its presenter's description, with its controls named;
// every message box and cursor change is recorded in order, questions get a preset answer. The
// `feliks` host runs the windows' presenters on them for its service commands, so a command line
// reads and writes the register exactly as the windows do; tests script them.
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
#include "settingsui/memory_window.h"

namespace feliks::fiscal::settings {

// The register's windows in memory, with their controls named (settingsui/memory_window.h;
// what they showed is on the MemoryScreen they share with the page).
using settingsui::MemoryScreen;
using settingsui::MemoryWindow;

// "Основные параметры" and "Вид чека": the options' check boxes named by their field.
class HeadlessCommonParams : public MemoryWindow {
 public:
  explicit HeadlessCommonParams(MemoryScreen& screen)
      : MemoryWindow(TfrmCommonParams::Description(), screen) {}
  bool OptionEnabled(int field) const { return Enabled(ids::kOptionFirst + field); }
  void SetOption(int field, bool checked) { SetChecked(ids::kOptionFirst + field, checked); }
  bool Option(int field) const { return Checked(ids::kOptionFirst + field); }
};

enum class ReceiptPart { kHeader, kFooter };
class HeadlessHeaderFooter : public MemoryWindow {
 public:
  explicit HeadlessHeaderFooter(MemoryScreen& screen)
      : MemoryWindow(TfmHeaderFooter::Description(), screen) {}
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
class HeadlessOperators : public MemoryWindow {
 public:
  explicit HeadlessOperators(MemoryScreen& screen)
      : MemoryWindow(TfrmOperators::Description(), screen) {}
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
class HeadlessTaxes : public MemoryWindow {
 public:
  explicit HeadlessTaxes(MemoryScreen& screen)
      : MemoryWindow(TfrmTaxesParams::Description(), screen) {}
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

// "Отчеты": two date pickers and two shift-number edits, each pair with "Краткий"/"Полный".
class HeadlessReports : public MemoryWindow {
 public:
  explicit HeadlessReports(MemoryScreen& screen)
      : MemoryWindow(TfmReports::Description(), screen) {}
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

  // "Полный" chosen in a kind list, else "Краткий".
  void SetDatesExtended(bool extended) { SetItemIndex(ids::kDatesKind, extended ? 1 : 0); }
  bool DatesExtended() const { return ItemIndex(ids::kDatesKind) == 1; }
  void SetShiftsExtended(bool extended) { SetItemIndex(ids::kShiftsKind, extended ? 1 : 0); }
  bool ShiftsExtended() const { return ItemIndex(ids::kShiftsKind) == 1; }
};

// The page "Параметры": its windows are opened by `showWindow` (logged as "window N").
class HeadlessSettingsPage : public MemoryWindow {
 public:
  using ShowWindowFunction = std::function<void(SettingsWindow)>;
  HeadlessSettingsPage(MemoryScreen& screen, ShowWindowFunction showWindow)
      : MemoryWindow(TfrmSettings::PageDescription(), screen), showWindow_(std::move(showWindow)) {}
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
// reading or the saving failed (the texts are on the window's screen).
bool RunTableWindow(TableWindowPresenter& presenter, const MemoryWindow& window,
                    const std::function<void()>& edit, bool save);

}  // namespace feliks::fiscal::settings
