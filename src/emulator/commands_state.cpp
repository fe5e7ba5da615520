// State queries, modes, registers, tables and the clock.

#include "civil_time.h"
#include "core/text.h"
#include "register_errors.h"
#include "register_model.h"

namespace feliks::emu {
namespace {

constexpr std::uint8_t kAnswerPrefix = 0x55;
constexpr std::uint8_t kStateRecordCode = 0x44;
constexpr std::size_t kStateRecordSize = 30;

// Register flags of the state record.
constexpr std::uint8_t kFlagFiscal = 0x01;
constexpr std::uint8_t kFlagShiftOpen = 0x02;
constexpr std::uint8_t kFlagDrawerOpen = 0x04;
constexpr std::uint8_t kFlagCoverOpen = 0x20;
// Printer flags of the state code.
constexpr std::uint8_t kFlagNoPaper = 0x01;
constexpr std::uint8_t kFlagPrinterOffline = 0x02;
constexpr std::uint8_t kFlagMechanismFault = 0x04;

std::uint8_t Bcd1(int value) {
  return EncodeBcd(value, 1)[0];
}

void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Mode numbers the register has, and whether an ordinary cashier may enter them; the Z report,
// programming and the fiscal memory and journal reports need operator 29 or 30.
bool ModeExists(int mode) {
  return mode >= 1 && mode <= 6;
}
bool ModeNeedsAdministrator(int mode) {
  return mode >= 3;
}

}  // namespace

Bytes RegisterModel::StateCode(Data) {
  std::uint8_t flags = 0;
  if (FState.paperOut) flags |= kFlagNoPaper;
  if (FState.printerOffline) flags |= kFlagPrinterOffline;
  if (FState.mechanismFault) flags |= kFlagMechanismFault;
  Bytes answer{kAnswerPrefix, static_cast<std::uint8_t>(FState.mode | (FState.submode << 4)),
               flags};
  // A report prints while the host polls; each poll moves it on.
  if (FState.submode != 0 && --FReportPollsLeft <= 0) FinishReportStage();
  return answer;
}

void RegisterModel::FinishReportStage() {
  if (FState.mode == 3 && FState.submode == 2) {
    // After the Z report the register writes the fiscal memory (state 0x17) before going idle.
    FState.mode = 7;
    FState.submode = 1;
    FReportPollsLeft = FReportPolls;
    if (FReportPolls > 0) return;
  }
  if (FState.mode == 7) FState.mode = 0;
  FState.submode = 0;
}

Bytes RegisterModel::StateRecord(Data) {
  const CivilTime now = ToCivil(Now());
  std::uint8_t flags = FState.fiscal ? kFlagFiscal : 0;
  if (FState.shiftOpen) flags |= kFlagShiftOpen;
  if (FState.drawerOpen) flags |= kFlagDrawerOpen;
  if (FState.coverOpen) flags |= kFlagCoverOpen;
  Bytes r;
  r.reserve(kStateRecordSize);
  r.push_back(kStateRecordCode);
  r.push_back(Bcd1(FState.cashier));
  r.push_back(1);  // place number in the hall
  for (int v : {now.year % 100, now.month, now.day, now.hour, now.minute, now.second})
    r.push_back(Bcd1(v));
  r.push_back(flags);
  Bytes serial(4, 0);
  for (std::size_t i = 0; i < 4 && 2 * i + 1 < FState.serialNumber.size(); ++i)
    serial[i] = static_cast<std::uint8_t>(((FState.serialNumber[2 * i] - '0') << 4) |
                                          (FState.serialNumber[2 * i + 1] - '0'));
  Append(r, serial);
  r.push_back(FState.model == ModelKind::kFeliks80K ? 0x50 : 0x18);    // model code
  r.push_back(static_cast<std::uint8_t>(FState.minorVersion & 0xFF));  // software version,
  r.push_back(static_cast<std::uint8_t>(FState.majorVersion & 0xFF));  // low byte first
  r.push_back(static_cast<std::uint8_t>(FState.mode | (FState.submode << 4)));
  // The receipt number is the one the next receipt gets; the shift number is the last closed.
  Append(r, EncodeBcd(FState.nextReceiptNumber, 2));
  Append(r, EncodeBcd(FState.lastClosedShift, 2));
  r.push_back(FState.receipt.type);
  Append(r, EncodeBcd(FState.receipt.total, 5));
  r.resize(kStateRecordSize, 0);
  return r;
}

Bytes RegisterModel::CashInDrawer(Data) {
  Bytes answer{kAnswerPrefix};
  Append(answer, EncodeBcd(FState.cashInDrawer, 7));
  return answer;
}

Bytes RegisterModel::Version(Data) {
  return {kAnswerPrefix,
          regerr::kOk,
          static_cast<std::uint8_t>(FState.majorVersion & 0xFF),
          static_cast<std::uint8_t>(FState.majorVersion >> 8),
          FState.language,
          static_cast<std::uint8_t>(FState.minorVersion)};
}

Bytes RegisterModel::DeviceType(Data) {
  // error, protocol, type, mode, model code (2), major version (2), language, minor version (2),
  // then the model name in code page 866.
  Bytes answer{regerr::kOk,
               0x01,
               0x01,
               0x00,
               static_cast<std::uint8_t>(FState.model == ModelKind::kFeliks80K ? 0x50 : 0x18),
               0x00,
               static_cast<std::uint8_t>(FState.majorVersion & 0xFF),
               static_cast<std::uint8_t>(FState.majorVersion >> 8),
               FState.language,
               static_cast<std::uint8_t>(FState.minorVersion & 0xFF),
               static_cast<std::uint8_t>(FState.minorVersion >> 8)};
  const std::string name = text::Utf8ToCp866(Model().name);
  answer.insert(answer.end(), name.begin(), name.end());
  return answer;
}

Bytes RegisterModel::EnterMode(Data data) {
  if (data.size() != 5) return ErrorAnswer(regerr::kWrongLength);
  const int mode = data[0];
  if (!ModeExists(mode) || FState.mode != 0) return ErrorAnswer(regerr::kNotInThisMode);
  const Bytes password(data.begin() + 1, data.end());
  int operatorNumber = 0;
  for (int n = 1; n <= kOperators && operatorNumber == 0; ++n)
    if (ReadField(3, n, 1) == password) operatorNumber = n;
  if (operatorNumber == 0) return ErrorAnswer(regerr::kWrongPassword);
  if (ModeNeedsAdministrator(mode) && operatorNumber < kOperators - 1)
    return ErrorAnswer(regerr::kWrongPassword);
  if (mode != 1 && FState.receipt.type != 0) return ErrorAnswer(regerr::kReceiptOpen);
  FState.mode = static_cast<std::uint8_t>(mode);
  FState.submode = 0;
  FState.cashier = operatorNumber;
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::ExitMode(Data) {
  // An open receipt stays open (it is on paper); the register only leaves the mode.
  FState.mode = 0;
  FState.submode = 0;
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::ReadRegister(Data data) {
  if (data.size() != 3) return ErrorAnswer(regerr::kWrongLength);
  const int reg = data[0];
  const int p1 = data[1];
  const int p2 = data[2];
  const ShiftTotals& s = FState.shift;
  auto value = [](std::int64_t v, std::size_t size) {
    Bytes answer = ErrorAnswer(regerr::kOk);
    Append(answer, EncodeBcd(v, size));
    return answer;
  };
  switch (reg) {
    case 1: {  // shift sums by operation (1 sale, 2 return) and payment type (0 = all)
      if ((p1 != 1 && p1 != 2) || p2 > kPaymentTypes) return ErrorAnswer(regerr::kWrongRegister);
      const auto& byType = p1 == 1 ? s.salesByPayment : s.returnsByPayment;
      return value(p2 == 0 ? (p1 == 1 ? s.sales : s.returns) : byType[p2], 6);
    }
    case 4:
      return value(s.cashIn, 6);
    case 5:
      return value(s.cashOut, 6);
    case 8:
      return value(s.saleReceipts, 2);
    case 9:
      return value(s.returnReceipts, 2);
    case 10:  // the running total, printed as НЕОБНУЛ. СУММА
      return value(FState.grandTotal, 7);
    case 13:  // the cash in the drawer
      return value(FState.cashInDrawer, 7);
    case 17: {
      const CivilTime now = ToCivil(Now());
      Bytes answer = ErrorAnswer(regerr::kOk);
      for (int v : {now.day, now.month, now.year % 100, now.hour, now.minute, now.second})
        answer.push_back(Bcd1(v));
      return answer;
    }
    default:
      return ErrorAnswer(regerr::kWrongRegister);
  }
}

Bytes RegisterModel::WriteTable(Data data) {
  if (data.size() < 5) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(4)) return ErrorAnswer(e);
  const int row = (data[1] << 8) | data[2];
  return ErrorAnswer(WriteField(data[0], row, data[3], data.subspan(4)));
}

Bytes RegisterModel::ReadTable(Data data) {
  if (data.size() != 4) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireMode(4)) return ErrorAnswer(e);
  const int row = (data[1] << 8) | data[2];
  const auto value = ReadField(data[0], row, data[3]);
  if (!value) return ErrorAnswer(CellError(data[0], row, data[3]));
  Bytes answer = ErrorAnswer(regerr::kOk);
  Append(answer, *value);
  return answer;
}

Bytes RegisterModel::SetDate(Data data) {
  if (data.size() != 3) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireNoReceipt()) return ErrorAnswer(e);
  const auto day = DecodeBcd(data.subspan(0, 1));
  const auto month = DecodeBcd(data.subspan(1, 1));
  const auto year = DecodeBcd(data.subspan(2, 1));
  if (!day || !month || !year) return ErrorAnswer(regerr::kWrongDate);
  const SysTime current = Now();
  CivilTime c = ToCivil(current);  // the time of day stays
  c.day = static_cast<int>(*day);
  c.month = static_cast<int>(*month);
  c.year = 2000 + static_cast<int>(*year);
  const auto when = FromCivil(c);
  if (!when) return ErrorAnswer(regerr::kWrongDate);
  // A jump of more than a day either way is taken only when the same date comes twice.
  using std::chrono::days;
  const auto jump = std::chrono::floor<days>(*when) - std::chrono::floor<days>(current);
  const bool farAway = jump > days{1} || jump < days{-1};
  const std::array<std::uint8_t, 3> asSent{data[0], data[1], data[2]};
  if (farAway && FPendingDate != asSent) {
    FPendingDate = asSent;
    return ErrorAnswer(regerr::kConfirmDate);
  }
  FPendingDate.reset();
  SetNow(*when);
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::SetTime(Data data) {
  if (data.size() != 3) return ErrorAnswer(regerr::kWrongLength);
  if (std::uint8_t e = RequireNoReceipt()) return ErrorAnswer(e);
  const auto hour = DecodeBcd(data.subspan(0, 1));
  const auto minute = DecodeBcd(data.subspan(1, 1));
  const auto second = DecodeBcd(data.subspan(2, 1));
  if (!hour || !minute || !second ||
      !ValidTimeOfDay(static_cast<int>(*hour), static_cast<int>(*minute),
                      static_cast<int>(*second)))
    return ErrorAnswer(regerr::kWrongTime);
  CivilTime c = ToCivil(Now());
  c.hour = static_cast<int>(*hour);
  c.minute = static_cast<int>(*minute);
  c.second = static_cast<int>(*second);
  SetNow(*FromCivil(c));
  return ErrorAnswer(regerr::kOk);
}

Bytes RegisterModel::Beep(Data) {
  return {};
}

}  // namespace feliks::emu
