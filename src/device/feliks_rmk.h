// TFeliksRMK: the Феликс-РМК register as a set of operations, one method per register command.
//
// It derives from TComm (the serial port the register hangs on): Enable opens the port and
// identifies the register, Disable sends EOT and closes it. Every operation returns a result
// code: 0, 1007 (the register does not answer), 1014 (protocol error: wrong byte, bad check
// byte, short or malformed answer), 1004 (a value that cannot be sent exactly; nothing is sent),
// or 3501 + N for the register's own error N (texts: GetDeviceErrorDescription). Operations
// never throw.
//
// Texts are UTF-8 here and travel to and from the register in code page 866; widths and cuts
// are counted in characters. Amounts are Currency and travel as BCD hundredths, rounded half to
// even; quantities as thousandths.
//
// The object talks over a SerialLine: by default the TComm port it derives from; a test or a
// tool can hand the constructor another line (a scripted register, an emulator in the same
// process), and then the port of the base stays closed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/ole_date.h"
#include "core/variant.h"
#include "device/link.h"
#include "device/link_recovery.h"
#include "device/protocol.h"
#include "device/serial_port.h"

namespace feliks::device {

enum TDeviceModel : std::uint8_t { devUnknown, devFeliksRMK, devFeliksPTK, devFeliks80K };
enum TBarcodeType : std::uint8_t { btEAN13, btEAN8, btQR };

// Defaults until the driver's settings provide the real codes before Enable.
inline constexpr std::string_view kDefaultConnectPwd = "0000";
inline constexpr std::string_view kDefaultOperatorPwd = "00000030";

// Longest printed line the register accepts in one print-line command.
inline constexpr std::size_t kMaxPrintLine = 42;
// QR data travels in numbered blocks of 32 bytes; block numbers take four bits, so at most 15
// blocks (block 0 is the print instruction).
inline constexpr std::size_t kQrBlockBytes = 32;
inline constexpr std::size_t kMaxQrBlocks = 15;
// The register keeps a year as its last two digits and reads them back as 20yy: dates outside
// these years cannot be set on its clock or named in a report.
inline constexpr int kFirstRegisterYear = 2000;
inline constexpr int kLastRegisterYear = 2099;
bool IsRegisterDate(OleDate date);
// What the wire can carry, for callers that check a whole document before its first command
// (the commands refuse the same values with 1004 and send nothing for them): an amount's size
// as at most 2 147 483 647 hundredths (its sign travels apart), a quantity of at most
// 2 147 483 647 thousandths, a department of at most 99, a shift number of at most 9999, QR
// data of at most kMaxQrBlocks blocks.
inline constexpr int kMaxDepartment = 99;
inline constexpr int kMaxShiftNumber = 9999;
bool AmountFitsWire(Currency amount);
bool QuantityFitsWire(double quantity);
bool QrDataFitsWire(std::string_view utf8);
// How often and how long the report waits look at the register.
inline constexpr Millis kReportPollInterval{500};
inline constexpr Millis kReportWaitLimit{300000};

// The state record (command 0x3F) as GetECRState reads it.
struct TECRState {
  std::uint8_t Cashier = 0;
  OleDate ECRDateTime;  // the computer's clock when the register's date is not valid
  std::uint8_t Flags = 0;
  std::string SerialNum;
  std::uint16_t SoftVersion = 0;
  std::uint8_t ECRMode = 0;
  std::uint16_t RecNumber = 0;
  std::uint16_t DayNumber = 0;
  std::uint8_t RecState = 0;  // 0: no receipt open
  Currency RecSum;
};

class TFeliksRMK : public TComm {
 public:
  // Talks over its own port.
  TFeliksRMK();
  // Talks over `line` instead; `line` must outlive this.
  explicit TFeliksRMK(SerialLine& line);
  ~TFeliksRMK() override;

  // ---- connection ----
  // Connects the line to COM `port` at `baud`, identifies the model and line length and beeps.
  // 0, 1011 (no such port) / 1012 (port held by another program), or the register's answer.
  [[nodiscard]] int Enable(int port, int baud);
  // Sends EOT when connected, then disconnects the line.
  void Disable();
  bool Connected() const;
  // The COM number and speed the last Enable tried (-1 and 0 before any), and why its line
  // could not be connected (empty when it was, or the line gave no reason): what a person
  // needs beside 1007, 1011 and 1012.
  int TriedPort() const { return FTriedPort; }
  int TriedBaud() const { return FTriedBaud; }
  const std::string& EnableFailure() const { return FEnableFailure; }

