// Shift, cash and reports: each a short fixed sequence framed by a mode of the register.

#include "core/result_codes.h"
#include "device/register_state.h"
#include "fiscal/driver.h"
#include "fiscal/register_session.h"

namespace feliks::fiscal {
namespace {

constexpr std::uint8_t kRegistrationMode = 1;
constexpr std::uint8_t kXReportMode = 2;
constexpr std::uint8_t kZReportMode = 3;
constexpr std::uint8_t kPeriodReportMode = 6;

enum class ExtCall { XReport2, XReport3, DayJournal, ByDates, ByDays };

struct ExtReportRow {
  std::int32_t reportType;
  std::uint8_t mode;
  ExtCall call;
};

const ExtReportRow* FindExtReport(std::int32_t reportType) {
  static const ExtReportRow kRows[] = {
      {3, kXReportMode, ExtCall::XReport2},        {4, kXReportMode, ExtCall::XReport3},
      {9, kPeriodReportMode, ExtCall::DayJournal}, {12, kPeriodReportMode, ExtCall::ByDates},
      {13, kPeriodReportMode, ExtCall::ByDays},
  };
  for (const ExtReportRow& row : kRows) {
    if (row.reportType == reportType) return &row;
  }
  return nullptr;
}

// "Команда не реализуется в данном режиме ККМ", the register's answer to opening a shift that
// is open.
constexpr int kRefusedInThisMode = rc::kRegisterErrorBase + 0x66;

}  // namespace

int TDriver::OpenDay(const std::string&, const std::string&, DocumentResult& doc,
                     std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  if (int code = SettleBeforeDocument(); code != rc::kOk) return code;
  if (int code = FDevice->CancelReceipt(); code != rc::kOk) return code;
  RegisterSession session(*FDevice);
  int code = session.EnterMode(kRegistrationMode);
  if (code != rc::kOk) return code;
  code = FDevice->OpenDay();
  if (code == kRefusedInThisMode) {
    // The register gives the same refusal for any mode fault; an open shift is the usual one.
    device::TECRState state;
    if (FDevice->GetECRState(state) == rc::kOk && device::ShiftOpen(state)) {
      SetResultDetail("the shift is already open (shift " + std::to_string(state.DayNumber + 1) +
                      "): sell in it, or close it with a Z report before opening another");
    }
  }
  if (code == rc::kOk) code = ReadFiscalParams(doc);
  return code;
}

int TDriver::PrintXReport(DocumentResult& doc, std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  FDevice->CancelReceipt();
  RegisterSession session(*FDevice);
  int code = session.EnterMode(kXReportMode);
  if (code != rc::kOk) return code;
  code = FDevice->XReport(1);
  if (code == rc::kOk) code = ReadFiscalParams(doc);
  return code;
}

int TDriver::PrintZReport(DocumentResult& doc, std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  if (int code = SettleBeforeDocument(); code != rc::kOk) return code;
  FDevice->CancelReceipt();
  RegisterSession session(*FDevice);
  int code = session.EnterMode(kZReportMode);
  if (code != rc::kOk) return code;
  code = FDevice->ZReport();
  if (code == rc::kOk) code = ReadFiscalParams(doc);
  return code;
}

int TDriver::PrintExtReport(const ExtReportRequest& request, DocumentResult& doc,
                            std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  const ExtReportRow* row = FindExtReport(request.ReportType);
  if (row == nullptr) return rc::kCommandNotSupported;
  // Checked before the mode is entered: a date or a shift number the register cannot take
  // sends nothing.
  const auto shiftNumber = [](std::int32_t n) { return n >= 0 && n <= device::kMaxShiftNumber; };
  const bool fits = (row->call != ExtCall::ByDates || (device::IsRegisterDate(request.BeginDate) &&
                                                       device::IsRegisterDate(request.EndDate))) &&
                    (row->call != ExtCall::DayJournal || shiftNumber(request.BeginDay)) &&
                    (row->call != ExtCall::ByDays ||
                     (shiftNumber(request.BeginDay) && shiftNumber(request.EndDay)));
  if (!fits) {
    SetResultDetail(row->call == ExtCall::ByDates
                        ? "InData elements 1 and 2 (BeginDate, EndDate): the dates must lie in "
                          "the register's years 2000 to 2099"
                        : "InData elements 3 and 4 (BeginDay, EndDay): shift numbers must lie "
                          "between 0 and " +
                              std::to_string(device::kMaxShiftNumber));
    return rc::kBadParameters;
  }
  RegisterSession session(*FDevice);
  int code = session.EnterMode(row->mode);
  if (code != rc::kOk) return code;
  switch (row->call) {
    case ExtCall::XReport2:
      code = FDevice->XReport(2);
      break;
    case ExtCall::XReport3:
      code = FDevice->XReport(3);
      break;
    case ExtCall::DayJournal:
      code = FDevice->PrintDayJournal(request.BeginDay);
      break;
    case ExtCall::ByDates:
      code = FDevice->PrintRepByDates(request.BeginDate, request.EndDate, false);
      break;
    case ExtCall::ByDays:
      code = FDevice->PrintRepByDays(request.BeginDay, request.EndDay, false);
      break;
  }
  // The counters are read once the register is out of the mode; the report is printed
  // whatever that read answers.
  session.Finish();
  if (code == rc::kOk) ReadFiscalParams(doc);
  return code;
}

int TDriver::Encash(std::int32_t encashmentType, Currency sum, DocumentResult& doc,
                    std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  if (!device::AmountFitsWire(sum)) {
    SetResultDetail("InData element 1 (Sum): beyond the register's largest amount");
    return rc::kBadParameters;
  }
  // Type 0 takes cash out; any other type puts it in.
  const Currency amount = encashmentType != 0 ? sum : Currency{-sum.scaled};
  bool moved = false;
  if (int code = SettleUnresolvedCash(amount, moved); code != rc::kOk) return code;
  RegisterSession session(*FDevice);
  if (moved) {
    // The host retries an operation the register did carry out: nothing is moved again.
    session.LeaveModeAtEnd();
    session.Finish();
    ReadFiscalParams(doc);
    return rc::kOk;
  }
  int code = session.EnterMode(kRegistrationMode);
  if (code != rc::kOk) return code;
  // The drawer before the operation tells, if its answer is lost, whether the cash has moved.
  Currency drawerBefore;
  if (amount.scaled != 0) {
    if (code = FDevice->GetCash(drawerBefore); code != rc::kOk) return code;
  }
  code = FDevice->Encash(amount);
  if (device::IsLinkFailure(code) && amount.scaled != 0) {
    const Currency drawerAfter{drawerBefore.scaled + amount.scaled};
    bool unknown = false;
    code = ResolveLostCash(code, drawerAfter, unknown);
    if (unknown) {
      UnsettledRecord record;
      record.kind = UnsettledRecord::Kind::kCash;
      record.drawerAfter = drawerAfter;
      record.amount = amount;
      KeepUnsettled(std::move(record));
    }
  }
  // As after an extended report: out of the mode first; the cash has moved whatever the read
  // answers.
  session.Finish();
  if (code == rc::kOk) ReadFiscalParams(doc);
  return code;
}

int TDriver::ResolveLostCash(int code, Currency drawerAfter, bool& unknown) {
  unknown = false;
  for (int attempt = 0; attempt < kOutcomeReadAttempts; ++attempt) {
    Currency drawer;
    if (FDevice->GetCash(drawer) != rc::kOk) continue;
    // Only this operation changes the drawer while the mode is held.
    return drawer == drawerAfter ? rc::kOk : code;
  }
  unknown = true;
  return code;
}

int TDriver::SettleUnresolvedCash(Currency amount, bool& moved) {
  moved = false;
  const std::optional<UnsettledRecord> pending = Unsettled();
  if (!pending) return rc::kOk;
  Currency drawer;
  if (int code = FDevice->GetCash(drawer); code != rc::kOk) return code;
  if (!ForgetUnsettled()) return RecordStuck();
  // A receipt left unsettled is not retried by a cash operation: this document settles it.
  moved = pending->kind == UnsettledRecord::Kind::kCash && amount == pending->amount &&
          drawer == pending->drawerAfter;
  return rc::kOk;
}

int TDriver::OpenDrawer(std::string& resultDescription) {
  resultDescription.clear();
  return FDevice->OpenDrawer();
}

}  // namespace feliks::fiscal
