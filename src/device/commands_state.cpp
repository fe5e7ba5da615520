// Model, version, state, cash, modes, registers, clock and beep.
#include "core/result_codes.h"
#include "core/text.h"
#include "device/bcd.h"
#include "device/feliks_rmk.h"
#include "device/protocol.h"
#include "device/register_errors.h"
#include "device/register_state.h"

namespace feliks::device {

namespace {

// Reads one answer byte as unsigned; it does no bounds check, so callers first make sure the
// answer is long enough for the offset they pass.
std::uint8_t At(const ByteString& s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}
// Two raw bytes, first byte low.
std::uint16_t Word(const ByteString& s, std::size_t i) {
  // Example: bytes 0x34 then 0x12 give 0x1234; the shift works on the int that the byte is
  // promoted to, so nothing is lost before the cast.
  return static_cast<std::uint16_t>(At(s, i) | At(s, i + 1) << 8);
}
// Decodes `count` bytes starting at `from` through BCDToInt; the value is used as the register's
// decimal number, such as a receipt number or an amount in hundredths.
int Bcd(const ByteString& s, std::size_t from, std::size_t count) {
  return BCDToInt(std::string_view(s).substr(from, count));
}

// The models told apart by the name in the device type answer.
constexpr TDeviceModel kNamedModels[] = {devFeliksRMK, devFeliks80K};
// Printed width in characters before the register is asked: 24 for most models and 40 for the 80K;
// ReadLineLen may later replace it with the width the register reports.
constexpr std::uint8_t kLineLenDefault = 24;
constexpr std::uint8_t kLineLen80K = 40;

// Offsets in the state record (answer of 0x3F).
constexpr std::size_t kStCashier = 1, kStYear = 3, kStFlags = 9, kStSerial = 10,
                      kStSoftVersion = 15, kStMode = 17, kStRecNumber = 18, kStDayNumber = 20,
                      kStRecState = 22, kStRecSum = 23;

// Date and time at `offset` in the order year, month, day, hour, minute, second, when valid.
std::optional<OleDate> StateDate(const ByteString& s, std::size_t offset) {
  // Each field is one BCD byte, and the year holds only two digits above 2000; the checks below
  // treat a negative FromBcdByte result as an unreadable byte.
  DateTimeParts p;
  p.year = 2000 + FromBcdByte(At(s, offset));
  p.month = FromBcdByte(At(s, offset + 1));
  p.day = FromBcdByte(At(s, offset + 2));
  p.hour = FromBcdByte(At(s, offset + 3));
  p.minute = FromBcdByte(At(s, offset + 4));
  p.second = FromBcdByte(At(s, offset + 5));
  if (p.year < 2000 || p.month < 0 || p.day < 0 || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59)
    return std::nullopt;
  return MakeOleDate(p);
}

}  // namespace

// Gives the model names exactly as DetectModel compares them, ignoring case, against the device
// type answer; devUnknown has no name and gets an empty view.
std::string_view ModelName(TDeviceModel model) {
  switch (model) {
    case devFeliksRMK:
      return "ФЕЛИКС РМК";
    case devFeliksPTK:
      return "ФЕЛИКС ПТК";
    case devFeliks80K:
      return "ФЕЛИКС - 80К";
    case devUnknown:
      break;
  }
  return {};
}

// Uses RunCommand, not RunChecked, because this answer starts with the error code at byte 0; the
// outputs are cleared first, so any failure leaves zeros and an empty name.
int TFeliksRMK::GetDevType(std::uint16_t& MajorVer, std::uint16_t& MinorVer, std::uint8_t& LngCode,
                           std::string& ModelName) {
  MajorVer = MinorVer = 0;
  LngCode = 0;
  ModelName.clear();
  if (const int r = RunCommand(Cmd::kGetDeviceType); r != 0) return r;
  // Twelve bytes cover the fixed fields up to offset 10 and at least one name byte at offset 11;
  // the name may run to 255 bytes and is converted from CP866.
  if (FResponse.size() < 12) return rc::kProtocolError;
  if (const int r = DeviceErrorToResult(At(FResponse, 0)); r != 0) return r;
  MajorVer = Word(FResponse, 6);
  LngCode = At(FResponse, 8);
  MinorVer = Word(FResponse, 9);
  ModelName = text::Cp866ToUtf8(std::string_view(FResponse).substr(11, 255));
  return 0;
}

int TFeliksRMK::GetVersion(std::uint16_t& MajorVer, std::uint8_t& MinorVer, std::uint8_t& LngCode) {
  MajorVer = 0;
  MinorVer = LngCode = 0;
  if (const int r = RunChecked(Cmd::kGetVersion); r != 0) return r;
  // A short answer is not an error here: the register accepted the command, so zeros are returned
  // with success.
  if (FResponse.size() >= 6) {
    MajorVer = Word(FResponse, 2);
    LngCode = At(FResponse, 4);
    MinorVer = At(FResponse, 5);
  }
  return 0;
}

// FModel is reset first, so a failed read leaves devUnknown while FLineLen stays unchanged; a name
// matching neither entry in kNamedModels also leaves devUnknown and selects the 24-character
// width.
int TFeliksRMK::DetectModel() {
  FModel = devUnknown;
  std::uint16_t major = 0, minor = 0;
  std::uint8_t lng = 0;
  std::string name;
  const int r = GetDevType(major, minor, lng, name);
  if (r != 0) return r;
  for (const TDeviceModel model : kNamedModels) {
    if (text::EqualsNoCase(name, ModelName(model))) FModel = model;
  }
  FLineLen = FModel == devFeliks80K ? kLineLen80K : kLineLenDefault;
  return 0;
}

int TFeliksRMK::ReadLineLen() {
  // Field address in the shape ReadField builds: table, a 0x00 byte, row, field; the width comes
  // back as one BCD byte at offset 2.
  static const char kLineLenField[] = {2, 0, 1, 55};  // table 2, row 1, field 55
  if (const int r = RunChecked(Cmd::kReadTableField, std::string_view(kLineLenField, 4)); r != 0)
    return r;
  if (FResponse.size() < 3) return rc::kProtocolError;
  // A zero (or unreadable) width would cut every table text to nothing: keep the model's.
  if (const int width = BCDToInt(FResponse.substr(2, 1)); width > 0)
    FLineLen = static_cast<std::uint8_t>(width);
  return 0;
}

// No CheckAnswer here: callers get success only when the answer is at least kStateRecordSize long,
// which is what lets them read the fixed kSt offsets, and CancelReceipt its offset 22, without
// further checks.
int TFeliksRMK::RunStateRecord() {
  if (const int r = RunCommand(Cmd::kGetState); r != 0) return r;
  return FResponse.size() < kStateRecordSize ? rc::kProtocolError : 0;
}

int TFeliksRMK::GetECRSerialNum(std::string& SerialNum) {
  SerialNum.clear();
  if (const int r = RunStateRecord(); r != 0) return r;
  SerialNum = BCDToStr(FResponse.substr(kStSerial, 4), 4);
  return 0;
}

int TFeliksRMK::GetECRStateCode(std::uint8_t& State, std::uint8_t& Flags) {
  State = Flags = 0;
  if (const int r = RunCommand(Cmd::kGetStateCode); r != 0) return r;
  // Needs the prefix plus state and flags; WaitReportEnd and WaitZReportEnd poll through this call
  // and read these two bytes.
  if (FResponse.size() <= 2 || At(FResponse, 0) != kAnswerPrefix) return rc::kProtocolError;
  State = At(FResponse, 1);
  Flags = At(FResponse, 2);
  return 0;
}

int TFeliksRMK::GetECRState(TECRState& s) {
  // The receipt state and, below, the local time are the fallbacks kept when the command fails or
  // the register's date is unreadable.
  const std::uint8_t recState = s.RecState;  // kept as it was unless the register answers
  s = TECRState{};
  s.RecState = recState;
  s.ECRDateTime = LocalNow();
  if (const int r = RunStateRecord(); r != 0) return r;
  const ByteString& a = FResponse;
  s.Cashier = static_cast<std::uint8_t>(Bcd(a, kStCashier, 1));
  if (auto d = StateDate(a, kStYear)) s.ECRDateTime = *d;
  s.Flags = At(a, kStFlags);
  s.SerialNum = BCDToStr(a.substr(kStSerial, 4), 4);
  // The software version is a raw low-first word, not BCD, unlike the numbers around it.
  s.SoftVersion = Word(a, kStSoftVersion);
  s.ECRMode = At(a, kStMode);
  s.RecNumber = static_cast<std::uint16_t>(Bcd(a, kStRecNumber, 2));
  s.DayNumber = static_cast<std::uint16_t>(Bcd(a, kStDayNumber, 2));
  s.RecState = At(a, kStRecState);
  // Five BCD bytes of hundredths; for example 12345 hundredths become the amount 123.45.
  s.RecSum = HundredthsToCurrency(Bcd(a, kStRecSum, 5));
  return 0;
}

int TFeliksRMK::GetRecDayNums(int& RecNumber, int& DayNumber) {
  RecNumber = DayNumber = 0;
  if (const int r = RunStateRecord(); r != 0) return r;
  RecNumber = Bcd(FResponse, kStRecNumber, 2);
  DayNumber = Bcd(FResponse, kStDayNumber, 2);
  return 0;
}

int TFeliksRMK::GetFiscalParams(int& DayNum, int& RecNum, int& DocumentNum, OleDate& RecDate) {
  // Local time stands in for the receipt date when the register cannot be read or its date fails
  // StateDate's checks.
  RecDate = LocalNow();
  DayNum = RecNum = 0;
  if (const int r = RunStateRecord(); r != 0) return r;
  if (auto d = StateDate(FResponse, kStYear)) RecDate = *d;
  RecNum = Bcd(FResponse, kStRecNumber, 2);
  DayNum = Bcd(FResponse, kStDayNumber, 2);
  DocumentNum = RecNum;  // the register keeps no separate document number
  return 0;
}

int TFeliksRMK::GetCash(Currency& Summ) {
  Summ = Currency{};
  if (const int r = RunCommand(Cmd::kGetCash); r != 0) return r;
  if (FResponse.size() < 8) return rc::kProtocolError;
  // Seven BCD bytes of hundredths starting right after the first answer byte, so the answer needs
  // eight bytes.
  Summ = HundredthsToCurrency(Bcd(FResponse, 1, 7));
  return 0;
}

// Any current mode is left first and that result is ignored; an empty password sends the stored
// operator password, which is already four BCD bytes, and Trace masks exactly those four bytes
// after the password, code and mode.
int TFeliksRMK::EnterMode(std::uint8_t Mode, std::string_view Password) {
  ExitMode();
  ByteString data(1, static_cast<char>(Mode));
  data += Password.empty() ? FOperatorPwd : StrToBCD(Password, 4);
  return RunChecked(Cmd::kEnterMode, data);
}

int TFeliksRMK::ExitMode() {
  const int r = RunChecked(Cmd::kExitMode);
  // The exit command goes out a second time only when the first was accepted; the first failure is
  // returned as is.
  return r != 0 ? r : RunChecked(Cmd::kExitMode);
}

int TFeliksRMK::ReadRegister(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2,
                             std::size_t Size) {
  const char data[] = {static_cast<char>(Reg), static_cast<char>(Par1), static_cast<char>(Par2)};
  const int r = RunChecked(Cmd::kReadRegister, std::string_view(data, 3));
  // Size 0 skips the length check; otherwise the answer needs Size value bytes after its two-byte
  // head.
  if (r == 0 && Size != 0 && FResponse.size() < Size + 2) return rc::kProtocolError;
  return r;
}

int TFeliksRMK::GetRegAsByte(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2,
                             std::uint8_t& Value) {
  Value = 0;
  if (const int r = ReadRegister(Reg, Par1, Par2, 1); r != 0) return r;
  Value = At(FResponse, 2);
  return 0;
}

int TFeliksRMK::GetRegAsInt(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2, int& Value,
                            std::uint8_t Size) {
  Value = 0;
  if (const int r = ReadRegister(Reg, Par1, Par2, Size); r != 0) return r;
  // With Size 0 every byte after the head is decoded: a 7-byte answer gives a count of 5.
  const std::size_t count = Size == 0 ? FResponse.size() - 2 : Size;
  Value = Bcd(FResponse, 2, count);
  return 0;
}

int TFeliksRMK::GetRegAsCurr(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2,
                             Currency& Value, std::uint8_t Size) {
  int hundredths = 0;
  const int r = GetRegAsInt(Reg, Par1, Par2, hundredths, Size);
  // Value is set even when the read fails, in which case hundredths is still 0 and Value becomes
  // zero.
  Value = HundredthsToCurrency(hundredths);
  return r;
}

int TFeliksRMK::GetRegAsDateTime(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2,
                                 OleDate& Value) {
  Value = OleDate{};
  if (const int r = ReadRegister(Reg, Par1, Par2, 6); r != 0) return r;
  // Day, month, year, hour, minute, second: reorder to the state record's order.
  const ByteString& a = FResponse;
  // The register sends day, month, year, hour, minute, second at bytes 2 to 7; swapping the first
  // three gives StateDate its order.
  const ByteString ordered{a[4], a[3], a[2], a[5], a[6], a[7]};
  const auto d = StateDate(ordered, 0);
  if (!d) return rc::kProtocolError;
  Value = *d;
  return 0;
}

int TFeliksRMK::GetRegAsTime(std::uint8_t Reg, std::uint8_t Par1, std::uint8_t Par2,
                             OleDate& Value) {
  Value = OleDate{};
  if (const int r = ReadRegister(Reg, Par1, Par2, 3); r != 0) return r;
  const int h = FromBcdByte(At(FResponse, 2));
  const int m = FromBcdByte(At(FResponse, 3));
  const int s = FromBcdByte(At(FResponse, 4));
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return rc::kProtocolError;
  // The time alone as a fraction of a day: 12:00:00 gives 43200 / 86400 = 0.5.
  Value = OleDate{(h * 3600 + m * 60 + s) / 86400.0};
  return 0;
}

bool IsRegisterDate(OleDate date) {
  // The range is checked before splitting, so SplitOleDate only sees values it can represent.
  if (!IsOleDateInRange(date)) return false;
  const int year = SplitOleDate(date).year;  // after rounding to the millisecond
  return year >= kFirstRegisterYear && year <= kLastRegisterYear;
}

int TFeliksRMK::SetDateTime(OleDate Value) {
  if (!IsRegisterDate(Value)) return rc::kBadParameters;
  const DateTimeParts p = SplitOleDate(Value);
  const char date[] = {static_cast<char>(ToBcdByte(p.day)), static_cast<char>(ToBcdByte(p.month)),
                       static_cast<char>(ToBcdByte(p.year % 100))};
  // The date goes out as day, month and two-digit year; when the register asks for confirmation
  // the same bytes are sent once more, and the time is set only after the date is accepted.
  int r = RunChecked(Cmd::kSetDate, std::string_view(date, 3));
  // The register wants the date confirmed by sending it again.
  if (r == RegisterResult(RegisterError::kDateToConfirm))
    r = RunChecked(Cmd::kSetDate, std::string_view(date, 3));
  if (r != 0) return r;
  const char time[] = {static_cast<char>(ToBcdByte(p.hour)), static_cast<char>(ToBcdByte(p.minute)),
                       static_cast<char>(ToBcdByte(p.second))};
  return RunChecked(Cmd::kSetTime, std::string_view(time, 3));
}

int TFeliksRMK::Beep() {
  // Built by hand rather than through RunCommand: there is no connected check, no recovery budget
  // and no wait for an answer, only the password and the code.
  ByteString message = FConnectPwd;
  message.push_back(static_cast<char>(Cmd::kBeep));
  Trace("->", message, true);
  return FLink.TransmitData(message);  // the register does not answer a beep
}

}  // namespace feliks::device
