// Every fiscal method of the driver, through the dispatch entry point, against the emulator.
#include <stdlib.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "core/text.h"
#include "driver_fixture.h"
#include "fiscal/layout.h"

namespace feliks::fiscal::testing {
namespace {

// Runs each of the driver's fiscal and service methods by name through the host's dispatch call,
// with an emulated register on the other end of the line. After each call a test checks the result
// code and texts, the emulator's state and printed tape, and the command bytes that crossed the
// wire. ResetFrames is called just before the call under test, so Commands() holds only that
// call's frames. Tests share one register per fixture, so the cases inside a test run against the
// state the earlier cases left behind. DebugLog adds a temporary log folder and the FELIKS_TRACE
// switch, and Driver80K swaps in the wider model.
constexpr int kSaleItem = 0x48;
// The return test counts these frames to show that payments after the one covering the total are
// dropped, and the refusal test injects its error here.
constexpr int kPayment = 0x99;
// Each printed text line costs one frame of this command. The wrap test counts these frames, and
// the non-fiscal failure test refuses the first one.
constexpr int kPrintLine = 0x4C;

// PrintReceipt's InData is a list of exactly three tables in this order. The row and column
// numbers in the detail texts count within these tables, starting at 0.
Variant Receipt(const std::vector<Item>& items, const std::vector<Payment>& payments,
                const Common& common) {
  return List({ItemTable(items), PaymentTable(payments), CommonParams(common)});
}

// Matches only a whole line. Expected strings must therefore carry the padding spaces the layout
// adds, as in the centred header lines.
bool TapeHas(const std::vector<std::string>& tape, std::string_view line) {
  return std::find(tape.begin(), tape.end(), line) != tape.end();
}

class DriverMethods : public DriverTest {};

// Enable has already run in the fixture, so these values were read from the emulator's default
// model, which prints 24-character lines.
TEST_F(DriverMethods, EnableReadsSerialNumberAndLineWidth) {
  EXPECT_EQ(driver_->ECRSerialNum(), "00012345");
  EXPECT_EQ(driver_->LineLen(), 24);
  EXPECT_EQ(driver_->Model(), device::devFeliksRMK);
  ExpectRegisterIdle("after enable");
}

// Every malformed InData from BadShapes must fail with the same code and host text. An empty frame
// list and an unchanged document number show that the check comes before any frame is sent.
TEST_F(DriverMethods, WrongInDataShapesNeverReachTheRegister) {
  OpenShift();
  const emu::RegisterState before = State();
  ResetFrames();
  for (const ShapeCase& c : BadShapes()) {
    const Outcome o = Call(c.method, c.in);
    EXPECT_EQ(o.code, rc::kBadParameters) << c.method;
    EXPECT_EQ(o.text, "Ошибка входных параметров команды") << c.method;
  }
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(State().documentNumber, before.documentNumber);
}

TEST_F(DriverMethods, FiscalSaleWithDiscountSurchargeAndChange) {
  OpenShift();
  const int numberBefore = State().nextReceiptNumber;
  Item bread{"Хлеб", 1, 10.5, 2, 1.0, 5};  // 21.00 - 1.00
  Item milk{"Молоко", 2, 70, 1, -3.0, 4};  // 70.00 + 3.00
  Common common;
  common.total = 93;
  common.header = "Добро пожаловать";
  common.extra = "Спасибо!";
  // Worked total: bread 10.50 × 2 = 21.00 less 1.00 gives 20.00, and milk 70.00 plus 3.00 gives
  // 73.00, which makes 93.00. The payments of 50 by type 4 and 100 by type 1 come to 150.
  const Outcome o = Call("PrintReceipt", Receipt({bread, milk}, {{4, 50}, {1, 100}}, common));
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  const emu::RegisterState s = State();
  // Shift counters are in hundredths, so 93.00 reads as 9300.
  EXPECT_EQ(s.shift.sales, 9300);
  EXPECT_EQ(s.shift.saleReceipts, 1);
  EXPECT_EQ(s.nextReceiptNumber, numberBefore + 1);
  EXPECT_EQ(s.cashInDrawer, 4300);  // 100 cash in, 57 change back
  const VariantArray& out = o.out.AsArray();
  // Output element 1 is the number the register held as next before the call, which is the receipt
  // just printed.
  EXPECT_EQ(out.At(1).AsInt32(), numberBefore);  // the receipt just printed
  EXPECT_EQ(out.At(3).Kind(), VarKind::Date);
  const std::vector<std::string> tape = reg_.TapeLines();
  // The centred texts are padded in 24 characters: the 16-character header gets 4 spaces on each
  // side, and the 8-character farewell gets 8.
  EXPECT_TRUE(TapeHas(tape, "    Добро пожаловать    "));
  EXPECT_TRUE(TapeHas(tape, "Хлеб"));
  EXPECT_TRUE(TapeHas(tape, "        Спасибо!        "));
  ExpectRegisterIdle("after the sale");
}

TEST_F(DriverMethods, ReturnReceiptAndFirstPaymentCoveringTheTotal) {
  OpenShift();
  // A sale comes first, so the return below has something to give back.
  ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Сок", 1, 80, 1}}, {{1, 100}}, {})).ok);
  // Frames are cleared after the sale, so the counts below cover only the return.
  ResetFrames();
  Common ret;
  // kind 1 makes the receipt a return: it adds to the returns counters instead of the sales.
  ret.kind = 1;
  const Outcome o =
      Call("PrintReceipt", Receipt({{"Сок", 1, 80, 1}}, {{1, 80}, {4, 20}, {2, 0}}, ret));
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  EXPECT_EQ(State().shift.returns, 8000);
  EXPECT_EQ(State().shift.returnReceipts, 1);
  const std::vector<int> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kPayment), 1);  // the rest not sent
  // No sale-item frames are sent, so the return's row travels by some other command.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kSaleItem), 0);
  ExpectRegisterIdle("after the return");
}

