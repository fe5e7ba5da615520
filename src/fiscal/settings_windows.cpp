#include "fiscal/settings_windows.h"

#include <charconv>

#include "core/result_codes.h"
#include "core/text.h"
#include "fiscal/driver.h"

namespace feliks::fiscal::settings {
namespace {

constexpr int kTimerMs = 1;
constexpr std::uint8_t kXReportMode = 2;
constexpr std::uint8_t kZReportMode = 3;
constexpr std::uint8_t kPeriodReportMode = 6;
constexpr int kFooterFirstRow = 11;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string TrimTrailingSpaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// A shift number typed in an edit; what does not read as a number counts as 0.
std::int32_t ShiftNumber(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

char FilterPasswordKey(char key) {
  return IsDigit(key) || key == kBackspace || key == kEnter ? key : '\0';
}

char FilterRateKey(char key, std::string_view cell, char separator) {
  if (IsDigit(key) || key == kBackspace || key == kEnter) return key;
  if (key == ',' || key == '.') {
    return cell.find(separator) == std::string_view::npos ? separator : '\0';
  }
  return '\0';
}

char FilterDigitKey(char key) {
  return IsDigit(key) || key == kBackspace ? key : '\0';
}

std::string CutOperatorName(std::string_view text) {
  return text::Left(text, kOperatorNameMax);
}

std::string CutOperatorPassword(std::string_view text) {
  return text::Left(text, kOperatorPasswordMax);
}

// ---- The shared pattern -------------------------------------------------------------------------

TableWindowPresenter::TableWindowPresenter(TDriver& deviceManager, ITableWindowView& view)
    : FDeviceManager(deviceManager), FView(view) {}

void TableWindowPresenter::Shown() {
  FView.StartTimer(kTimerMs);
}

void TableWindowPresenter::TimerTick() {
  FView.StopTimer();
  Read();
}

bool TableWindowPresenter::CloseQuery(bool withOk) {
  return !withOk || Save() == rc::kOk;
}

int TableWindowPresenter::Read() {
  const int code = Run(&TableWindowPresenter::ReadItems);
  FReadComplete = code == rc::kOk;
  return code;
}

int TableWindowPresenter::Save() {
  if (!FReadComplete) {
    FView.ShowError(kIncompleteReadText);
    return rc::kWrongSequence;
  }
  return Run(&TableWindowPresenter::SaveItems);
}

int TableWindowPresenter::Run(int (TableWindowPresenter::*items)(Progress&)) {
  FView.SetBusy(true);
  FView.ShowProgress(0);
  BeginWork();
  Progress progress(FView, ProgressStep());
  const int code = (this->*items)(progress);
  EndWork();
  FView.HideProgress();
  FView.SetBusy(false);
  if (code != rc::kOk) FView.ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

void TableWindowPresenter::Progress::Advance() {
  FPosition += FStep;
  FView.ShowProgress(FPosition);
  FView.ProcessMessages();
}

// ---- Main options -------------------------------------------------------------------------------

TfrmCommonParams::TfrmCommonParams(TDriver& deviceManager, ICommonParamsView& view)
    : TableWindowPresenter(deviceManager, view), FView(view) {
  const bool has80KOptions = deviceManager.Model() == device::devFeliks80K;
  for (int f : kCommonParamsFields) {
    FView.SetOptionEnabled(f,
                           f == field::kAutoCut || f == field::kLineByLine ? has80KOptions : true);
  }
}

int TfrmCommonParams::ReadItems(Progress& progress) {
  for (int f : kCommonParamsFields) {
    if (!FView.OptionEnabled(f)) continue;
    bool value = false;
    if (int code = FDeviceManager.GetCommonValueBool(static_cast<std::uint8_t>(f), value))
      return code;
    FView.SetOption(f, f == field::kLineByLine ? !value : value);
    progress.Advance();
  }
  return rc::kOk;
}

int TfrmCommonParams::SaveItems(Progress& progress) {
  for (int f : kCommonParamsFields) {
    if (!FView.OptionEnabled(f)) continue;
    const bool checked = FView.Option(f);
    if (int code = FDeviceManager.SetCommonValueBool(static_cast<std::uint8_t>(f),
                                                     f == field::kLineByLine ? !checked : checked))
      return code;
    progress.Advance();
  }
  return rc::kOk;
}

// ---- Header and footer --------------------------------------------------------------------------

TfmHeaderFooter::TfmHeaderFooter(TDriver& deviceManager, IHeaderFooterView& view)
    : TableWindowPresenter(deviceManager, view), FView(view) {}

int TfmHeaderFooter::ReadItems(Progress& progress) {
  for (ReceiptPart part : {ReceiptPart::kHeader, ReceiptPart::kFooter})
    for (int line = 1; line <= kHeaderFooterLines; ++line) FView.SetLine(part, line, "");
  for (ReceiptPart part : {ReceiptPart::kHeader, ReceiptPart::kFooter}) {
    const int firstRow = part == ReceiptPart::kHeader ? 1 : kFooterFirstRow;
    for (int line = 1; line <= kHeaderFooterLines; ++line) {
      std::string text;
      const int code =
          FDeviceManager.GetHeaderFooter(static_cast<std::uint8_t>(firstRow + line - 1), text);
      if (code == kNoSuchRow) break;  // the register has fewer lines
      if (code != rc::kOk) return code;
      FView.SetLine(part, line, TrimTrailingSpaces(text));
      progress.Advance();
    }
  }
  for (int f : kHeaderFooterFields) {
    bool value = false;
    if (int code = FDeviceManager.GetCommonValueBool(static_cast<std::uint8_t>(f), value))
      return code;
    FView.SetOption(f, value);
    progress.Advance();
  }
  return rc::kOk;
}

int TfmHeaderFooter::SaveItems(Progress& progress) {
  for (ReceiptPart part : {ReceiptPart::kHeader, ReceiptPart::kFooter}) {
    const int firstRow = part == ReceiptPart::kHeader ? 1 : kFooterFirstRow;
    for (int line = 1; line <= kHeaderFooterLines; ++line) {
      const int code = FDeviceManager.SetHeaderFooter(
          static_cast<std::uint8_t>(firstRow + line - 1), FView.Line(part, line));
      if (code == kNoSuchRow) break;
      if (code != rc::kOk) return code;
      progress.Advance();
    }
  }
  for (int f : kHeaderFooterFields) {
    if (int code = FDeviceManager.SetCommonValueBool(static_cast<std::uint8_t>(f), FView.Option(f)))
      return code;
    progress.Advance();
  }
  return rc::kOk;
}

// ---- Operators ----------------------------------------------------------------------------------

TfrmOperators::TfrmOperators(TDriver& deviceManager, IOperatorsView& view)
    : TableWindowPresenter(deviceManager, view), FView(view) {}

void TfrmOperators::BeginWork() {
  FView.SetRowSelect(true);
}

void TfrmOperators::EndWork() {
  FView.SelectRow(1);
  FView.SetRowSelect(false);
}

int TfrmOperators::ReadItems(Progress& progress) {
  for (int n = 1; n <= kOperatorCount; ++n) {
    FView.SelectRow(n);
    std::string name, password;
    if (int code = FDeviceManager.GetOperator(static_cast<std::uint8_t>(n), name, password))
      return code;
    FView.SetOperator(n, name, password);
    progress.Advance();
  }
  return rc::kOk;
}

int TfrmOperators::SaveItems(Progress& progress) {
  for (int n = 1; n <= kOperatorCount; ++n) {
    FView.SelectRow(n);
    if (int code = FDeviceManager.SetOperator(static_cast<std::uint8_t>(n), FView.OperatorName(n),
                                              FView.OperatorPassword(n)))
      return code;
    progress.Advance();
  }
  return rc::kOk;
}

// ---- Departments and taxes ----------------------------------------------------------------------

TfrmTaxesParams::TfrmTaxesParams(TDriver& deviceManager, ITaxesView& view)
    : TableWindowPresenter(deviceManager, view), FView(view) {}

void TfrmTaxesParams::BeginWork() {
  FView.SetRowSelect(true);
}

void TfrmTaxesParams::EndWork() {
  FView.SelectRow(1);
  FView.SetRowSelect(false);
}

int TfrmTaxesParams::ReadItems(Progress& progress) {
  for (int n = 1; n <= kSectionCount; ++n) {
    FView.SelectRow(n);
    std::string name, rate;
    if (int code = FDeviceManager.GetSection(static_cast<std::uint8_t>(n), name, rate)) return code;
    FView.SetSection(n, name, rate);
    progress.Advance();
  }
  std::uint8_t taxType = 0;
  if (int code = FDeviceManager.GetCommonValueByte(field::kTaxType, taxType)) return code;
  FView.SetTaxType(taxType < kTaxTypeItems.size() ? taxType : -1);
  progress.Advance();
  return rc::kOk;
}

int TfrmTaxesParams::SaveItems(Progress& progress) {
  for (int n = 1; n <= kSectionCount; ++n) {
    FView.SelectRow(n);
    if (int code = FDeviceManager.SetSection(static_cast<std::uint8_t>(n), FView.SectionName(n),
                                             FView.SectionRate(n)))
      return code;
    progress.Advance();
  }
  // A tax type the list does not know (none selected) stays on the register as it is.
  const int taxType = FView.TaxType();
  if (taxType < 0 || taxType >= static_cast<int>(kTaxTypeItems.size())) return rc::kOk;
  if (int code =
          FDeviceManager.SetCommonValueByte(field::kTaxType, static_cast<std::uint8_t>(taxType)))
    return code;
  progress.Advance();
  // "Запрещено" leaves the driver's own switch as it was.
  if (taxType > 0) FDeviceManager.SetSettingValue("UseTaxes", Variant(true));
  return rc::kOk;
}

// ---- Reports ------------------------------------------------------------------------------------

TfmReports::TfmReports(TDriver& deviceManager, IReportsView& view, OleDate today)
    : FDeviceManager(deviceManager), FView(view) {
  FView.SetDates(today, today);
  FView.SetShifts("0", "9999");
}

template <class Call>
int TfmReports::InMode(std::uint8_t mode, Call call) {
  FView.SetBusy(true);
  const int entered = FDeviceManager.EnterMode(mode);
  int code = entered;
  if (entered == rc::kOk) code = call();
  // A mode the register refused was never entered; after a lost answer it may have been.
  if (entered < rc::kRegisterErrorBase) FDeviceManager.ExitMode();
  FView.SetBusy(false);
  if (code != rc::kOk) FView.ShowError(FDeviceManager.GetDriverResultDescription(code));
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
    return FDeviceManager.PrintExtReportDate(FView.BeginDate(), FView.EndDate(),
                                             FView.DatesExtended());
  });
}

int TfmReports::ReportByShiftsClick() {
  return InMode(kPeriodReportMode, [this] {
    return FDeviceManager.PrintExtReportNumber(
        ShiftNumber(FView.BeginShift()), ShiftNumber(FView.EndShift()), FView.ShiftsExtended());
  });
}

}  // namespace feliks::fiscal::settings