  std::string ConnectPwd() const;           // 4 digits
  void SetConnectPwd(std::string_view v);   // digit text, packed into 2 BCD bytes
  std::string OperatorPwd() const;          // 8 digits
  void SetOperatorPwd(std::string_view v);  // digit text, packed into 4 BCD bytes
  bool PrintItemName() const { return FPrintItemName; }
  void SetPrintItemName(bool v) { FPrintItemName = v; }
  std::uint8_t LineLen() const { return FLineLen; }
  TDeviceModel Model() const { return FModel; }
  // Type of the receipt believed open: 0 none, 1 sale, 2 return.
  std::uint8_t RecType() const { return FRecType; }
  // Body of the last answer (unescaped, without STX, ETX and check byte).
  const ByteString& Response() const { return FResponse; }

  // One host operation on the register (link_recovery.h): from its first link failure on,
  // whatever it still sends shares kRecoveryBudget and then gives up. Operations may nest; the
  // outermost one ends the budget.
  class [[nodiscard]] Operation {
   public:
    explicit Operation(TFeliksRMK& device) : recovery_(device.FRecovery) {
      recovery_.BeginOperation();
    }
    ~Operation() { recovery_.EndOperation(); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    LinkRecovery& recovery_;
  };

  // Every exchange from now on ends by `until` (a time on the line's clock) while the register
  // stays silent; its first answer lifts the limit. A search over ports and speeds bounds the
  // time a silent line costs with it.
  void LimitExchanges(Millis until) { FRecovery.LimitExchanges(until); }

  // Receives one line per exchange for the debug log: "-> 56 04 ** ** ** **", "<- 55 00",
  // with every password byte masked.
  void SetTrace(std::function<void(std::string_view)> trace) { FTrace = std::move(trace); }

  // ---- model, version, identity ----
  int GetDevType(std::uint16_t& MajorVer, std::uint16_t& MinorVer, std::uint8_t& LngCode,
                 std::string& ModelName);
  int GetVersion(std::uint16_t& MajorVer, std::uint8_t& MinorVer, std::uint8_t& LngCode);
  int GetECRSerialNum(std::string& SerialNum);

  // ---- state ----
  int GetECRStateCode(std::uint8_t& State, std::uint8_t& Flags);
  [[nodiscard]] int GetECRState(TECRState& state);
  [[nodiscard]] int GetRecDayNums(int& RecNumber, int& DayNumber);
  [[nodiscard]] int GetFiscalParams(int& DayNum, int& RecNum, int& DocumentNum, OleDate& RecDate);
  int GetCash(Currency& Summ);

  // ---- modes: 1 receipts, cash, shift; 2 X reports; 3 Z report; 4 tables; 6 journal ----
  // An empty password means OperatorPwd.
  [[nodiscard]] int EnterMode(std::uint8_t Mode, std::string_view Password = {});
  int ExitMode();

  // ---- registers ----
  int GetRegAsByte(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, std::uint8_t& Value);
  // Size 0: every value byte of the answer.
  int GetRegAsInt(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, int& Value,
                  std::uint8_t Size);
  int GetRegAsCurr(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, Currency& Value,
                   std::uint8_t Size);
  int GetRegAsDateTime(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, OleDate& Value);
  int GetRegAsTime(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, OleDate& Value);

  // ---- table fields (rows above 255 cannot be addressed: 1004) ----
  int SetFieldAsByte(std::uint8_t Table, std::uint8_t Row, std::uint8_t Col, std::uint8_t Value);
  // Two BCD bytes of hundredths: 0 .. 99.99.
  int SetFieldAsCurrency(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col, Currency Value);
  int SetFieldAsHex(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col, std::string_view Value,
                    std::uint8_t Size);
  int SetFieldAsStr(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col,
                    std::string_view Value);
  int GetFieldAsByte(std::uint8_t Table, std::uint8_t Row, std::uint8_t Col, std::uint8_t& Value);
  int GetFieldAsCurrency(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col, Currency& Value);
  int GetFieldAsHex(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col, std::string& Value);
  int GetFieldAsStr(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col, std::string& Value);

  // ---- table wrappers ----
  int SetHeaderFooter(std::uint8_t Num, std::string_view Text);
  int GetHeaderFooter(std::uint8_t Num, std::string& Text);
  int SetOperator(std::uint8_t Num, std::string_view Name, std::string_view Password);
  int GetOperator(std::uint8_t Num, std::string& Name, std::string& Password);
  // Tax: a percentage text in the system's number format ("18,00"); empty means 0.
  int SetSection(std::uint8_t Num, std::string_view Name, std::string_view Tax);
  int GetSection(std::uint8_t Num, std::string& Name, std::string& Tax);
  int SetCommonValueBool(std::uint8_t Num, bool Value);
  int GetCommonValueBool(std::uint8_t Num, bool& Value);
  int SetCommonValueByte(std::uint8_t Num, std::uint8_t Value);
  int GetCommonValueByte(std::uint8_t Num, std::uint8_t& Value);

