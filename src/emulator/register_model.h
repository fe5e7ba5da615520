// The simulated register: its state and its answers to unframed messages. Knows nothing of the
// wire (link_session.h carries messages to it); written from the register's side of the
// protocol, not from the driver's code, so a misreading in one does not hide in the other.
//
// A message is the connection password (2 bytes packed BCD), the command code and its data; an
// answer is what the register sends back in one frame. Most answers are 0x55 and an error byte
// (0 = done); the state record, state code, cash and device type have layouts of their own.
// Refusals use the register's error bytes (register_errors.h).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "bcd.h"
#include "paper_tape.h"

namespace feliks::emu {

enum class ModelKind { kFeliksRMK, kFeliks80K };

// One row per model of the family that the emulator plays.
struct ModelInfo {
  ModelKind kind;
  std::string_view name;   // as the device type answer carries it (UTF-8 here, 866 on the wire)
  std::string_view alias;  // command-line and control name
  std::size_t lineWidth;   // characters per printed line
  bool hasCutter;
};
const ModelInfo& DescribeModel(ModelKind kind);
// "rmk" or "80k" (case-insensitive).
std::optional<ModelKind> ParseModel(std::string_view alias);

// Register time: a civil date and time with no zone (the register's own clock).
using SysTime = std::chrono::system_clock::time_point;
using Clock = std::function<SysTime()>;

// Amounts are kopecks, quantities thousandths, everywhere in the model.
using Kopecks = std::int64_t;

inline constexpr int kPaymentTypes = 4;  // 1 cash, 2..4 non-cash
inline constexpr int kOperators = 30;
inline constexpr int kDepartments = 16;
inline constexpr int kHeaderFooterRows = 20;   // 1..10 header, 11..20 footer
inline constexpr int kHeaderFooterLines = 10;  // at most, in each of the two
// Fields of table 2 that only a register with a cutter has: automatic cutting (24) and
// line-by-line printing of the receipt (40).
inline constexpr int kCutterOptionFields[] = {24, 40};

// The open receipt.
struct Receipt {
  std::uint8_t type = 0;  // 0 none, 1 sale, 2 return
  int number = 0;
  Kopecks total = 0;
  std::array<Kopecks, kPaymentTypes + 1> paid{};  // by payment type 1..4
  int items = 0;
  bool lastWasItem = false;     // a discount on the last item is still possible
  Kopecks lastItemSum = 0;      // sum of the last item after its discount
  bool paymentStarted = false;  // no more items once the customer pays
  Kopecks Paid() const;
};

// Shift totals, cleared by the Z report.
struct ShiftTotals {
  std::array<Kopecks, kPaymentTypes + 1> salesByPayment{};
  std::array<Kopecks, kPaymentTypes + 1> returnsByPayment{};
  Kopecks sales = 0;
  Kopecks returns = 0;
  Kopecks cashIn = 0;
  Kopecks cashOut = 0;
  int saleReceipts = 0;
  int returnReceipts = 0;
  int cancelledReceipts = 0;
};

// Everything a test or the control interface may look at or set directly.
struct RegisterState {
  ModelKind model = ModelKind::kFeliksRMK;
  std::array<std::uint8_t, 2> connectPassword{0x00, 0x00};
  std::string serialNumber = "00012345";  // 8 digits
  // Printed centred under the title of every document when not empty (a register that is no
  // fiscal one says so on its paper).
  std::string documentMark;
  std::uint8_t mode = 0;     // 0 idle, 1 sales, 2 X, 3 Z, 4 programming, 5/6 reports
  std::uint8_t submode = 0;  // 2 while a report prints; 1 after a Z report
  int cashier = 0;           // operator who entered the mode (1..30)
  bool shiftOpen = false;
  SysTime shiftOpenedAt{};  // register time
  int lastClosedShift = 0;  // shifts closed by Z reports
  int nextReceiptNumber = 1;
  int documentNumber = 0;  // every printed document
  Receipt receipt;
  ShiftTotals shift;
  Kopecks cashInDrawer = 0;
  Kopecks grandTotal = 0;  // sales since fiscalisation, never cleared
  bool paperOut = false;
  bool printerOffline = false;
  bool mechanismFault = false;
  bool coverOpen = false;
  bool drawerOpen = false;
  std::chrono::seconds clockOffset{0};  // register clock = injected clock + offset
  // Header and footer lines this register has (0..10 each): table 6 rows 1..headerLines and
  // 11..10+footerLines; the others answer "wrong row" (146), as on registers with fewer lines.
  int headerLines = kHeaderFooterLines;
  int footerLines = kHeaderFooterLines;
  // What the register says of itself; a profile taken from a real register sets them.
  std::uint16_t majorVersion = 3;
  std::uint16_t minorVersion = 12;
  std::uint8_t language = 0;  // 0: Russian
  bool fiscal = true;         // bit 0 of the state record's flags
  int lineLengthCell = 0;     // table 2 field 55 as read; 0: the model's line width
};

struct CellLayout;  // which rows and fields of a table exist (register_model.cpp)

class RegisterModel {
 public:
  // `clock` defaults to the computer's local time; tests inject a clock they move themselves.
  explicit RegisterModel(ModelKind model = ModelKind::kFeliksRMK, Clock clock = {});

  // Runs one message. No answer (nothing) for the beep, which the register does not answer.
  std::optional<Bytes> Execute(std::span<const std::uint8_t> message);

