// Every command family of TFeliksRMK against the emulated register, checked through the
// register's answers, its state read back and its paper tape.
#include <gtest/gtest.h>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "device/register_errors.h"
#include "emulator_fixture.h"

namespace feliks::integration {
namespace {

using device::TFeliksRMK;

// Builds a Currency from a count of kopecks by multiplying by 100, so every sum in these tests
// reads in kopecks: Rub(8990) holds 899000.
Currency Rub(std::int64_t kopecks) {
  return Currency{kopecks * 100};
}

class RegisterCommands : public EmulatorTest {};

// Each model gets its own Connect in the loop; the expected line length and device name differ by
// model, while the serial number is the same for both.
TEST_F(RegisterCommands, DetectsBothModels) {
  struct {
    emu::ModelKind kind;
    device::TDeviceModel model;
    int lineLen;
    const char* name;
  } cases[] = {
      {emu::ModelKind::kFeliksRMK, device::devFeliksRMK, 24, "ФЕЛИКС РМК"},
      {emu::ModelKind::kFeliks80K, device::devFeliks80K, 40, "ФЕЛИКС - 80К"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Connect(c.kind);
    // A skip ends the whole test, so the second model is then not checked either.
    if (IsSkipped()) return;
    EXPECT_EQ(dev.Model(), c.model);
    EXPECT_EQ(dev.LineLen(), c.lineLen);
    std::uint16_t major = 0, minor = 0;
    std::uint8_t lng = 0;
    std::string name;
    EXPECT_EQ(dev.GetDevType(major, minor, lng, name), 0);
    EXPECT_EQ(name, c.name);
    std::string serial;
    EXPECT_EQ(dev.GetECRSerialNum(serial), 0);
    EXPECT_EQ(serial, "00012345");
    std::uint8_t minorVer = 0;
    EXPECT_EQ(dev.GetVersion(major, minorVer, lng), 0);
    // Disables the driver and stops this emulator before the next Connect replaces emu_; gtest
    // runs TearDown once more after the test.
    TearDown();
  }
}

TEST_F(RegisterCommands, SaleReceiptWithDiscountPaymentAndChange) {
  Connect();
  if (IsSkipped()) return;
  ASSERT_EQ(dev.CancelReceipt(), 0);
  ASSERT_EQ(dev.EnterMode(1), 0);
  ASSERT_EQ(dev.OpenDay(), 0);
  ASSERT_EQ(dev.OpenReceipt(1), 0);
  ASSERT_EQ(dev.RegisterItem("Молоко 3,2%", Rub(8990), 2, 1), 0);
  ASSERT_EQ(dev.Discount(1, 1, Rub(980)), 0);
  ASSERT_EQ(dev.RegisterItem("Хлеб\tржаной", Rub(4500), 1, 2), 0);
  device::TECRState state;
  ASSERT_EQ(dev.GetECRState(state), 0);
  // 2 × 8990 − 980 + 4500 = 21500: the discount on the first item lowers the receipt total.
  EXPECT_EQ(state.RecSum, Rub(8990 * 2 - 980 + 4500));
  EXPECT_NE(state.RecState, 0);

  Currency balance, change;
  ASSERT_EQ(dev.PayReceipt(2, Rub(10000), balance, change), 0);
  // A part payment of 10000 by type 2 leaves 21500 − 10000 = 11500 still owed.
  EXPECT_EQ(balance, Rub(21500 - 10000));
  ASSERT_EQ(dev.PayReceipt(1, Rub(20000), balance, change), 0);
  // Paying 20000 by type 1 against the 11500 left gives 8500 back as change.
  EXPECT_EQ(change, Rub(20000 - 11500));
  ASSERT_EQ(dev.CloseReceipt(1, Currency{}), 0);
  EXPECT_EQ(dev.RecType(), 0);
  EXPECT_EQ(dev.ExitMode(), 0);

  const std::string tape = Tape();
  EXPECT_NE(tape.find("Молоко 3,2%"), std::string::npos) << tape;
  // The tab in the item name comes out on the tape as a space.
  EXPECT_NE(tape.find("Хлеб ржаной"), std::string::npos) << tape;
  int rec = 0, day = 0;
  ASSERT_EQ(dev.GetRecDayNums(rec, day), 0);
  EXPECT_GT(rec, 0);
  Currency cash;
  ASSERT_EQ(dev.GetCash(cash), 0);
  // Only the type 1 payment, less its change, reaches the cash total: 20000 − 8500 = 11500.
  EXPECT_EQ(cash, Rub(11500));
}

TEST_F(RegisterCommands, ReturnReceiptAndCancel) {
  Connect();
  if (IsSkipped()) return;
  ASSERT_EQ(dev.EnterMode(1), 0);
  ASSERT_EQ(dev.OpenDay(), 0);
  // Cash is put in before the type 2 receipt is opened; the item below has a fractional quantity
  // of 1.5.
  ASSERT_EQ(dev.Encash(Rub(100000)), 0);
  ASSERT_EQ(dev.OpenReceipt(2), 0);
  ASSERT_EQ(dev.RegisterItem("Возврат", Rub(1000), 1.5, 1), 0);
  ASSERT_EQ(dev.CancelReceipt(), 0);
  device::TECRState state;
  ASSERT_EQ(dev.GetECRState(state), 0);
  EXPECT_EQ(state.RecState, 0);
  // The register refuses an item once its receipt is gone, with its own code and text.
  ASSERT_EQ(dev.OpenReceipt(1), 0);
  // Empties the receipt inside the emulator's model directly, so the driver still sends an item
  // while the register no longer has a receipt.
  emu_->WithModel([](emu::RegisterModel& m) { m.State().receipt = {}; });
  const int r = dev.RegisterItem("x", Rub(100), 1, 1);
  EXPECT_EQ(r, 3655);
  EXPECT_EQ(device::GetDeviceErrorDescription(r), "Чек закрыт – операция невозможна");
}

TEST_F(RegisterCommands, CashInAndOut) {
  Connect();
  if (IsSkipped()) return;
  ASSERT_EQ(dev.EnterMode(1), 0);
  ASSERT_EQ(dev.OpenDay(), 0);
  ASSERT_EQ(dev.Encash(Rub(50000)), 0);
  // A negative amount pays cash out: 50000 − 12345 = 37655 is left.
  ASSERT_EQ(dev.Encash(Rub(-12345)), 0);
  Currency cash;
  ASSERT_EQ(dev.GetCash(cash), 0);
  EXPECT_EQ(cash, Rub(50000 - 12345));
  // Paying out more than is held is refused with the register's code 3653.
  const int r = dev.Encash(Rub(-1000000));
  EXPECT_EQ(r, 3653);
  EXPECT_EQ(device::GetDeviceErrorDescription(r), "В ККМ нет денег для выплаты");
}

TEST_F(RegisterCommands, TablesRoundTrip) {
  Connect();
  if (IsSkipped()) return;
  ASSERT_EQ(dev.EnterMode(4), 0);
  std::string text;
  ASSERT_EQ(dev.SetHeaderFooter(1, "ООО «Ромашка»"), 0);
  ASSERT_EQ(dev.GetHeaderFooter(1, text), 0);
  EXPECT_EQ(text, "ООО ?Ромашка?");  // code page 866 has no guillemets

  ASSERT_EQ(dev.SetOperator(3, "Петрова", "12345678"), 0);
  std::string name, password;
  ASSERT_EQ(dev.GetOperator(3, name, password), 0);
  EXPECT_EQ(name, "Петрова");
  EXPECT_EQ(password, "12345678");

  const std::string sep(1, SystemLocale().decimalSeparator);
  // The tax rate is written with the system decimal separator and comes back with two decimals,
  // 10<sep>5 as 10<sep>50.
  ASSERT_EQ(dev.SetSection(2, "Бакалея", "10" + sep + "5"), 0);
  std::string tax;
  ASSERT_EQ(dev.GetSection(2, name, tax), 0);
  EXPECT_EQ(name, "Бакалея");
  EXPECT_EQ(tax, "10" + sep + "50");

  bool flag = false;
  std::uint8_t byte = 0;
  ASSERT_EQ(dev.SetCommonValueByte(3, 2), 0);
  ASSERT_EQ(dev.GetCommonValueByte(3, byte), 0);
  EXPECT_EQ(byte, 2);
  // The same common value read as a flag is true for the byte 2.
  ASSERT_EQ(dev.GetCommonValueBool(3, flag), 0);
  EXPECT_TRUE(flag);

  // Row 99 is out of range and is refused with 3647.
  const int r = dev.SetHeaderFooter(99, "x");
  EXPECT_EQ(r, 3647);
  EXPECT_EQ(device::GetDeviceErrorDescription(r), "Неверный номер ряда");
  EXPECT_EQ(dev.ExitMode(), 0);

  // The new operator's password opens the sales mode; a wrong one is refused.
  EXPECT_EQ(dev.EnterMode(1, "12345678"), 0);
  const int wrong = dev.EnterMode(1, "99999999");
  EXPECT_EQ(wrong, 3641);
  EXPECT_EQ(device::GetDeviceErrorDescription(wrong), "Неверный пароль");
}

TEST_F(RegisterCommands, ClockAndRegisters) {
  Connect();
  if (IsSkipped()) return;
  // Only the year, month, day and hour of the clock set here are compared; minutes and seconds are
  // not.
  ASSERT_EQ(dev.SetDateTime(MakeOleDate(2027, 3, 14, 15, 9, 26)), 0);
  device::TECRState state;
  ASSERT_EQ(dev.GetECRState(state), 0);
  const DateTimeParts p = SplitOleDate(state.ECRDateTime);
  EXPECT_EQ(p.year, 2027);
  EXPECT_EQ(p.month, 3);
  EXPECT_EQ(p.day, 14);
  EXPECT_EQ(p.hour, 15);
  OleDate when;
  EXPECT_EQ(dev.GetRegAsDateTime(17, 0, 0, when), 0);
  EXPECT_EQ(SplitOleDate(when).year, 2027);

  ASSERT_EQ(dev.EnterMode(1), 0);
  ASSERT_EQ(dev.OpenDay(), 0);
  ASSERT_EQ(dev.Encash(Rub(777)), 0);
  Currency cash;
  // Registers 10 and 8 are only checked for a 0 result, not for their values.
  EXPECT_EQ(dev.GetRegAsCurr(10, 0, 0, cash, 7), 0);
  int number = 0;
  EXPECT_EQ(dev.GetRegAsInt(8, 0, 0, number, 2), 0);
  std::uint8_t stateCode = 0, flags = 0;
  EXPECT_EQ(dev.GetECRStateCode(stateCode, flags), 0);
  EXPECT_EQ(dev.Beep(), 0);
}

TEST_F(RegisterCommands, PrintingBarcodesCutAndDrawer) {
  // The 80K model is used here; its 40-character line sets where the tape wraps the QR text.
  Connect(emu::ModelKind::kFeliks80K);
  if (IsSkipped()) return;
  ASSERT_EQ(dev.PrintString("Строка\tтекста"), 0);
  ASSERT_EQ(dev.PrintHeader(), 0);
  ASSERT_EQ(dev.PrintFooter(), 0);
  ASSERT_EQ(dev.PrintBarcode(device::btEAN13, "4600000000017"), 0);
  ASSERT_EQ(dev.PrintBarcode(device::btEAN8, "12345670"), 0);
  const std::string qr = "https://check.example/?t=20270314T1509&s=215.00&fn=9999078900004312";
  ASSERT_EQ(dev.PrintBarcode(device::btQR, qr), 0);
  ASSERT_EQ(dev.Cut(), 0);
  ASSERT_EQ(dev.OpenDrawer(), 0);
  const std::string tape = Tape();
  EXPECT_NE(tape.find("Строка текста"), std::string::npos) << tape;
  std::string joined = tape;  // the tape wraps the QR text at the line width
  std::erase(joined, '\n');
  EXPECT_NE(joined.find(qr), std::string::npos) << tape;
  // The EAN-13 label is followed on the next line by the first twelve digits, indented, without
  // the last digit.
  EXPECT_NE(tape.find("[EAN-13]\n             460000000001"), std::string::npos) << tape;
  EXPECT_NE(tape.find("ОТРЕЗ"), std::string::npos) << tape;
  EXPECT_NE(tape.find("ДЕНЕЖНЫЙ ЯЩИК"), std::string::npos) << tape;
}

TEST_F(RegisterCommands, ReportsWaitForTheRegister) {
  Connect();
  if (IsSkipped()) return;
  // Sets the emulator's report-polls state to 2; the X, Z and journal reports below must each
  // still end with 0.
  Control("state report-polls 2");
  ASSERT_EQ(dev.EnterMode(1), 0);
  ASSERT_EQ(dev.OpenDay(), 0);
  ASSERT_EQ(dev.CancelReceipt(), 0);
  ASSERT_EQ(dev.EnterMode(2), 0);
  EXPECT_EQ(dev.XReport(1), 0);
  ASSERT_EQ(dev.EnterMode(3), 0);
  EXPECT_EQ(dev.ZReport(), 0);
  int rec = 0, day = 0;
  ASSERT_EQ(dev.GetRecDayNums(rec, day), 0);
  EXPECT_EQ(dev.ExitMode(), 0);

  // Mode 6 takes the journal and the reports by day numbers and by dates, here today to today.
  ASSERT_EQ(dev.EnterMode(6), 0);
  EXPECT_EQ(dev.PrintDayJournal(1), 0);
  EXPECT_EQ(dev.PrintRepByDays(1, 1, true), 0);
  const OleDate today = LocalNow();
  EXPECT_EQ(dev.PrintRepByDates(today, today, false), 0);
  EXPECT_EQ(dev.ExitMode(), 0);
}

TEST_F(RegisterCommands, PrinterTroubleAfterAReport) {
  Connect();
  if (IsSkipped()) return;
  ASSERT_EQ(dev.EnterMode(2), 0);
  // With the printer offline the report ends with 3605, the code this file's later case pairs with
  // having no link to the receipt printer.
  Control("state printer offline");
  // The report is accepted and printed; the state flags then tell of the printer.
  EXPECT_EQ(dev.XReport(1), 3605);
  Control("state printer online");
  EXPECT_EQ(dev.ExitMode(), 0);
}

TEST_F(RegisterCommands, InjectedRegisterErrorsKeepTheirTexts) {
  Connect();
  if (IsSkipped()) return;
  // Each case injects one register error, runs one command, and expects the driver's code and
  // exact text; the trailing space in the overheat text is part of the expected string.
  struct {
    const char* control;
    std::function<int(TFeliksRMK&)> op;
    int expected;
    const char* text;
  } cases[] = {
      {"fault error 128 103", [](TFeliksRMK& d) { return d.OpenDrawer(); }, 3604, "Нет бумаги"},
      {"fault error 82 140", [](TFeliksRMK& d) { return d.ExitMode(); }, 3641, "Неверный пароль"},
      {"fault error 108 104", [](TFeliksRMK& d) { return d.PrintHeader(); }, 3605,
       "Нет связи с принтером чеков"},
      {"fault error 76 209", [](TFeliksRMK& d) { return d.PrintString("x"); }, 3710,
       "Перегрев головки принтера "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Control(c.control);
    const int r = c.op(dev);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(device::GetDeviceErrorDescription(r), c.text);
    // Clearing the fault after each case keeps it from reaching the next command.
    Control("fault clear");
  }
}

}  // namespace
}  // namespace feliks::integration