  // ---- clock and signal ----
  int SetDateTime(OleDate Value);
  int Beep();

  // ---- documents ----
  [[nodiscard]] int OpenDay();
  // 1 sale, anything else return.
  [[nodiscard]] int OpenReceipt(std::uint8_t RecType);
  // The name line (when PrintItemName), then the item. 3655 when no receipt is open.
  [[nodiscard]] int RegisterItem(std::string_view Name, Currency Price, double Quantity,
                                 std::uint8_t Department);
  // DiscType 0: a percentage (two decimals); otherwise an amount. Negative Value: a markup.
  [[nodiscard]] int Discount(std::uint8_t Range, std::uint8_t DiscType, Currency Value);
  // PaymentType 1..4 (else 3012); Balance and Change as the register reports them.
  [[nodiscard]] int PayReceipt(std::uint8_t PaymentType, Currency Summ, Currency& Balance,
                               Currency& Change);
  [[nodiscard]] int CloseReceipt(std::uint8_t PaymentType, Currency Summ);
  // Cancels the receipt the register has open (if any).
  int CancelReceipt();
  // Positive: cash in; negative: cash out; 0: nothing.
  int Encash(Currency Summ);
  int PrintString(std::string_view Text);
  int PrintHeader();
  int PrintFooter();
  int PrintBarcode(TBarcodeType BarcodeType, std::string_view Data);
  int Cut();
  int OpenDrawer();

  // ---- reports (they wait until the register has printed) ----
  [[nodiscard]] int XReport(std::uint8_t ReportType);
  [[nodiscard]] int ZReport();
  int PrintRepByDates(OleDate BeginDate, OleDate EndDate, bool Extended);
  int PrintRepByDays(int BeginNum, int EndNum, bool Extended);
  int PrintDayJournal(int DayNum);

 private:
  explicit TFeliksRMK(SerialLine* line);  // nullptr: the port of the base
  // One command: message out, answer into FResponse. Timeout 0: kAnswerTimeout.
  [[nodiscard]] int RunCommand(std::uint8_t code, std::string_view data,
                               Millis timeout = Millis(0));
  [[nodiscard]] int RunCommand(Cmd code, std::string_view data = {}, Millis timeout = Millis(0)) {
    return RunCommand(Byte(code), data, timeout);
  }
  // RunCommand + CheckAnswer.
  [[nodiscard]] int RunChecked(Cmd code, std::string_view data = {}, Millis timeout = Millis(0));
  [[nodiscard]] int CheckAnswer() const;
  [[nodiscard]] int RunStateRecord();
  int DetectModel();
  int ReadLineLen();
  int ReadRegister(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, std::size_t Size);
  int WriteField(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col, std::string_view value);
  int ReadField(std::uint8_t Table, std::uint16_t Row, std::uint8_t Col);
  int PrintEANBarcode(TBarcodeType BarcodeType, std::string_view Data);
  int PrintQRBarcode(std::string_view Data);
  int WaitReportEnd();
  int WaitZReportEnd();
  int FlagsToResult(std::uint8_t flags) const;
  void Trace(const char* direction, std::string_view message, bool request) const;
  const MonotonicClock& LinkClock() { return FLine.Clock(); }

  LinkRecovery FRecovery;
  SerialLine& FLine;
  Link FLink;
  std::function<void(std::string_view)> FTrace;

  TDeviceModel FModel = devUnknown;
  ByteString FConnectPwd;
  ByteString FOperatorPwd;
  ByteString FResponse;
  std::uint8_t FRecType = 0;
  bool FPrintItemName = true;
  std::uint8_t FLineLen = 24;
  int FTriedPort = -1;
  int FTriedBaud = 0;
  std::string FEnableFailure;
};

// The model a device type answer's name stands for (case-insensitive; devUnknown for any other
// name), and the characters per line the model prints until the register's own width is read.
TDeviceModel ModelFromName(std::string_view name);
std::uint8_t ModelLineLen(TDeviceModel model);

// The result for a register error byte: 0 for 0, else 3501 + code.
int DeviceErrorToResult(std::uint8_t code);
// AnsiToOem of printed lines: from the end, TAB and no-break space become spaces, other
// control characters are removed.
std::string SanitizeText(std::string_view text);

}  // namespace feliks::device