TEST_F(DriverMethods, UseTaxesSendsTheTaxGroupAsDepartment) {
  OpenShift();
  // With UseTaxes on, the row's tax group goes to the register in the department field.
  driver_->SetSettingValue("UseTaxes", Variant(true));
  Item item{"Вода", 1, 30, 1};
  item.tax = 3;
  ASSERT_TRUE(Call("PrintReceipt", Receipt({item}, {{1, 30}}, {})).ok);
  // The tape is compared with the name the emulator itself holds for department 3, indented by two
  // spaces, rather than with a literal.
  EXPECT_TRUE(TapeHas(reg_.TapeLines(), "  " + reg_.WithModel([](emu::RegisterModel& m) {
    return m.DepartmentName(3);
  })));
}

TEST_F(DriverMethods, NonFiscalReceiptIsLaidOutByTheDriver) {
  // The Russian locale gives comma decimals and the Russian labels in the expected lines.
  driver_->SetLocale(Locale::Russian());
  Item item{"Хлеб", 3, 10.5, 2, 1, 5};
  Common common;
  common.fiscal = false;
  common.total = 20;
  common.number = 42;
  common.trailer = "До свидания";
  common.cashier = "Иванова";
  // Trace: 2 × 10.50 = 21.00 in department 3, less a 5 % discount of 1.00, gives 20.00, paid by
  // one payment labelled with its own name. No shift is opened, because a non-fiscal receipt needs
  // none.
  const Outcome o = Call("PrintReceipt", Receipt({item}, {{1, 20, "Наличными"}}, common));
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  const std::vector<std::string> expected = {"-------- ПРОДАЖА -------",
                                             "Хлеб",
                                             "    2,000*....10,50     ",
                                             "3..................21,00",
                                             "СКИДКА 5,00%........1,00",
                                             "------------------------",
                                             "ИТОГО..............20,00",
                                             "ОПЛАТА:",
                                             "Наличными..........20,00",
                                             "До свидания",
                                             "КАССИР Ив ККМ N 00012345",
                                             "12/12/26 10:30   ЧЕК42",
                                             "",
                                             "",
                                             "",
                                             "",
                                             ""};
  std::vector<std::string> tape = reg_.TapeLines();
  ASSERT_GE(tape.size(), expected.size());
  // Lines from earlier printouts are trimmed away, keeping only as many trailing lines as
  // expected, including the five empty feed lines.
  tape.erase(tape.begin(), tape.end() - static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_EQ(tape, expected);
  // The driver lays out the whole printout itself as plain text, so no sale is recorded on the
  // shift.
  EXPECT_EQ(State().shift.saleReceipts, 0);  // nothing fiscal
  ExpectRegisterIdle("after the printout");
}

TEST_F(DriverMethods, NonFiscalPrintFailureCancelsThenLeavesTheMode) {
  Common common;
  common.fiscal = false;
  // The first printed line (the sale header) is refused.
  ResetFrames();
  // The error is set on the first print-line frame, which is the sale header.
  reg_.WithModel([](emu::RegisterModel& m) { m.InjectError(kPrintLine, 0x0A, 1); });
  const Outcome o = Call("PrintReceipt", Receipt({{"Хлеб", 1, 1, 1}}, {{1, 1}}, common));
  // Refusals from the register come back as kRegisterErrorBase plus the register's own error code.
  EXPECT_EQ(o.code, rc::kRegisterErrorBase + 0x0A);
  std::vector<int> commands = Commands();
  // The first print-line frame is the refused one, so the tail after it is checked exactly.
  const auto refused = std::find(commands.begin(), commands.end(), kPrintLine);
  ASSERT_NE(refused, commands.end());
  // After the refused line: the cancel's state read (no receipt open, so no cancel command),
  // then the mode exit; nothing else is printed.
  EXPECT_EQ(std::vector<int>(refused + 1, commands.end()), (std::vector<int>{0x3F, 0x52, 0x52}));
  ExpectRegisterIdle("after the failed printout");
}

TEST_F(DriverMethods, RegisterRefusalMidReceiptCancelsAndReportsTheFirstFailure) {
  OpenShift();
  const int numberBefore = State().nextReceiptNumber;
  // A first, successful receipt fixes the expected receipt number and gives the cancelled count a
  // baseline.
  ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Один", 1, 1, 1}}, {{1, 1}}, {})).ok);
  // The payment of the next receipt, after its three items, is refused with error 0x0A.
  std::vector<Item> items = {{"Один", 1, 1, 1}, {"Два", 1, 1, 1}, {"Три", 1, 1, 1}};
  // The error is set before ResetFrames, and set after the first receipt, so the first receipt
  // prints normally.
  reg_.WithModel([](emu::RegisterModel& m) { m.InjectError(kPayment, 0x0A, 1); });
  ResetFrames();
  const Outcome o = Call("PrintReceipt", Receipt(items, {{1, 3}}, {}));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.code, rc::kRegisterErrorBase + 0x0A);
  // The host text is the driver's description for this exact code, not the unknown-error text.
  EXPECT_EQ(o.text, driver_->GetDriverResultDescription(rc::kRegisterErrorBase + 0x0A));
  EXPECT_NE(o.text, "Неизвестная ошибка");
  const emu::RegisterState s = State();
  EXPECT_EQ(s.nextReceiptNumber, numberBefore + 1);  // only the first receipt
  EXPECT_EQ(s.shift.cancelledReceipts, 1);
  const std::vector<int> commands = Commands();
  // All three items were sent before the refused payment, so the receipt was open and had to be
  // cancelled. The cancel shows in cancelledReceipts, while the receipt number does not advance.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kSaleItem), 3);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x4A), 0);  // never closed
  ExpectRegisterIdle("after the refusal");
}

