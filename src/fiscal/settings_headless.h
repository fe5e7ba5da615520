// Views of the register's settings windows without a screen: the values live in memory, every
// message box and cursor change is recorded in order, questions get a preset answer. The
// `feliks` host runs the windows' presenters on them for its service commands, so a command
// line reads and writes the register exactly as the windows do; tests script them.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/settings_views.h"
#include "fiscal/settings_windows.h"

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

// The parts every window shares. Base is one of the view interfaces.
template <class Base>
class HeadlessView : public Base {
 public:
  explicit HeadlessView(HeadlessEvents& events) : FEvents(events) {}

  void SetBusy(bool busy) { FEvents.Add(busy ? "busy" : "idle"); }
  void ShowError(std::string_view text) {
    FEvents.errors.emplace_back(text);
    FEvents.Add("error: " + std::string(text));
  }
  void ShowInformation(std::string_view text) {
    FEvents.information.emplace_back(text);
    FEvents.Add("info: " + std::string(text));
  }
  bool AskYesNo(std::string_view text) {
    FEvents.Add("ask: " + std::string(text));
    return FEvents.answerYes;
  }
  // Table windows.
  void StartTimer(int milliseconds) {
    FEvents.timerMs = milliseconds;
    FEvents.Add("timer " + std::to_string(milliseconds));
  }
  void StopTimer() { FEvents.timerMs = 0; }
  void ShowProgress(int position) { FEvents.Add("progress " + std::to_string(position)); }
  void HideProgress() { FEvents.Add("progress hidden"); }
  void ProcessMessages() {}
  // Grids.
  void SetRowSelect(bool wholeRows) { FEvents.Add(wholeRows ? "rows on" : "rows off"); }
  void SelectRow(int row) { FEvents.Add("row " + std::to_string(row)); }

  HeadlessEvents& Events() { return FEvents; }

 private:
  HeadlessEvents& FEvents;
};

class HeadlessCommonParams : public HeadlessView<ICommonParamsView> {
 public:
  using HeadlessView::HeadlessView;
  void SetOptionEnabled(int field, bool enabled) override { FEnabled[field] = enabled; }
  bool OptionEnabled(int field) const override;
  void SetOption(int field, bool checked) override { FChecked[field] = checked; }
  bool Option(int field) const override;

 private:
  std::map<int, bool> FEnabled;
  std::map<int, bool> FChecked;
};

class HeadlessHeaderFooter : public HeadlessView<IHeaderFooterView> {
 public:
  using HeadlessView::HeadlessView;
  void SetLine(ReceiptPart part, int line, std::string_view text) override;
  std::string Line(ReceiptPart part, int line) const override;
  void SetOption(int field, bool checked) override { FChecked[field] = checked; }
  bool Option(int field) const override;

 private:
  std::array<std::array<std::string, kHeaderFooterLines>, 2> FLines;
  std::map<int, bool> FChecked;
};

class HeadlessOperators : public HeadlessView<IOperatorsView> {
 public:
  using HeadlessView::HeadlessView;
  void SetOperator(int number, std::string_view name, std::string_view password) override;
  std::string OperatorName(int number) const override;
  std::string OperatorPassword(int number) const override;

 private:
  std::array<std::array<std::string, 2>, kOperatorCount> FCells;
};

class HeadlessTaxes : public HeadlessView<ITaxesView> {
 public:
  using HeadlessView::HeadlessView;
  void SetSection(int number, std::string_view name, std::string_view rate) override;
  std::string SectionName(int number) const override;
  std::string SectionRate(int number) const override;
  void SetTaxType(int index) override { FTaxType = index; }
  int TaxType() const override { return FTaxType; }

 private:
  std::array<std::array<std::string, 2>, kSectionCount> FCells;
  int FTaxType = -1;
};

class HeadlessReports : public HeadlessView<IReportsView> {
 public:
  using HeadlessView::HeadlessView;
  void SetDates(OleDate begin, OleDate end) override {
    FBegin = begin;
    FEnd = end;
  }
  OleDate BeginDate() const override { return FBegin; }
  OleDate EndDate() const override { return FEnd; }
  bool DatesExtended() const override { return datesExtended; }
  void SetShifts(std::string_view begin, std::string_view end) override {
    FBeginShift = begin;
    FEndShift = end;
  }
  std::string BeginShift() const override { return FBeginShift; }
  std::string EndShift() const override { return FEndShift; }
  bool ShiftsExtended() const override { return shiftsExtended; }

  bool datesExtended = false;
  bool shiftsExtended = false;

 private:
  OleDate FBegin{};
  OleDate FEnd{};
  std::string FBeginShift;
  std::string FEndShift;
};

class HeadlessSettingsPage : public HeadlessView<ISettingsPageView> {
 public:
  using ShowWindowFunction = std::function<void(SettingsWindow)>;
  HeadlessSettingsPage(HeadlessEvents& events, ShowWindowFunction showWindow)
      : HeadlessView(events), FShowWindow(std::move(showWindow)) {}
  int SelectedPort() const override { return FVirtual ? -1 : FPort; }
  void SelectPort(int port) override {
    FPort = port;
    FVirtual = false;
  }
  bool VirtualSelected() const override { return FVirtual; }
  void SelectVirtual() override { FVirtual = true; }
  int BaudRateIndex() const override { return FBaudIndex; }
  void SetBaudRateIndex(int index) override { FBaudIndex = index; }
  std::string PasswordText() const override { return FPassword; }
  void SetPasswordText(std::string_view text) override { FPassword = text; }
  void ShowWindow(SettingsWindow window) override;

 private:
  ShowWindowFunction FShowWindow;
  int FPort = 0;
  bool FVirtual = false;
  int FBaudIndex = -1;
  std::string FPassword;
};

// A table window as a user meets it: shown, read when the timer fires, `edit` run on the
// filled view, then closed with "ОК" (`save`) or otherwise. When the reading fails the window
// is closed at once, unedited and unsaved. True when everything went through; false when the
// reading or the saving failed (the texts are in `events`).
bool RunTableWindow(TableWindowPresenter& presenter, HeadlessEvents& events,
                    const std::function<void()>& edit, bool save);

}  // namespace feliks::fiscal::settings
