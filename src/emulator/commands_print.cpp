// Free text, header and footer, barcodes, cutter, drawer, and the reports with the state
// sequences the host polls for.
#include <cstdio>

#include "civil_time.h"
#include "core/text.h"
#include "register_errors.h"
#include "register_model.h"

namespace feliks::emu {
namespace {

// Longest free-text line PrintLine accepts, counted in the code page 866 bytes as sent, before
// conversion to UTF-8.
constexpr std::size_t kMaxPrintLine = 42;
// Each QR barcode command is one tag byte plus 32 data bytes; the tag's high nibble is the block
// number and its low nibble must equal kQrBlockTag.
constexpr std::size_t kQrBlockBytes = 32;
constexpr std::uint8_t kQrBlockTag = 0x05;  // low nibble of every QR block byte
// Barcode tag bytes for the two EAN types; any other tag is handled as a QR block.
constexpr std::uint8_t kEan13 = 0x00;
constexpr std::uint8_t kEan8 = 0x01;
// StateCode reports the submode in the high nibble of the state byte, so mode 2 with this submode
// reads 0x22.
constexpr std::uint8_t kSubmodeReportPrinting = 2;

// Always two digits: v % 100 keeps the last two, so 2024 gives "24" and 7 gives "07".
std::string Two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

// Produces dd.mm.yy, e.g. 5 March 2024 gives "05.03.24".
std::string DateText(const CivilTime& c) {
  return Two(c.day) + "." + Two(c.month) + "." + Two(c.year % 100);
}

// For the EAN-8 digits "1234567" the reversed digits 7,6,5,4,3,2,1 weigh 21+6+15+4+9+2+3 = 60, so
// the check digit is (10 - 0) % 10 = '0'; the outer % 10 turns a sum that is a multiple of ten
// into 0 rather than 10.
char EanCheckDigit(std::string_view digits) {
  // Weights 3 and 1 from the right of the digits that precede the check digit.
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[digits.size() - 1 - i] - '0';
    sum += (i % 2 == 0) ? 3 * d : d;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Reads day, month and two-digit year from three BCD bytes (the span must hold at least three),
// with the year counted from 2000; bytes 0x31 0x02 0x24 decode cleanly but 31.02.2024 fails
// FromCivil, so the result is nothing.
std::optional<CivilTime> BcdDate(std::span<const std::uint8_t> dmy) {
  const auto d = DecodeBcd(dmy.subspan(0, 1));
  const auto m = DecodeBcd(dmy.subspan(1, 1));
  const auto y = DecodeBcd(dmy.subspan(2, 1));
  if (!d || !m || !y) return std::nullopt;
  CivilTime c{2000 + static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d)};
  if (!FromCivil(c)) return std::nullopt;
  return c;
}

}  // namespace

// The emulated clock as "dd.mm.yy hh:mm", the date and time line of every document head.
std::string RegisterModel::DateTimeText() const {
  const CivilTime now = ToCivil(Now());
  return DateText(now) + " " + Two(now.hour) + ":" + Two(now.minute);
}

// The header is the first half of the header and footer rows, the footer the second half; empty
// rows are skipped so they take no paper.
void RegisterModel::PrintHeaderRows() {
  for (int row = 1; row <= kHeaderFooterRows / 2; ++row) {
    const std::string line = HeaderFooterLine(row);
    if (!line.empty()) FTape.PrintCentered(line);
  }
}

void RegisterModel::PrintFooterRows() {
  for (int row = kHeaderFooterRows / 2 + 1; row <= kHeaderFooterRows; ++row) {
    const std::string line = HeaderFooterLine(row);
    if (!line.empty()) FTape.PrintCentered(line);
  }
}

// The head shows documentNumber + 1 because each caller increments documentNumber only after the
// head is printed.
void RegisterModel::PrintDocumentHead(std::string_view title) {
  PrintHeaderRows();
  FTape.PrintPair(Concat({"ЗН ККМ ", FState.serialNumber}),
                  Concat({"ДОК ", std::to_string(FState.documentNumber + 1)}));
  FTape.PrintPair(DateTimeText(), Concat({"КАССИР ", std::to_string(FState.cashier)}));
  FTape.PrintCentered(title);
  if (!FState.documentMark.empty()) FTape.PrintCentered(FState.documentMark);
}

void RegisterModel::PrintTotalsReport(std::string_view title) {
  const ShiftTotals& s = FState.shift;
  PrintDocumentHead(title);
  // While a shift is open the printed number is that shift's, otherwise the last closed one.
  FTape.PrintPair("СМЕНА", std::to_string(FState.lastClosedShift + (FState.shiftOpen ? 1 : 0)));
  FTape.PrintPair("ЧЕКОВ ПРОДАЖИ", std::to_string(s.saleReceipts));
  FTape.PrintPair("ПРОДАЖИ", Total(s.sales));
  FTape.PrintPair("ЧЕКОВ ВОЗВРАТА", std::to_string(s.returnReceipts));
  FTape.PrintPair("ВОЗВРАТЫ", Total(s.returns));
  FTape.PrintPair("ВНЕСЕНИЯ", Total(s.cashIn));
  FTape.PrintPair("ВЫПЛАТЫ", Total(s.cashOut));
  FTape.PrintPair("НАЛИЧНОСТЬ", Total(FState.cashInDrawer));
  FTape.PrintPair("НЕОБНУЛ. СУММА", Total(FState.grandTotal));
}

Bytes RegisterModel::PrintLine(Data data) {
  // The length is checked before paper, so an overlong line reports a length error even with no
  // paper.
  if (data.size() > kMaxPrintLine) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  FTape.Print(text::Cp866ToUtf8(std::string(data.begin(), data.end())));
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::PrintHeader(Data) {
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintHeaderRows();
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::PrintFooter(Data) {
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintFooterRows();
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::Barcode(Data data) {
  if (data.empty()) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  const std::uint8_t tag = data[0];
  if (tag == kEan13 || tag == kEan8) {
    // The type byte, the digits without the check digit, then '>'.
    const std::size_t digits = tag == kEan13 ? 12 : 7;
    // The type byte, the digits and '>' make 14 bytes for EAN-13 and 9 for EAN-8.
    if (data.size() != digits + 2) return ErrorAnswer(regerr::kWrongLength);
    const std::string body(data.begin() + 1, data.begin() + 1 + digits);
    if (data.back() != '>' || body.find_first_not_of("0123456789") != std::string::npos)
      return ErrorAnswer(regerr::kWrongFormat);
    FTape.PrintCentered(tag == kEan13 ? "[EAN-13]" : "[EAN-8]");
    // The check digit is computed here, never taken from the host.
    FTape.PrintCentered(body + EanCheckDigit(body));
    return ErrorAnswer(regerr::kOk);
  }
  if ((tag & 0x0F) != kQrBlockTag) return ErrorAnswer(regerr::kWrongFormat);
  if (data.size() != kQrBlockBytes + 1) return ErrorAnswer(regerr::kWrongLength);
  // Block numbers run 0 to 15; block 0 prints, any other block adds data.
  const int block = tag >> 4;
  if (block != 0) {
    // Blocks 1, 2, ... in order; anything else restarts the code. A block 1 always begins a
    // new code: a sender cut off in the middle of one starts again from its first block.
    if (block == 1) {
      FQrData.clear();
      FQrNextBlock = 1;
    }
    // A block out of order discards everything collected, so the host must resend from block 1.
    if (block != FQrNextBlock) {
      FQrData.clear();
      FQrNextBlock = 1;
      return ErrorAnswer(regerr::kWrongFormat);
    }
    FQrData.insert(FQrData.end(), data.begin() + 1, data.end());
    ++FQrNextBlock;
    return ErrorAnswer(regerr::kOk);
  }
  // Block 0 prints what came; the data ends at the zero padding of the last block.
  std::string payload(FQrData.begin(), FQrData.end());
  // Cuts at the first zero byte: a 40-byte text sent in two blocks leaves 24 zero bytes of padding
  // in the second, and they are dropped; block 0 with nothing collected prints an empty payload.
  payload.resize(payload.find('\0') == std::string::npos ? payload.size() : payload.find('\0'));
  // Resetting here lets the next code start with any block 1.
  FQrData.clear();
  FQrNextBlock = 1;
  FTape.PrintCentered("[QR-КОД]");
  FTape.Print(payload);
  FTape.PrintCentered("[/QR-КОД]");
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::Cut(Data) {
  if (!Model().hasCutter) return ErrorAnswer(regerr::kModelCannot);
  FTape.Cut();
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::OpenDrawer(Data) {
  FTape.DrawerOpened();
  return ErrorAnswer(regerr::kOk);
}

// Needs one byte, the report type 1 to 3, which indexes kTitles (index 0 is unused); all three
// types print the same shift totals under different titles.
Bytes RegisterModel::XReport(Data data) {
  static const std::string_view kTitles[] = {"", "X-ОТЧЕТ", "ОТЧЕТ ПО КАССИРАМ", "ОТЧЕТ ПО ЧАСАМ"};
  if (data.size() != 1) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(2)) return ErrorAnswer(e);
  if (data[0] < 1 || data[0] > 3) return ErrorAnswer(regerr::kWrongReportType);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintTotalsReport(kTitles[data[0]]);
  ++FState.documentNumber;
  FTape.Print("");
  FState.submode = kSubmodeReportPrinting;  // state 0x22 until it has printed
  // FReportPollsLeft counts the StateCode polls left before the report finishes; with no polls
  // configured the report finishes at once.
  FReportPollsLeft = FReportPolls;
  if (FReportPolls == 0) FinishReportStage();
  return ErrorAnswer(regerr::kOk);
}

// Needs mode 3, no open receipt and an open shift; the shift totals are printed first and only
// then zeroed.
Bytes RegisterModel::ZReport(Data data) {
  if (!data.empty()) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(3)) return ErrorAnswer(e);
  if (std::uint8_t e = RequireNoReceipt()) return ErrorAnswer(e);
  if (!FState.shiftOpen) return ErrorAnswer(regerr::kShiftAlreadyClosed);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintTotalsReport("Z-ОТЧЕТ");
  ++FState.documentNumber;
  FTape.PrintCentered("СМЕНА ЗАКРЫТА");
  FTape.Print("");
  ++FState.lastClosedShift;
  FState.shiftOpen = false;
  FState.shift = ShiftTotals{};
  FState.submode = kSubmodeReportPrinting;  // 0x23, then 0x17, then idle
  FReportPollsLeft = FReportPolls;
  // Keeps calling FinishReportStage until the submode is 0, passing through the fiscal memory
  // stage, so with no polls the register is idle when the answer goes out.
  if (FReportPolls == 0)
    while (FState.submode != 0) FinishReportStage();
  return ErrorAnswer(regerr::kOk);
}

// Seven bytes: report type (0 full, 1 short), then begin and end dates as BCD day, month, year;
// only modes 5 and 6 allow it, and a begin equal to the end is accepted.
Bytes RegisterModel::ReportByDates(Data data) {
  if (data.size() != 7) return ErrorAnswer(regerr::kWrongLength);
  if (FState.mode != 5 && FState.mode != 6) return ErrorAnswer(regerr::kNotInThisMode);
  if (data[0] > 1) return ErrorAnswer(regerr::kWrongReportType);
  const auto begin = BcdDate(data.subspan(1, 3));
  const auto end = BcdDate(data.subspan(4, 3));
  // Both dates passed BcdDate, so FromCivil yields a value for each and the comparison is between
  // real time points.
  if (!begin || !end || FromCivil(*begin) > FromCivil(*end)) return ErrorAnswer(regerr::kWrongDate);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintDocumentHead(data[0] == 0 ? "ПОЛНЫЙ ОТЧЕТ ФП" : "КРАТКИЙ ОТЧЕТ ФП");
  ++FState.documentNumber;
  FTape.PrintPair(Concat({"С ", DateText(*begin)}), Concat({"ПО ", DateText(*end)}));
  FTape.PrintPair("НЕОБНУЛ. СУММА", Total(FState.grandTotal));
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

// Two 2-byte BCD shift numbers that must lie within the closed shifts: with 12 closed, 0x00 0x05
// 0x00 0x12 is taken but a last shift of 13 is refused.
Bytes RegisterModel::ReportByShifts(Data data) {
  if (data.size() != 5) return ErrorAnswer(regerr::kWrongLength);
  if (FState.mode != 5 && FState.mode != 6) return ErrorAnswer(regerr::kNotInThisMode);
  if (data[0] > 1) return ErrorAnswer(regerr::kWrongReportType);
  const auto first = DecodeBcd(data.subspan(1, 2));
  const auto last = DecodeBcd(data.subspan(3, 2));
  if (!first || !last || *first < 1 || *first > *last || *last > FState.lastClosedShift)
    return ErrorAnswer(regerr::kWrongShift);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintDocumentHead(data[0] == 0 ? "ПОЛНЫЙ ОТЧЕТ ФП" : "КРАТКИЙ ОТЧЕТ ФП");
  ++FState.documentNumber;
  FTape.PrintPair(Concat({"СМЕНЫ С ", std::to_string(*first)}),
                  Concat({"ПО ", std::to_string(*last)}));
  FTape.PrintPair("НЕОБНУЛ. СУММА", Total(FState.grandTotal));
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

// One 2-byte BCD shift number; unlike ReportByShifts it may name the shift still open.
Bytes RegisterModel::ShiftJournal(Data data) {
  if (data.size() != 2) return ErrorAnswer(regerr::kWrongLength);
  if (FState.mode != 5 && FState.mode != 6) return ErrorAnswer(regerr::kNotInThisMode);
  const auto shift = DecodeBcd(data);
  const int current = FState.lastClosedShift + (FState.shiftOpen ? 1 : 0);
  if (!shift || *shift < 1 || *shift > current) return ErrorAnswer(regerr::kWrongShift);
  if (std::uint8_t e = RequirePaper()) return ErrorAnswer(e);
  PrintDocumentHead("КОНТРОЛЬНАЯ ЛЕНТА");
  ++FState.documentNumber;
  FTape.PrintPair("СМЕНА", std::to_string(*shift));
  FTape.Print("");
  return ErrorAnswer(regerr::kOk);
}

}  // namespace feliks::emu