// Rows the register would refuse once the receipt is open are refused before it opens: the
// same codes, nothing printed, and the detail names the row.
TEST_F(DriverMethods, RowsTheRegisterRefusesAreCheckedBeforeTheReceiptOpens) {
  OpenShift();
  // Each case names its table cell as the detail must give it. Rows and columns start at 0:
  // payment type 7 is the second payment row, so row 1, and the department sits in item column 3.
  const struct {
    const char* name;
    std::vector<Item> items;
    std::vector<Payment> payments;
    int code;
    const char* where;
  } cases[] = {
      {"payment type 7",
       {{"Товар", 1, 5, 1}},
       {{1, 0}, {7, 5}},
       rc::kPaymentOutOfRange,
       "PaymentTable row 1, column 0"},
      {"payment type 0",
       {{"Товар", 1, 5, 1}},
       {{0, 5}},
       rc::kPaymentOutOfRange,
       "PaymentTable row 0, column 0"},
      {"department 100",
       {{"Товар", 1, 5, 1}, {"Ещё", 100, 5, 1}},
       {{1, 10}},
       rc::kBadParameters,
       "ItemTable row 1, column 3"},
      {"a negative price",
       {{"Товар", 1, -5, 1}},
       {{1, 5}},
       rc::kBadParameters,
       "ItemTable row 0, column 4"},
      {"a negative payment",
       {{"Товар", 1, 5, 1}},
       {{4, -5}, {1, 10}},
       rc::kBadParameters,
       "PaymentTable row 0, column 1"},
  };
  // The cases run one after another on the same open shift, so each case takes its own
  // before-snapshot.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t tape = reg_.TapeLines().size();
    const emu::RegisterState before = State();
    const Outcome o = Call("PrintReceipt", Receipt(c.items, c.payments, {}));
    EXPECT_EQ(o.code, c.code) << o.text;
    EXPECT_NE(driver_->LastResultDetail().find(c.where), std::string::npos)
        << driver_->LastResultDetail();
    // An unchanged tape and an unchanged cancelled count together show that no receipt was opened
    // and then cancelled. The refusal came before the first frame.
    EXPECT_EQ(reg_.TapeLines().size(), tape);
    EXPECT_EQ(State().shift.cancelledReceipts, before.shift.cancelledReceipts);
    ExpectRegisterIdle(c.name);
  }
}

// The host's text is printed whole: a line past the register's 42 characters goes on in the
// next printed line.
TEST_F(DriverMethods, PrintTextWrapsLongLines) {
  // 40 + 10 + 40 + 4 = 94 characters, which is 42 + 42 + 10 on the register's 42-character lines.
  const std::string longLine = std::string(40, 'a') + "0123456789" + std::string(40, 'b') + "-end";
  const std::size_t from = reg_.TapeLines().size();
  ResetFrames();
  // The two lines travel as one string joined by "\r\n". The driver splits the string at that
  // break.
  ASSERT_TRUE(Call("PrintText", List({Variant(longLine + "\r\nкоротко"), Variant(true)})).ok);
  // Three printed lines carry the long one (42 + 42 + 10 characters), one the short one.
  const std::vector<int> commands = Commands();
  // At least four frames, not exactly four, because feed lines after the text may add more.
  EXPECT_GE(std::count(commands.begin(), commands.end(), kPrintLine), 4);
  std::string printed;
  const std::vector<std::string> tape = reg_.TapeLines();
  // The new tape lines are joined with nothing between them. Wrapping adds no characters of its
  // own, so the long line followed directly by the short one must appear whole.
  for (std::size_t i = from; i < tape.size(); ++i) printed += tape[i];
  EXPECT_NE(printed.find(longLine + "коротко"), std::string::npos) << printed;
}

TEST_F(DriverMethods, OpeningAnOpenShiftSaysItIsOpen) {
  OpenShift();
  const Outcome again = Call("OpenDay", List({Variant("1"), Variant("Иванова")}));
  // The register itself refuses, so the code is register-based. The driver's detail adds the shift
  // number the register reported.
  EXPECT_EQ(again.code, rc::kRegisterErrorBase + 0x66) << again.text;
  EXPECT_NE(driver_->LastResultDetail().find("the shift is already open (shift 1)"),
            std::string::npos)
      << driver_->LastResultDetail();
  ExpectRegisterIdle("after the refusal");
}

TEST_F(DriverMethods, EncashDirections) {
  OpenShift();
  // Direction 1 puts money in and 0 takes it out, and the drawer counts in hundredths: 100.00 in
  // gives 10000, and 40.00 out leaves 6000.
  ASSERT_TRUE(Call("Encash", List({Variant(1), Variant(Money(100))})).ok);
  EXPECT_EQ(State().cashInDrawer, 10000);
  ASSERT_TRUE(Call("Encash", List({Variant(0), Variant(Money(40))})).ok);
  EXPECT_EQ(State().cashInDrawer, 6000);
  EXPECT_EQ(State().shift.cashOut, 4000);
  ResetFrames();
  // A zero amount still answers ok. The count below shows that the command 0x49 is left out in
  // that case.
  ASSERT_TRUE(Call("Encash", List({Variant(1), Variant(0)})).ok);
  const std::vector<int> commands = Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x49), 0);
  ExpectRegisterIdle("after cash");
}

