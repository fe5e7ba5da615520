// Status, counters, clock, free text and the alcohol-sale sub-report.
#include "core/result_codes.h"
#include "core/text.h"
#include "device/register_state.h"
#include "fiscal/driver.h"
#include "fiscal/layout.h"

namespace feliks::fiscal {
namespace {

// Register number of the clock, which GetDateTime reads with both parameters zero.
constexpr std::uint8_t kClockRegister = 17;
// Number of lines fed after PrintText's text and at the end of the alcohol-sale sub-report.
constexpr std::uint8_t kFeedAfterText = 5;

// Feeds the paper out and cuts when the sub-report ends, however it ends.
class FeedAndCutAtEnd {
 public:
  explicit FeedAndCutAtEnd(TDriver& driver) : driver_(driver) {}
  FeedAndCutAtEnd(const FeedAndCutAtEnd&) = delete;
  FeedAndCutAtEnd& operator=(const FeedAndCutAtEnd&) = delete;
  // Runs when the guard leaves scope, so it comes after the last print of PrintEGAISSubReport on
  // every return past the guard's construction; the results of the feed and the cut are not looked
  // at.
  ~FeedAndCutAtEnd() {
    driver_.FeedLines(kFeedAfterText);
    driver_.Device().Cut();
  }

 private:
  // Held by reference, so the guard must not outlive the driver that built it.
  TDriver& driver_;
};

}  // namespace

int TDriver::GetFPStateInfo(FPStateInfo& state, std::string& resultDescription) {
  // Cleared before any read, so a failed status read returns an empty serial number rather than
  // one left from an earlier call.
  state.SerialNumber.clear();
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  device::TECRState ecr;
  if (int code = FDevice->GetECRState(ecr); code != rc::kOk) return code;
  // The drawer and shift flags are inverted for the host: a set drawer flag gives 0, an open shift
  // gives 0 and a closed one 1, while the cover flag maps straight.
  state.DrawerState = device::DrawerFlag(ecr) ? 0 : 1;
  state.CoverOpen = device::CoverOpen(ecr) ? 1 : 0;
  state.DayState = device::ShiftOpen(ecr) ? 0 : 1;
  std::uint8_t stateCode = 0;
  std::uint8_t flags = 0;
  if (int code = FDevice->GetECRStateCode(stateCode, flags); code != rc::kOk) return code;
  // RecState is 2 when the no-paper bit is set in the flags and 0 otherwise.
  state.RecState = device::IsBitSet(flags, device::kFlagNoPaper) ? 2 : 0;
  state.SerialNumber = FECRSerialNum;
  return rc::kOk;
}

int TDriver::GetCountersInfo(Variant& countersTable, Variant& paymentTable,
                             std::string& resultDescription) {
  // Both outputs are reset first, so a failed register read leaves the host with empty variants.
  countersTable = Variant();
  paymentTable = Variant();
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  // Each entry names a register, its two parameters and the size passed with the read.
  struct Read {
    std::uint8_t reg, par1, par2, size;
  };
  // A, B, C, D, E, F as amounts; G, H as integers.
  static const Read kAmounts[] = {{1, 1, 0, 6},  {1, 2, 0, 6}, {13, 0, 0, 7},
                                  {10, 0, 0, 7}, {4, 0, 0, 6}, {5, 0, 0, 6}};
  static const Read kIntegers[] = {{8, 0, 0, 2}, {9, 0, 0, 2}};
  Currency amounts[6];
  int integers[2] = {0, 0};
  // The reads stop at the first failure and return its code before any table is built.
  for (std::size_t i = 0; i < 6; ++i) {
    const Read& r = kAmounts[i];
    if (int code = FDevice->GetRegAsCurr(r.reg, r.par1, r.par2, amounts[i], r.size);
        code != rc::kOk) {
      return code;
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const Read& r = kIntegers[i];
    if (int code = FDevice->GetRegAsInt(r.reg, r.par1, r.par2, integers[i], r.size);
        code != rc::kOk) {
      return code;
    }
  }
  const auto [a, b, c, d, e, f] = amounts;
  // Twenty elements from index 0; elements 3, 4 and 7 to 14 stay default-constructed variants.
  VariantArray table({ArrayBound{0, 20}});
  // Element 0 is A minus B and element 1 is A plus B: with A = 1000.00 and B = 200.00 they hold
  // 800.00 and 1200.00.
  table.At(0) = Variant(Currency{a.scaled - b.scaled});
  table.At(1) = Variant(Currency{a.scaled + b.scaled});
  table.At(2) = Variant(c);
  table.At(5) = Variant(a);
  table.At(6) = Variant(b);
  // The integers go in reverse order, H at 15 and G at 16; likewise F, E and D fill 17, 18 and 19.
  table.At(15) = Variant(static_cast<std::int32_t>(integers[1]));
  table.At(16) = Variant(static_cast<std::int32_t>(integers[0]));
  table.At(17) = Variant(f);
  table.At(18) = Variant(e);
  table.At(19) = Variant(d);
  countersTable = Variant(std::move(table));
  return rc::kOk;
}

int TDriver::GetLastDocInfo(DocumentResult& doc, std::int32_t&, Currency&,
                            std::string& resultDescription) {
  resultDescription.clear();
  // Reads into a copy and copies back only the shift, receipt and document numbers, so the other
  // fields of doc keep the host's values; those three are copied even when the read fails.
  DocumentResult read = doc;
  const int code = ReadFiscalParams(read);
  doc.DayNum = read.DayNum;
  doc.RecNum = read.RecNum;
  doc.DocumentNum = read.DocumentNum;
  return code;
}

int TDriver::GetDateTime(OleDate& fpDate, std::string& resultDescription) {
  resultDescription.clear();
  return FDevice->GetRegAsDateTime(kClockRegister, 0, 0, fpDate);
}

int TDriver::SetDateTime(OleDate fpDate, std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  // The command object refuses it too; here the refusal says why.
  if (!device::IsRegisterDate(fpDate)) {
    SetResultDetail(
        "InData element 0 (FPDate): the date must lie in the register's years 2000 "
        "to 2099");
    return rc::kBadParameters;
  }
  return FDevice->SetDateTime(fpDate);
}

int TDriver::PrintText(const std::string& text, bool noCut, std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  int code = rc::kOk;
  // The host's text is printed whole: a line longer than the register takes is wrapped.
  for (const std::string& line : SplitLines(text)) {
    const std::size_t length = text::Length(line);
    // The at == 0 term makes an empty line still print once, as an empty string; with a limit of
    // 40, a line of 100 characters prints the pieces starting at 0, 40 and 80.
    for (std::size_t at = 0; code == rc::kOk && (at == 0 || at < length);
         at += device::kMaxPrintLine) {
      code = FDevice->PrintString(text::Mid(line, at, device::kMaxPrintLine));
    }
    if (code != rc::kOk) break;
  }
  // The feed follows only a fully printed text, but the cut is made whenever noCut is false, a
  // failure included.
  if (code == rc::kOk) FeedLines(kFeedAfterText);
  if (!noCut) FDevice->Cut();
  return code;
}

int TDriver::PrintEGAISLines(const EGAISSubReport& report, const std::string& serial,
                             const DocumentResult& current, std::int32_t recNum) {
  // Shift and receipt numbers are zero-padded to four digits.
  const std::string day = FormatZeroPadded(current.DayNum, 4);
  const std::string receipt = FormatZeroPadded(recNum, 4);
  const std::string date = FormatShortDateTime(current.RecDate, GetLocale());
  struct Pair {
    std::string left, right;
  };
  std::vector<Pair> lines;
  // On this model each printed line carries two labelled fields, one left and one right; on the
  // other models each label gets its own line, with its value justified to the line width.
  if (Model() == device::devFeliks80K) {
    lines = {{"ИНН:" + report.INN, "КПП:" + report.KPP},
             {"КАССА:" + serial, "СМЕНА:" + day},
             {"ЧЕК:" + receipt, "ДАТА:" + date}};
  } else {
    lines = {{"ИНН:", report.INN}, {"КПП:", report.KPP}, {"КАССА:", serial},
             {"СМЕНА:", day},      {"ЧЕК:", receipt},    {"ДАТА:", date}};
  }
  // Stops at the first line that fails to print and returns its code.
  for (const Pair& line : lines) {
    if (int code = FDevice->PrintString(JustifyText(line.left, line.right, FLineLen, ' '));
        code != rc::kOk) {
      return code;
    }
  }
  return rc::kOk;
}

int TDriver::PrintEGAISSubReport(const EGAISSubReport& report, DocumentResult& doc,
                                 std::string& resultDescription) {
  resultDescription.clear();
  const device::TFeliksRMK::Operation operation(*FDevice);
  // QR data the register's block numbers cannot reach is refused before anything is printed.
  if (!device::QrDataFitsWire(report.QRCodeData)) {
    SetResultDetail("InData element 3 (QRCodeData): longer than the register's QR code holds");
    return rc::kBadParameters;
  }
  // Any open receipt is cancelled, and the result of that is not looked at.
  FDevice->CancelReceipt();
  FeedAndCutAtEnd feedAndCut(*this);
  std::string serial;
  int code = FDevice->GetECRSerialNum(serial);
  if (code == rc::kOk) {
    DocumentResult current = doc;
    // The result of this read is ignored: only the shift number and date it leaves are taken into
    // doc, while the receipt number stays the one the host passed in.
    ReadFiscalParams(current);
    doc.DayNum = current.DayNum;
    doc.RecDate = current.RecDate;
    code = PrintEGAISLines(report, serial, doc, doc.RecNum);
  }
  if (code == rc::kOk) code = FDevice->PrintBarcode(device::btQR, report.QRCodeData);
  if (code == rc::kOk) code = FDevice->PrintString(" ");
  if (code == rc::kOk) {
    // The footprint follows a blank line after the QR code and is printed in pieces no wider than
    // the line.
    for (const std::string& piece : CutIntoPieces(report.Footprint, FLineLen)) {
      if (code = FDevice->PrintString(piece); code != rc::kOk) break;
    }
  }
  if (code == rc::kOk) {
    // The counters read after printing decide the result: a failed read is returned even though
    // the sub-report is already on paper, and the guard then feeds and cuts.
    DocumentResult after = doc;
    code = ReadFiscalParams(after);
    doc.DayNum = after.DayNum;
    doc.DocumentNum = after.DocumentNum;
    doc.RecDate = after.RecDate;
  }
  return code;
}

}  // namespace feliks::fiscal