  RegisterState& State() { return FState; }
  const RegisterState& State() const { return FState; }
  PaperTape& Tape() { return FTape; }
  const PaperTape& Tape() const { return FTape; }
  const ModelInfo& Model() const { return DescribeModel(FState.model); }
  void SetModel(ModelKind model);

  // The register's clock now, and setting it (keeps running from there).
  SysTime Now() const;
  void SetNow(SysTime registerTime);

  // Polls of the state code that an X report (and each of the two Z report stages) lasts.
  void SetReportPolls(int polls) { FReportPolls = polls < 0 ? 0 : polls; }

  // Answers error `error` to the next `times` messages with command `code` (0: until cleared).
  void InjectError(std::uint8_t code, std::uint8_t error, int times = 1);
  void ClearInjectedErrors() { FInjected.clear(); }

  // Table cells (table, row, field) as stored: text in code page 866, numbers as on the wire.
  std::optional<Bytes> ReadField(int table, int row, int field) const;
  // Writes a cell after the register's own checks; 0 or the register's error byte.
  std::uint8_t WriteField(int table, int row, int field, std::span<const std::uint8_t> value);
  // 0 when the cell exists, else the register's error for the table, row or field.
  std::uint8_t CellError(int table, int row, int field) const;
  // Operator password as 8 digits ("00000030").
  std::string OperatorPassword(int number) const;
  std::string DepartmentName(int number) const;
  std::string HeaderFooterLine(int row) const;

 private:
  using Data = std::span<const std::uint8_t>;
  using Handler = Bytes (RegisterModel::*)(Data);
  struct CommandRow {
    std::uint8_t code;
    Handler handler;
  };
  static std::span<const CommandRow> Commands();
  void LoadDefaults();
  // FindField narrowed by this register: its header and footer lines and its model's options.
  std::uint8_t FindCell(int table, int row, int field, const CellLayout*& layout) const;

  // state, registers, tables (commands_state.cpp)
  Bytes StateCode(Data);
  Bytes StateRecord(Data);
  Bytes CashInDrawer(Data);
  Bytes Version(Data);
  Bytes DeviceType(Data);
  Bytes EnterMode(Data);
  Bytes ExitMode(Data);
  Bytes ReadRegister(Data);
  Bytes WriteTable(Data);
  Bytes ReadTable(Data);
  Bytes SetDate(Data);
  Bytes SetTime(Data);
  Bytes Beep(Data);
  // receipts and cash (commands_receipt.cpp)
  Bytes OpenShift(Data);
  Bytes OpenReceipt(Data);
  Bytes SaleItem(Data);
  Bytes ReturnItem(Data);
  Bytes Discount(Data);
  Bytes Payment(Data);
  Bytes CloseReceipt(Data);
  Bytes CancelReceipt(Data);
  Bytes CashIn(Data);
  Bytes CashOut(Data);
  // printing and reports (commands_print.cpp)
  Bytes PrintLine(Data);
  Bytes PrintHeader(Data);
  Bytes PrintFooter(Data);
  Bytes Barcode(Data);
  Bytes Cut(Data);
  Bytes OpenDrawer(Data);
  Bytes XReport(Data);
  Bytes ZReport(Data);
  Bytes ReportByDates(Data);
  Bytes ReportByShifts(Data);
  Bytes ShiftJournal(Data);

  // Shared steps of the handlers; each answers 0 or the register's error byte.
  std::uint8_t RequireMode(std::uint8_t mode) const;
  std::uint8_t RequirePaper() const;
  std::uint8_t RequireShiftWithin24h() const;
  std::uint8_t RequireNoReceipt() const;
  std::uint8_t AddPayment(int type, Kopecks amount);
  // The common head of the payment and closing commands: length, mode 1, an open receipt, a
  // payment type 1..4 and a BCD amount. 0 and the two values, or the register's error.
  std::uint8_t ReadPaymentRequest(Data data, int& type, Kopecks& amount) const;
  void OpenShiftNow();
  void FinishReportStage();
  Bytes ItemCommon(Data, std::uint8_t receiptType);
  Bytes Encash(Data, bool in);
  // Printing helpers (tape_documents.cpp).
  void PrintDocumentHead(std::string_view title);
  void PrintHeaderRows();
  void PrintFooterRows();
  void PrintTotalsReport(std::string_view title);
  std::string DateTimeText() const;

  RegisterState FState;
  PaperTape FTape;
  Clock FClock;
  int FReportPolls = 1;
  int FReportPollsLeft = 0;
  std::optional<std::array<std::uint8_t, 3>> FPendingDate;  // date waiting for confirmation
  Bytes FQrData;                                            // QR blocks received so far
  int FQrNextBlock = 1;
  struct Injected {
    std::uint8_t error;
    int times;
  };
  std::map<std::uint8_t, Injected> FInjected;
  std::map<std::tuple<int, int, int>, Bytes> FTables;
};

// The answer 0x55 + error byte.
Bytes ErrorAnswer(std::uint8_t error);
// Joins text pieces (also keeps GCC 12 from a false -Wrestrict on "literal" + temporary).
std::string Concat(std::initializer_list<std::string_view> parts);
// Money as the tape shows it: "1234.50".
std::string FormatMoney(Kopecks amount);
// "=1234.50", a sum on the right of a tape line.
inline std::string Total(Kopecks amount) {
  return Concat({"=", FormatMoney(amount)});
}
// Quantity in thousandths: "1.500", "2" for whole numbers.
std::string FormatQuantity(std::int64_t thousandths);

}  // namespace feliks::emu