TEST_F(DriverMethods, ShiftAndReports) {
  // No shift is open on a fresh emulator, so OpenDay opens shift 1. The Z report then closes it
  // and records it as the last closed shift.
  Outcome o = Call("OpenDay", List({Variant("1"), Variant("Иванова")}));
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  EXPECT_TRUE(State().shiftOpen);
  o = Call("PrintXReport");
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  EXPECT_EQ(o.out.AsArray().At(0).AsInt32(), 1);  // the open shift
  o = Call("PrintZReport");
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  EXPECT_FALSE(State().shiftOpen);
  EXPECT_EQ(State().lastClosedShift, 1);
  ExpectRegisterIdle("after the Z report");
  // The extended reports run after the Z report, with the shift closed. Each gets two dates and
  // the shift range 1 to 1.
  for (int type : {3, 4, 9, 12, 13}) {
    o = Call("PrintExtReport", List({Variant(type), Variant(LocalNow()), Variant(LocalNow()),
                                     Variant(1), Variant(1)}));
    EXPECT_TRUE(o.ok) << type << ": " << o.code << " " << o.text;
    ExpectRegisterIdle("after an extended report");
  }
  ResetFrames();
  // Type 5 is refused by the driver as unsupported, before any frame is sent.
  o = Call("PrintExtReport", List({Variant(5)}));
  EXPECT_EQ(o.code, rc::kCommandNotSupported);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(DriverMethods, CountersAreReadInsideOrOutsideTheModeAsEachOperationSays) {
  // X and Z read the counters and then leave the mode; the extended reports and the cash
  // operations leave the mode first and then read them.
  constexpr int kState = 0x3F;
  constexpr int kExit = 0x52;
  const std::vector<int> readThenExit = {kState, kExit, kExit};
  const std::vector<int> exitThenRead = {kExit, kExit, kState};
  const Variant now(LocalNow());
  struct Case {
    const char* method;
    Variant in;
    // Holds a reference to readThenExit or exitThenRead, which outlive the array.
    const std::vector<int>& tail;
  } cases[] = {
      {"OpenDay", Variant(), readThenExit},
      {"PrintXReport", Variant(), readThenExit},
      {"Encash", List({Variant(1), Variant(Money(10))}), exitThenRead},
      {"Encash", List({Variant(0), Variant(Money(10))}), exitThenRead},
      {"PrintExtReport", List({Variant(3), now, now, Variant(1), Variant(1)}), exitThenRead},
      {"PrintExtReport", List({Variant(4), now, now, Variant(1), Variant(1)}), exitThenRead},
      {"PrintZReport", Variant(), readThenExit},
      {"PrintExtReport", List({Variant(9), now, now, Variant(1), Variant(1)}), exitThenRead},
      {"PrintExtReport", List({Variant(12), now, now, Variant(1), Variant(1)}), exitThenRead},
      {"PrintExtReport", List({Variant(13), now, now, Variant(1), Variant(1)}), exitThenRead},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " #" + std::to_string(index++));
    ResetFrames();
    const Outcome o = Call(c.method, c.in);
    ASSERT_TRUE(o.ok) << o.code << " " << o.text;
    const std::vector<int> commands = Commands();
    ASSERT_GE(commands.size(), c.tail.size());
    // Only the last frames are compared. The frames before them differ from one operation to the
    // next.
    EXPECT_EQ(std::vector<int>(commands.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                               commands.end()),
              c.tail);
    // The counters still reach the host: the shift the next document belongs to.
    EXPECT_EQ(o.out.AsArray().At(0).AsInt32(), State().lastClosedShift + 1);
  }
}

