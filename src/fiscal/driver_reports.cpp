// Shift, cash and reports: each a short fixed sequence framed by a mode of the register.

#include "core/result_codes.h"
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
  if (!fits) return rc::kBadParameters;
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
  if (!device::AmountFitsWire(sum)) return rc::kBadParameters;
  RegisterSession session(*FDevice);
  int code = session.EnterMode(kRegistrationMode);
  if (code != rc::kOk) return code;
  // Type 0 takes cash out; any other type puts it in.
  code = FDevice->Encash(encashmentType != 0 ? sum : Currency{-sum.scaled});
  // As after an extended report: out of the mode first; the cash has moved whatever the read
  // answers.
  session.Finish();
  if (code == rc::kOk) ReadFiscalParams(doc);
  return code;
}

int TDriver::OpenDrawer(std::string& resultDescription) {
  resultDescription.clear();
  return FDevice->OpenDrawer();
}

}  // namespace feliks::fiscal
