// The faces that the register's settings windows show themselves through. A presenter
// (settings_windows.h, settings_page.h) knows every read, save, message and register call in
// its order; a view only puts values on the screen and hands back what the user typed. The
// Windows build has native views; tests and the `feliks` host have their own.
#pragma once

#include <string>
#include <string_view>

#include "core/ole_date.h"

namespace feliks::fiscal::settings {

// What every window of the register's settings does for its presenter.
class IWindowView {
 public:
  virtual ~IWindowView() = default;
  // The hourglass while the window waits for the register.
  virtual void SetBusy(bool busy) = 0;
  // Modal message boxes over the window.
  virtual void ShowError(std::string_view text) = 0;
  virtual void ShowInformation(std::string_view text) = 0;
  // A warning with Yes and No; true only for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;
};

// A window that reads one of the register's tables when it appears and saves it on "ОК".
class ITableWindowView : public IWindowView {
 public:
  // A one-shot timer so that reading starts once the window is on screen; its tick reaches the
  // presenter's TimerTick.
  virtual void StartTimer(int milliseconds) = 0;
  virtual void StopTimer() = 0;
  // The progress bar: visible at `position` (0..100), or hidden and back at 0.
  virtual void ShowProgress(int position) = 0;
  virtual void HideProgress() = 0;
  // Lets pending window messages run (the bar repaints between register calls).
  virtual void ProcessMessages() = 0;
};

// Windows with a grid of rows: the grid selects whole rows while the register works.
class IGridWindowView : public ITableWindowView {
 public:
  virtual void SetRowSelect(bool wholeRows) = 0;
  virtual void SelectRow(int row) = 0;  // 1 = the first row under the title
};

// "Основные параметры": check boxes named by their field of table 2.
class ICommonParamsView : public ITableWindowView {
 public:
  virtual void SetOptionEnabled(int field, bool enabled) = 0;
  virtual bool OptionEnabled(int field) const = 0;
  virtual void SetOption(int field, bool checked) = 0;
  virtual bool Option(int field) const = 0;
};

// "Вид чека": two grids of ten lines (header, footer) and three check boxes (fields 29, 26, 15).
enum class ReceiptPart { kHeader, kFooter };
class IHeaderFooterView : public ITableWindowView {
 public:
  virtual void SetLine(ReceiptPart part, int line, std::string_view text) = 0;  // line 1..10
  virtual std::string Line(ReceiptPart part, int line) const = 0;
  virtual void SetOption(int field, bool checked) = 0;
  virtual bool Option(int field) const = 0;
};

// "Операторы и пароли": operators 1..30, a name and a password each.
class IOperatorsView : public IGridWindowView {
 public:
  virtual void SetOperator(int number, std::string_view name, std::string_view password) = 0;
  virtual std::string OperatorName(int number) const = 0;
  virtual std::string OperatorPassword(int number) const = 0;
};

// "Отделы и налоги": departments 1..16 with a name and a rate, and the tax type list.
class ITaxesView : public IGridWindowView {
 public:
  virtual void SetSection(int number, std::string_view name, std::string_view rate) = 0;
  virtual std::string SectionName(int number) const = 0;
  virtual std::string SectionRate(int number) const = 0;
  // Item 0..4 of the tax type list; -1 for no item.
  virtual void SetTaxType(int index) = 0;
  virtual int TaxType() const = 0;
};

// "Отчеты": two date pickers and two shift-number edits, each pair with "Краткий"/"Полный".
class IReportsView : public IWindowView {
 public:
  virtual void SetDates(OleDate begin, OleDate end) = 0;
  virtual OleDate BeginDate() const = 0;
  virtual OleDate EndDate() const = 0;
  virtual bool DatesExtended() const = 0;  // "Полный" chosen
  virtual void SetShifts(std::string_view begin, std::string_view end) = 0;
  virtual std::string BeginShift() const = 0;
  virtual std::string EndShift() const = 0;
  virtual bool ShiftsExtended() const = 0;
};

// The windows that the page "Параметры" opens.
enum class SettingsWindow { kCommonParams, kHeaderFooter, kOperators, kTaxes, kReports };

// The page "Параметры".
class ISettingsPageView : public IWindowView {
 public:
  // The COM port chosen in the port selector (-1: none).
  virtual int SelectedPort() const = 0;
  virtual void SelectPort(int port) = 0;
  // The selector's entry "Виртуальный ККМ" (the setting "VirtualDevice"): chosen instead of a
  // port. SelectPort chooses a port and so leaves it.
  virtual bool VirtualSelected() const = 0;
  virtual void SelectVirtual() = 0;
  // Index in the speed list (kBaudRateItems); -1 for none.
  virtual int BaudRateIndex() const = 0;
  virtual void SetBaudRateIndex(int index) = 0;
  virtual std::string PasswordText() const = 0;
  virtual void SetPasswordText(std::string_view text) = 0;
  // Creates `window` over the driver, shows it modally and frees it when it closes.
  virtual void ShowWindow(SettingsWindow window) = 0;
};

}  // namespace feliks::fiscal::settings