TEST_F(DriverMethods, StateCountersAndClock) {
  // The drawer and cover flags are set directly in the model, so the state query has known values
  // to report.
  reg_.WithModel([](emu::RegisterModel& m) {
    m.State().drawerOpen = true;
    m.State().coverOpen = false;
  });
  Outcome o = Call("GetFPStateInfo");
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  const VariantArray& state = o.out.AsArray();
  ASSERT_EQ(state.Size(), 11u);
  EXPECT_EQ(state.At(5).AsInt32(), 1);   // shift closed
  EXPECT_EQ(state.At(8).AsInt32(), 0);   // cover shut
  EXPECT_EQ(state.At(1).AsInt32(), -1);  // not reported by this register
  EXPECT_EQ(state.At(10).AsString(), "00012345");

  OpenShift();
  ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Товар", 1, 12.5, 2}}, {{1, 25}}, {})).ok);
  o = Call("GetCountersInfo");
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  // The counters come as a nested array in output element 0 and have 20 entries. Output element 1
  // is left empty.
  const VariantArray& counters = o.out.AsArray().At(0).AsArray();
  ASSERT_EQ(counters.Size(), 20u);
  // Entries this register does not fill come back Empty rather than as zero.
  for (int empty : {3, 4, 7, 8, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(counters.At(empty).IsEmpty());
  EXPECT_EQ(counters.At(0).Kind(), VarKind::Currency);
  EXPECT_EQ(counters.At(15).Kind(), VarKind::Int32);
  EXPECT_TRUE(o.out.AsArray().At(1).IsEmpty());

  o = Call("GetLastDocInfo");
  ASSERT_TRUE(o.ok);
  // The last document is the receipt printed above, one below the next receipt number.
  EXPECT_EQ(o.out.AsArray().At(1).AsInt32(), State().nextReceiptNumber - 1);

  const OleDate when = MakeOleDate(2027, 1, 2, 3, 4, 5);
  ASSERT_TRUE(Call("SetDateTime", List({Variant(when)})).ok);
  o = Call("GetDateTime");
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  // The tolerance is 5 seconds written in days, 5 / 86400, because the emulated clock keeps
  // running between the set and the read.
  EXPECT_NEAR(o.out.AsArray().At(0).AsDate().days, when.days, 5.0 / 86400);

  ASSERT_TRUE(Call("OpenDrawer").ok);
  EXPECT_TRUE(State().drawerOpen);
}

// The counters are the figures the X report prints for the same shift: the cash in the drawer,
// the running total, the shift's sales, returns, deposits, withdrawals and receipt counts.
TEST_F(DriverMethods, CountersAgreeWithTheXReport) {
  OpenShift();
  // Sequence: deposit 500, sale of 25 paid by type 1, sale of 40 paid by type 4, return of 10,
  // withdrawal of 100. Each counter in the rows below then has a non-zero figure to compare.
  ASSERT_TRUE(Call("Encash", List({Variant(1), Variant(Money(500))})).ok);
  ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Товар", 1, 12.5, 2}}, {{1, 25}}, {})).ok);
  ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Чай", 1, 40, 1}}, {{4, 40}}, {})).ok);
  Common giveBack;
  giveBack.kind = 1;
  ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Чай", 1, 10, 1}}, {{1, 10}}, giveBack)).ok);
  ASSERT_TRUE(Call("Encash", List({Variant(0), Variant(Money(100))})).ok);
  const Outcome o = Call("GetCountersInfo");
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  const VariantArray& counters = o.out.AsArray().At(0).AsArray();

  // The search starts after the tape as it stood before the X report, so figures from earlier
  // printouts cannot match.
  const std::size_t from = reg_.TapeLines().size();
  ASSERT_TRUE(Call("PrintXReport").ok);
  const std::vector<std::string> tape = reg_.TapeLines();
  // The figure the report prints beside `label`, as the counters give it.
  const auto printed = [&](std::string_view label) {
    for (std::size_t i = from; i < tape.size(); ++i) {
      // The label must open the line and be followed by a space. A longer label that begins with
      // the same words then does not match it.
      if (tape[i].rfind(label, 0) == 0 && tape[i].size() > label.size() &&
          tape[i][label.size()] == ' ') {
        // The figure is whatever follows the last space or '=' in the line.
        std::string figure = tape[i].substr(tape[i].find_last_of(" =") + 1);
        return figure;
      }
    }
    ADD_FAILURE() << "no " << label << " on the X report";
    return std::string();
  };
  const auto money = [](const Variant& v) {
    char text[32];
    // Currency is held in units of 1/10000, so 650000 becomes "65.00", the form the report prints.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v.AsCurrency().scaled) / 10000);
    return std::string(text);
  };
  const struct {
    int element;
    const char* label;
  } rows[] = {
      {2, "НАЛИЧНОСТЬ"}, {19, "НЕОБНУЛ. СУММА"}, {5, "ПРОДАЖИ"},
      {6, "ВОЗВРАТЫ"},   {18, "ВНЕСЕНИЯ"},       {17, "ВЫПЛАТЫ"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(money(counters.At(row.element)), printed(row.label)) << "element " << row.element;
  }
  // The receipt counts are plain integers: element 16 holds sale receipts and element 15 holds
  // return receipts.
  EXPECT_EQ(std::to_string(counters.At(16).AsInt32()), printed("ЧЕКОВ ПРОДАЖИ"));
  EXPECT_EQ(std::to_string(counters.At(15).AsInt32()), printed("ЧЕКОВ ВОЗВРАТА"));
}

// The register keeps two-digit years read back as 20yy: any other date, and any double that is
// no date at all, is refused before anything reaches the register. (The non-fiscal printout's
// date is only printed text: see DebugLog.NonFiscalCopyPrintsAnyDate.)
TEST_F(DriverMethods, DatesTheRegisterCannotHoldAreRefusedUnsent) {
  OpenShift();
  const double inf = std::numeric_limits<double>::infinity();
  const OleDate fine = MakeOleDate(2026, 3, 1);
  const OleDate outside[] = {
      OleDate{1e300},
      OleDate{-1e300},
      OleDate{1e15},
      OleDate{-1e15},
      OleDate{inf},
      OleDate{-inf},
      OleDate{std::numeric_limits<double>::quiet_NaN()},
      OleDate{0.0},                           // 1899-12-30
      MakeOleDate(1999, 12, 31, 23, 59, 59),  // would be set as 2099
      MakeOleDate(2100, 1, 1),                // would be set as 2000
  };
  // Each bad value is tried through all three entry points that take a date: the clock, and either
  // end of a report range.
  for (const OleDate date : outside) {
    const ShapeCase cases[] = {
        {"SetDateTime", List({Variant(date)}),
         "InData element 0 (FPDate): the date must lie in the register's years 2000 to 2099"},
        {"PrintExtReport", List({Variant(12), Variant(date), Variant(fine)}),
         "InData elements 1 and 2 (BeginDate, EndDate): the dates must lie in the register's "
         "years 2000 to 2099"},
        {"PrintExtReport", List({Variant(12), Variant(fine), Variant(date)}),
         "InData elements 1 and 2 (BeginDate, EndDate)"},
    };
    for (const ShapeCase& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + std::to_string(date.days));
      const emu::RegisterState before = State();
      const std::size_t tapeBefore = reg_.TapeLines().size();
      ResetFrames();
      const Outcome o = Call(c.method, c.in);
      EXPECT_EQ(o.code, rc::kBadParameters);
      EXPECT_NE(driver_->LastResultDetail().find(c.detail), std::string::npos)
          << driver_->LastResultDetail();
      // No frames, an unchanged tape and an unchanged document number show the refusal came before
      // the register was touched.
      EXPECT_TRUE(Commands().empty());
      EXPECT_EQ(reg_.TapeLines().size(), tapeBefore);
      EXPECT_EQ(State().documentNumber, before.documentNumber);
    }
  }
  // The ends of the window are taken.
  for (const OleDate date : {MakeOleDate(2000, 1, 1), MakeOleDate(2099, 12, 31, 23, 59, 59)}) {
    const Outcome o = Call("SetDateTime", List({Variant(date)}));
    EXPECT_TRUE(o.ok) << o.code << " " << o.text;
    const Outcome read = Call("GetDateTime");
    ASSERT_TRUE(read.ok) << read.code << " " << read.text;
    EXPECT_EQ(SplitOleDate(read.out.AsArray().At(0).AsDate()).year, SplitOleDate(date).year);
  }
}

// Values with no exact wire form (amounts beyond 2 147 483 647 hundredths, quantities beyond
// as many thousandths, departments above 99, shift numbers above 9999, QR data over 15 blocks)
// are refused with 1004 before the first command: never a wrong number on a document, never a
// receipt begun and cancelled.
TEST_F(DriverMethods, ValuesTheWireCannotCarryAreRefusedUnsent) {
  OpenShift();
  // 21474836.48 × 100 = 2147483648 hundredths, one past the largest signed 32-bit value.
  const double tooMuch = 21474836.48;  // one hundredth beyond the wire
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Builds a receipt with one item and one payment of type 1 for `paid`.
  auto sale = [](Item item, double paid = 1) { return Receipt({item}, {{1, paid}}, {}); };
  const ShapeCase cases[] = {
      {"PrintReceipt", sale({"Цена", 1, tooMuch, 1}), "ItemTable row 0, column 4: the price"},
      {"PrintReceipt", sale({"Количество", 1, 1, 2147483.648}),
       "ItemTable row 0, column 5: the quantity"},
      {"PrintReceipt", sale({"Количество NaN", 1, 1, nan}),
       "ItemTable row 0, column 5: the quantity"},
      {"PrintReceipt", sale({"Количество меньше нуля", 1, 1, -1}),
       "ItemTable row 0, column 5: the quantity"},
      {"PrintReceipt", sale({"Отдел 100", 100, 1, 1}),
       "ItemTable row 0, column 3: the department must lie between 0 and 99, got 100"},
      {"PrintReceipt", sale({"Отдел 256", 256, 1, 1}),  // would travel as department 0
       "ItemTable row 0, column 3: the department must lie between 0 and 99, got 256"},
      {"PrintReceipt", sale({"Отдел -1", -1, 1, 1}), "ItemTable row 0, column 3"},
      {"PrintReceipt", sale({"Скидка", 1, 1, 1, tooMuch}),
       "ItemTable row 0, column 7: the discount"},
      {"PrintReceipt", sale({"Надбавка", 1, 1, 1, -tooMuch}),
       "ItemTable row 0, column 7: the discount"},
      {"PrintReceipt", sale({"Оплата", 1, 1, 1}, tooMuch), "PaymentTable row 0, column 1"},
      {"PrintReceipt",
       Receipt({{"Вторая строка", 1, 1, 1}, {"Отдел 120", 120, 1, 1}}, {{1, 2}}, {}),
       "ItemTable row 1, column 3: the department must lie between 0 and 99, got 120"},
      {"Encash", List({Variant(1), Variant(Money(tooMuch))}), "InData element 1 (Sum)"},
      {"Encash", List({Variant(0), Variant(Money(tooMuch))}), "InData element 1 (Sum)"},
      {"Encash", List({Variant(1), Variant(Currency{std::numeric_limits<std::int64_t>::min()})}),
       "InData element 1 (Sum)"},
      {"PrintExtReport", List({Variant(13), Variant(), Variant(), Variant(1), Variant(10000)}),
       "InData elements 3 and 4 (BeginDay, EndDay): shift numbers must lie between 0 and 9999"},
      {"PrintExtReport", List({Variant(13), Variant(), Variant(), Variant(-1), Variant(1)}),
       "InData elements 3 and 4 (BeginDay, EndDay)"},
      {"PrintExtReport", List({Variant(9), Variant(), Variant(), Variant(10000)}),
       "InData elements 3 and 4 (BeginDay, EndDay)"},
      {"PrintEGAISSubReport",
       List({Variant("7700000000"), Variant("770001001"), Variant(1),
             Variant(std::string(15 * 32, 'q')), Variant("подпись")}),
       "InData element 3 (QRCodeData): longer than the register's QR code holds"},
  };
  // The cases run in turn on the same open shift. Each one is checked the same way as in the date
  // test above.
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.method);
    const emu::RegisterState before = State();
    const std::size_t tapeBefore = reg_.TapeLines().size();
    ResetFrames();
    const Outcome o = Call(c.method, c.in);
    EXPECT_EQ(o.code, rc::kBadParameters) << o.text;
    // The host text is the same for every case. Only the detail tells them apart.
    EXPECT_EQ(o.text, "Ошибка входных параметров команды");
    EXPECT_NE(driver_->LastResultDetail().find(c.detail), std::string::npos)
        << driver_->LastResultDetail();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(reg_.TapeLines().size(), tapeBefore);
    EXPECT_EQ(State().documentNumber, before.documentNumber);
  }
  // The largest values that do fit travel.
  const double most = 21474836.47;
  EXPECT_TRUE(Call("Encash", List({Variant(1), Variant(Money(most))})).ok);
  const Outcome egais =
      Call("PrintEGAISSubReport", List({Variant("7700000000"), Variant("770001001"), Variant(1),
                                        Variant(std::string(15 * 32 - 1, 'q')), Variant("x")}));
  EXPECT_TRUE(egais.ok) << egais.code << " " << egais.text;
}

TEST_F(DriverMethods, PrintTextFeedsFiveLines) {
  ASSERT_TRUE(Call("PrintText", List({Variant("раз\r\n\r\nдва"), Variant(true)})).ok);
  const std::vector<std::string> tape = reg_.TapeLines();
  // The empty line between "\r\n\r\n" prints as its own empty line, and five feed lines follow,
  // which makes 8 in all.
  const std::vector<std::string> want = {"раз", "", "два", "", "", "", "", ""};
  ASSERT_GE(tape.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(tape.end() - 8, tape.end()), want);
}

TEST_F(DriverMethods, EgaisSubReportOnANarrowRegister) {
  // The INN element below is empty, so the INN printed comes from this setting.
  driver_->SetSettingValue("INN", Variant("7701234567"));
  const Outcome o =
      Call("PrintEGAISSubReport",
           List({Variant(""), Variant("770101001"), Variant(12),
                 Variant("https://check.example/?id=1"), Variant(std::string(48, 'F'))}));
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  const std::vector<std::string> tape = reg_.TapeLines();
  // On 24 characters each label is pushed left and its value right. The document number 12 prints
  // as four digits, "0012".
  EXPECT_TRUE(TapeHas(tape, "ИНН:          7701234567"));
  EXPECT_TRUE(TapeHas(tape, "ЧЕК:                0012"));
  // The 48-character last element is printed as two full 24-character lines.
  EXPECT_TRUE(TapeHas(tape, std::string(24, 'F')));
  EXPECT_EQ(o.out.AsArray().At(1).AsInt32(), 12);
}

TEST_F(DriverMethods, TestConnectionReportsAndClosesThePort) {
  std::string report;
  // TestConnection takes a port, a speed and a password text, fills a readable report, and leaves
  // the port closed afterwards.
  ASSERT_EQ(driver_->TestConnection(kPort, 115200, "0000", report, false), rc::kOk) << report;
  EXPECT_NE(report.find("Заводсткой номер: 00012345\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.rfind("Сумма чека: ", std::string::npos) != std::string::npos, true);
  EXPECT_FALSE(driver_->Device().Connected());
  const std::size_t tapeBefore = reg_.TapeText().size();
  // With the port closed, the driver counts as not enabled: the call is refused and nothing is
  // printed.
  const Outcome refused = Call("OpenDrawer");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.code, rc::kDeviceNotEnabled);
  EXPECT_EQ(refused.text, "Устройство не включено");
  EXPECT_EQ(reg_.TapeText().size(), tapeBefore);
  // Enable opens the port again and the same call succeeds.
  ASSERT_TRUE(Call("Enable").ok);
  EXPECT_TRUE(Call("OpenDrawer").ok);
}

TEST_F(DriverMethods, DeviceTestPrintsTheDriverIdentity) {
  std::string description;
  EXPECT_TRUE(driver_->DeviceTest(description)) << description;
  const std::string tape = reg_.TapeText();
  // DeviceTest prints a line identifying the driver on the tape.
  EXPECT_NE(tape.find("Kolt: Фискальный"), std::string::npos) << tape;
}

// Adds a helper that switches on the file log in a fresh folder, runs the calls, and then reads
// back every line the log wrote.
class DebugLog : public DriverTest {
 protected:
  // Runs `calls` with the debug log on (FELIKS_TRACE as given, nullptr: unset) and answers the
  // log's lines.
  std::vector<std::string> LogOf(const char* trace, const std::function<void()>& calls) {
    namespace fs = std::filesystem;
    // The name is drawn from random numbers, so parallel test programs never share a folder.
    const fs::path folder =
        fs::temp_directory_path() /
        // Test programs run side by side, and under the sanitizers their objects lie at the
        // same addresses: the folder's name is drawn, not taken from this object.
        ("fiscal_log_test_" + std::to_string(std::random_device{}()) + "_" +
         std::to_string(std::random_device{}()));
    // Any folder left under the same name is cleared first, so only this run's files are read.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A null switch unsets the variable, so a value left by an earlier case does not leak into
    // this one.
    if (trace != nullptr) {
      ::setenv("FELIKS_TRACE", trace, 1);
    } else {
      ::unsetenv("FELIKS_TRACE");
    }
    driver_->SetSettingValue("DebugLogEnabled", Variant(true));
    // The log folder is given to the driver with a trailing separator.
    driver_->DeviceFolder = folder.string() + "/";
    // Enable and Disable bracket the calls, so the log is read only after the driver has been
    // disabled.
    EXPECT_TRUE(Call("Enable").ok);
    calls();
    EXPECT_TRUE(Call("Disable").ok);
    ::unsetenv("FELIKS_TRACE");
    std::vector<std::string> lines;
    // The walk covers subfolders as well. Binary mode keeps each line as written, and getline
    // strips only the '\n'.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    fs::remove_all(folder);
    return lines;
  }
};

TEST_F(DebugLog, NeverShowsThePasswordsEvenInTheWireTrace) {
  // The register's password bytes carry the setting's digits two per byte, so the connection
  // succeeds with the password in force.
  reg_.WithModel([](emu::RegisterModel& m) { m.State().connectPassword = {0x43, 0x21}; });
  driver_->SetSettingValue("ConnectPassword", Variant("4321"));
  std::string log;
  // Switch "1" turns on the wire trace, whose "COMM" lines would show the frames. The password
  // must stay out of both forms, the setting's text and the spaced byte dump.
  for (const std::string& line : LogOf("1", [this] {
         OpenShift();
         // An ASSERT here returns only from the lambda, so LogOf still disables the driver and
         // removes the folder.
         ASSERT_TRUE(Call("PrintReceipt", Receipt({{"Товар", 1, 5, 1}}, {{1, 5}}, {})).ok);
       })) {
    log += line + "\n";
  }
  EXPECT_NE(log.find("PrintReceipt"), std::string::npos);
  EXPECT_NE(log.find("COMM"), std::string::npos);
  EXPECT_EQ(log.find("4321"), std::string::npos);
  EXPECT_EQ(log.find("43 21"), std::string::npos);
}

// The non-fiscal copy's date (element 11) is only printed text: any calendar date prints as it
// is, the empty one as now, and a value that names no date prints now with a log line saying
// what was there.
TEST_F(DebugLog, NonFiscalCopyPrintsAnyDate) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Variant cell;
    const char* printed;  // the date line's start; nullptr: now
    const char* logged;   // what the log line says was there; nullptr: no line
  };
  // A null date line means the line must show the current time; a null log text means no line
  // about the date may appear.
  const Case cases[] = {
      {"zero date", Variant(OleDate{0.0}), "30/12/99 00:00   ЧЕК", nullptr},
      {"1999", Variant(MakeOleDate(1999, 12, 31, 23, 59, 0)), "31/12/99 23:59   ЧЕК", nullptr},
      {"2100", Variant(MakeOleDate(2100, 1, 1, 8, 5, 0)), "01/01/00 08:05   ЧЕК", nullptr},
      {"Empty", Variant(), nullptr, nullptr},
      {"NaN", Variant(OleDate{std::numeric_limits<double>::quiet_NaN()}), nullptr, "дата NaN"},
      {"infinity", Variant(OleDate{inf}), nullptr, "бесконечная дата"},
      {"minus infinity", Variant(OleDate{-inf}), nullptr, "бесконечная дата"},
      {"beyond the calendar", Variant(OleDate{1e300}), nullptr, "дата вне календаря"},
      {"text", Variant("вчера"), nullptr, "текст \"вчера\""},
      {"a double", Variant(45000.0), nullptr, "значение типа 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Common common;
    common.fiscal = false;
    common.dateCell = c.cell;
    // The tape length is taken inside the lambda, after Enable, so the search starts at lines
    // printed by this PrintReceipt.
    std::size_t tapeBefore = 0;
    std::string log;
    for (const std::string& line : LogOf(nullptr, [&] {
           tapeBefore = reg_.TapeLines().size();
           const Outcome o = Call("PrintReceipt", Receipt({{"Товар", 1, 1, 1}}, {{1, 1}}, common));
           EXPECT_TRUE(o.ok) << o.code << " " << o.text;
         })) {
      // The log's bytes are converted from CP1251, so the UTF-8 literals below can be found in
      // them.
      log += text::Cp1251ToUtf8(line) + "\n";
    }
    const std::vector<std::string> tape = reg_.TapeLines();
    ASSERT_GT(tape.size(), tapeBefore);
    const auto dateLine = std::find_if(
        tape.begin() + static_cast<std::ptrdiff_t>(tapeBefore), tape.end(),
        [](const std::string& line) { return line.find("   ЧЕК") != std::string::npos; });
    ASSERT_NE(dateLine, tape.end()) << "the copy was printed";
    if (c.printed != nullptr) {
      EXPECT_EQ(dateLine->rfind(c.printed, 0), 0u) << *dateLine;
    }
    // Every log line about an unusable date carries this phrase. It must be absent for real
    // calendar dates and for an empty cell.
    const std::size_t noted = log.find("не является датой");
    if (c.logged == nullptr) {
      EXPECT_EQ(noted, std::string::npos) << log;
    } else {
      EXPECT_NE(noted, std::string::npos) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}

TEST_F(DebugLog, WireTraceOnlyWhenAsked) {
  // Without the switch a public call leaves exactly its two lines; with it, the exchanges with
  // the register appear between them.
  struct Case {
    const char* trace;
    bool traced;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace == nullptr ? "unset" : c.trace);
    std::vector<std::string> call;
    bool inside = false;
    // Only the lines from the call's opening marker to its closing marker, both included, are
    // kept.
    for (const std::string& line : LogOf(c.trace, [this] { Call("GetDateTime"); })) {
      if (line.find("> GetDateTime") != std::string::npos) inside = true;
      if (inside) call.push_back(line);
      if (line.find("< GetDateTime") != std::string::npos) inside = false;
    }
    ASSERT_GE(call.size(), 2u);
    EXPECT_NE(call.back().find("< GetDateTime"), std::string::npos);
    const auto comm = std::count_if(call.begin(), call.end(), [](const std::string& line) {
      return line.find("\tCOMM") != std::string::npos;
    });
    if (c.traced) {
      EXPECT_GT(comm, 0);
    } else {
      // Untraced, the call leaves only its two marker lines.
      EXPECT_EQ(call.size(), 2u);
      EXPECT_EQ(comm, 0);
    }
  }
}

TEST(DriverEnable, MissingPortAnswers1011) {
  // A fresh driver is used without the fixture, so nothing has been enabled yet.
  auto driver = CreateDriver();
  ::setenv("FELIKS_COM48", "/nonexistent/feliks-port", 1);
  driver->SetSettingValue("PortNumber", Variant(std::int32_t{48}));
  const Outcome o = Call(*driver, "Enable");
  EXPECT_EQ(o.code, rc::kPortUnavailable);
  EXPECT_EQ(o.text, "Порт недоступен");
  // A failed Enable leaves the serial number unread.
  EXPECT_TRUE(driver->ECRSerialNum().empty());
  // Beside the host's text: the port, its device and the operating system's reason.
  const std::string& detail = driver->LastResultDetail();
  const std::string place = "COM48: Ошибка открытия порта. /nonexistent/feliks-port: ";
  EXPECT_EQ(detail.substr(0, place.size()), place);
  // Some text from the operating system must follow the fixed prefix.
  EXPECT_GT(detail.size(), place.size()) << detail;
}

TEST_F(DriverTest, NoAnswerNamesThePortTheSpeedAndWhatToTry) {
  // The emulated line swallows every frame, so the register never answers.
  reg_.Line().faults.deaf = true;
  const Outcome o = Call("GetDateTime");
  EXPECT_EQ(o.code, rc::kNoAnswer);
  // Even on failure, the output is the usual two-element array.
  EXPECT_EQ(o.out.AsArray().Size(), 2u);
  EXPECT_EQ(driver_->LastResultDetail(),
            "no answer from COM47 at 115200 baud: check the register's speed (setting "
            "\"BaudRate\") or run `feliks detect`");
}

class Driver80K : public DriverTest {
 protected:
  // The fixture's register is the wider model, which prints 40-character lines.
  Driver80K() : DriverTest(emu::ModelKind::kFeliks80K) {}
};

TEST_F(Driver80K, WideLinesAndCutter) {
  EXPECT_EQ(driver_->Model(), device::devFeliks80K);
  EXPECT_EQ(driver_->LineLen(), 40);
  const Outcome o = Call("PrintEGAISSubReport", List({Variant("7701234567"), Variant("770101001"),
                                                      Variant(3), Variant("qr"), Variant("")}));
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  // JustifyText places the two strings at the two ends of one 40-character line, padded with
  // spaces between them.
  const std::string line = JustifyText("ИНН:7701234567", "КПП:770101001", 40, ' ');
  EXPECT_TRUE(TapeHas(reg_.TapeLines(), line));
}

// The host may put a value of any kind into any setting: "SetSettings" keeps it and answers true,
// and what "GetSettings" gives back goes in again (a driver on its own port, as the host makes it).
TEST(DriverSettings, SettingsOfAnyKindGoInAndComeBack) {
  auto driver = CreateDriver();
  // A table with 3 rows and 2 columns, of which only the first two elements are filled; the rest
  // stay empty.
  VariantArray table({ArrayBound{0, 2}, ArrayBound{0, 1}});
  table.Elements()[0] = Variant(std::string("PortNumber"));
  // The value is a list rather than a number, which shows that SetSettings keeps a value of any
  // kind.
  table.Elements()[1] = List({Variant(std::int32_t{1}), Variant(std::int32_t{2})});
  EXPECT_TRUE(Call(*driver, "SetSettings", List({Variant(std::move(table))})).ok);
  const Outcome read = Call(*driver, "GetSettings");
  ASSERT_TRUE(read.ok);
  // GetSettings' output is fed straight back in and must be accepted as it is.
  EXPECT_TRUE(Call(*driver, "SetSettings", read.out).ok);
}

}  // namespace
}  // namespace feliks::fiscal::testing
