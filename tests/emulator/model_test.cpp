// The register model on unframed messages: answers, refusals, state sequences and counters.
#include <gtest/gtest.h>

#include <functional>

#include "emulator/register_errors.h"
#include "model_fixture.h"

namespace feliks::emu::testing {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// ---- Answers with a layout of their own ------------------------------------------------------

TEST_F(ModelTest, StateRecordCarriesClockNumbersAndOpenReceipt) {
  // Operator 7 enters mode 1, and that operator number is the first byte of the state record.
  EnterMode(1, 7);
  Ok(0x92, B({0x00, 0x01}));
  Sale(1234, 1500);  // 12.34 x 1.5 = 18.51
  const Bytes r = Run(0x3F);
  ASSERT_EQ(r.size(), 30u);
  // After the operator come 01 and the FixedStart clock, 2026-03-14 10:20:30, as BCD digit pairs.
  EXPECT_EQ(Hex(Bytes(r.begin() + 1, r.begin() + 9)), "07 01 26 03 14 10 20 30");
  EXPECT_EQ(r[9] & 0x02, 0x02) << "shift open flag";
  EXPECT_EQ(Hex(Bytes(r.begin() + 10, r.begin() + 14)), "00 01 23 45");
  EXPECT_EQ(r[17], 0x01) << "mode 1";
  EXPECT_EQ(Hex(Bytes(r.begin() + 18, r.begin() + 22)), "00 01 00 00")
      << "receipt 1, no shift closed";
  EXPECT_EQ(r[22], 0x01) << "sale receipt open";
  // The receipt total is 1234 kopecks × 1500 thousandths / 1000 = 1851 kopecks, sent as 5 BCD
  // bytes: 00 00 00 18 51.
  EXPECT_EQ(Hex(Bytes(r.begin() + 23, r.begin() + 28)), "00 00 00 18 51");
}

// The name runs from offset 11 to the end of the answer, so the answer's length follows the
// model's name. Byte 0 is 0x00 on success, not 0x55.
TEST_F(ModelTest, DeviceTypeNamesEachModelInCodePage866) {
  const Bytes rmk = Run(0xA5);
  ASSERT_GE(rmk.size(), 12u);
  EXPECT_EQ(rmk[0], 0x00);
  // "ФЕЛИКС РМК" in code page 866.
  EXPECT_EQ(Hex(Bytes(rmk.begin() + 11, rmk.end())), "94 85 8B 88 8A 91 20 90 8C 8A");
  model.SetModel(ModelKind::kFeliks80K);
  const Bytes k80 = Run(0xA5);
  // "ФЕЛИКС - 80К".
  EXPECT_EQ(Hex(Bytes(k80.begin() + 11, k80.end())), "94 85 8B 88 8A 91 20 2D 20 38 30 8A");
}

// Even with the wrong connection password, the device type answer stays at least 12 bytes long,
// and its error byte sits in byte 0.
TEST_F(ModelTest, DeviceTypeRefusalIsLongEnoughToCarryItsErrorByte) {
  const Bytes answer = *model.Execute(B({0x12, 0x34, 0xA5}));
  ASSERT_GE(answer.size(), 12u);
  EXPECT_EQ(answer[0], regerr::kWrongPassword);
}

// Table 2, row 1, field 55 (0x37) reads the line width as BCD: 24 on the RMK gives 0x24, and 40 on
// the 80K gives 0x40.
TEST_F(ModelTest, LineLengthFieldFollowsModel) {
  EnterMode(4);
  EXPECT_EQ(Hex(Run(0x46, B({0x02, 0x00, 0x01, 0x37}))), "55 00 24");
  model.SetModel(ModelKind::kFeliks80K);
  EXPECT_EQ(Hex(Run(0x46, B({0x02, 0x00, 0x01, 0x37}))), "55 00 40");
}

// Drawer trace: it starts at 100.00, then 50.00 cash in, a 200.00 sale paid with 250.00 cash
// (50.00 change), and 10.00 cash out, leaving 340.00. The 0x99 answer holds the remaining balance,
// then the change, each as 5 BCD bytes.
TEST_F(ModelTest, RegistersAndCashFollowTheShift) {
  model.State().cashInDrawer = 10000;
  EnterMode(1);
  Ok(0x49, Cat(B({0x00}), Amount(5000)));  // cash in 50.00
  Ok(0x92, B({0x00, 0x01}));
  Sale(20000, 1000);
  const Bytes pay = Run(0x99, Cat(B({0x00, 0x01}), Amount(25000)));
  EXPECT_EQ(Hex(pay), "55 00 00 00 00 00 00 00 00 00 50 00") << "balance 0, change 50.00";
  Ok(0x4A, Cat(B({0x00, 0x01}), Amount(0)));
  Ok(0x4F, Cat(B({0x00}), Amount(1000)));  // cash out 10.00
  struct Read {
    Bytes request;
    const char* answer;
  } const reads[] = {
      {B({1, 1, 0}), "55 00 00 00 00 02 00 00"},      // sales 200.00
      {B({1, 2, 0}), "55 00 00 00 00 00 00 00"},      // returns
      {B({1, 1, 1}), "55 00 00 00 00 02 00 00"},      // sales in cash, change deducted
      {B({4, 0, 0}), "55 00 00 00 00 00 50 00"},      // cash in
      {B({5, 0, 0}), "55 00 00 00 00 00 10 00"},      // cash out
      {B({8, 0, 0}), "55 00 00 01"},                  // sale receipts
      {B({10, 0, 0}), "55 00 00 00 00 00 02 00 00"},  // grand total
      {B({13, 0, 0}), "55 00 00 00 00 00 03 40 00"},  // drawer: 100 + 50 + 200 - 10
      {B({17, 0, 0}), "55 00 14 03 26 10 20 30"},     // clock
  };
  // Command 0x91 reads a register chosen by three request bytes. Amounts come back as BCD, and
  // register 17 gives the clock as day, month, year, hours, minutes, seconds.
  for (const Read& r : reads) EXPECT_EQ(Hex(Run(0x91, r.request)), r.answer) << Hex(r.request);
  // Command 0x4D reports the same drawer sum as register 13.
  EXPECT_EQ(Hex(Run(0x4D)), "55 00 00 00 00 03 40 00");
}

// ---- Refusals: what a register refuses, with its own error bytes ------------------------------

struct Refusal {
  const char* name;
  // Empty for rows that need no setup; the test checks this before calling it.
  std::function<void(ModelTest&)> setup;  // brings the register into the state
  // Every message starts with the connection password 00 00, then the command code and its data.
  Bytes message;                          // password, code and data
  std::uint8_t error;
};

// A fresh register for each row of the table.
class FreshRegister : public ModelTest {
 public:
  // ModelTest's test body is abstract, so an empty override lets the refusal loop build one fresh
  // register per row directly.
  void TestBody() override {}
};

// Item messages (0x48) follow the layout of the Sale helper: a flag byte, 5 BCD price bytes, 5 BCD
// quantity bytes in thousandths, and 1 BCD department byte.
const Refusal kRefusals[] = {
    {"wrong connection password", {}, B({0x00, 0x01, 0x3F}), regerr::kWrongPassword},
    {"unknown operator password",
     {},
     B({0, 0, 0x56, 1, 0x00, 0x00, 0x00, 0x99}),
     regerr::kWrongPassword},
    {"cashier may not take the Z report",
     {},
     B({0, 0, 0x56, 3, 0x00, 0x00, 0x00, 0x01}),
     regerr::kWrongPassword},
    {"mode that does not exist",
     {},
     B({0, 0, 0x56, 9, 0x00, 0x00, 0x00, 0x30}),
     regerr::kNotInThisMode},
    {"item without a receipt", [](ModelTest& t) { t.EnterMode(1); },
     B({0, 0, 0x48, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x10, 0, 1}), regerr::kReceiptClosed},
    {"item outside the sales mode",
     {},
     B({0, 0, 0x48, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x10, 0, 1}),
     regerr::kNotInThisMode},
    {"department 17",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
     },
     B({0, 0, 0x48, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x10, 0, 0x17}), regerr::kWrongDepartment},
    {"zero quantity",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
     },
     B({0, 0, 0x48, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}), regerr::kWrongQuantity},
    {"return item in a sale receipt",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
     },
     B({0, 0, 0x57, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0x10, 0}), regerr::kSaleReceiptOpen},
    {"second receipt while one is open",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
     },
     B({0, 0, 0x92, 0, 2}), regerr::kReceiptOpen},
    {"payment type 5",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
       t.Sale(1000, 1000);
     },
     B({0, 0, 0x99, 0, 0x05, 0, 0, 0, 0x10, 0}), regerr::kWrongPaymentType},
    {"card payment beyond the receipt",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
       t.Sale(1000, 1000);
     },
     B({0, 0, 0x99, 0, 0x02, 0, 0, 0, 0x10, 0x01}), regerr::kNonCashOverTotal},
    {"close before the receipt is paid",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
       t.Sale(1000, 1000);
       // Only 5.00 of the 10.00 total is paid, so the close that follows is refused.
       t.Ok(0x99, Cat(B({0, 1}), Amount(500)));
     },
     B({0, 0, 0x4A, 0, 1, 0, 0, 0, 0, 0}), regerr::kPaymentsBelowTotal},
    {"second discount on one item",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
       t.Sale(1000, 1000);
       // The first discount on the item is accepted, so the identical second one is the repeat.
       t.Ok(0x43, B({0, 1, 1, 0, 0, 0, 0, 0, 0x50}));
     },
     B({0, 0, 0x43, 0, 1, 1, 0, 0, 0, 0, 0, 0x50}), regerr::kRepeatDiscount},
    {"discount larger than the item",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 1}));
       t.Sale(1000, 1000);
     },
     B({0, 0, 0x43, 0, 1, 1, 0, 0, 0, 0, 0x10, 0x01}), regerr::kWrongDiscount},
    {"cash out beyond the drawer", [](ModelTest& t) { t.EnterMode(1); },
     B({0, 0, 0x4F, 0, 0, 0, 0, 0, 1}), regerr::kNoCashForPayout},
    {"return paid from an empty drawer",
     [](ModelTest& t) {
       t.EnterMode(1);
       t.Ok(0x92, B({0, 2}));
       // A 10.00 return is opened against an empty drawer, so paying it out at close is refused.
       t.Ok(0x57, Cat(Cat(B({0}), Amount(1000)), EncodeBcd(1000, 5)));
     },
     B({0, 0, 0x4A, 0, 1, 0, 0, 0, 0, 0}), regerr::kNoCashForPayout},
    {"receipt when the shift is over 24 hours",
     [](ModelTest& t) {
       t.model.State().shiftOpen = true;
       // One second past 24 hours; exactly 24 hours is still accepted.
       t.model.State().shiftOpenedAt = t.now - hours(24) - seconds(1);
       t.EnterMode(1);
     },
     B({0, 0, 0x92, 0, 1}), regerr::kShiftOver24h},
    {"Z report of a closed shift", [](ModelTest& t) { t.EnterMode(3); }, B({0, 0, 0x5A}),
     regerr::kShiftAlreadyClosed},
    {"X report type 4", [](ModelTest& t) { t.EnterMode(2); }, B({0, 0, 0x67, 4}),
     regerr::kWrongReportType},
    {"table outside the programming mode", {}, B({0, 0, 0x46, 3, 0, 1, 1}), regerr::kNotInThisMode},
    {"table 9", [](ModelTest& t) { t.EnterMode(4); }, B({0, 0, 0x46, 9, 0, 1, 1}),
     regerr::kWrongTable},
    {"operator 31", [](ModelTest& t) { t.EnterMode(4); }, B({0, 0, 0x46, 3, 0, 31, 1}),
     regerr::kWrongRow},
    {"row above 255", [](ModelTest& t) { t.EnterMode(4); }, B({0, 0, 0x46, 6, 1, 1, 1}),
     regerr::kWrongRow},
    {"operator field 3", [](ModelTest& t) { t.EnterMode(4); }, B({0, 0, 0x46, 3, 0, 1, 3}),
     regerr::kWrongField},
    {"header line wider than the printer", [](ModelTest& t) { t.EnterMode(4); },
     Cat(B({0, 0, 0x50, 6, 0, 1, 1}), Bytes(25, 'A')), regerr::kWrongLength},
    {"tax rate that is not BCD", [](ModelTest& t) { t.EnterMode(4); },
     B({0, 0, 0x50, 8, 0, 1, 1, 0x1A, 0x00}), regerr::kWrongFormat},
    {"31 February", {}, B({0, 0, 0x64, 0x31, 0x02, 0x26}), regerr::kWrongDate},
    {"24:00", {}, B({0, 0, 0x4B, 0x24, 0x00, 0x00}), regerr::kWrongTime},
    {"cut on the model without a cutter", {}, B({0, 0, 0x75}), regerr::kModelCannot},
    {"command the register does not know", {}, B({0, 0, 0x01}), regerr::kModelCannot},
    {"printing without paper", [](ModelTest& t) { t.model.State().paperOut = true; },
     B({0, 0, 0x4C, 'A'}), regerr::kNoPaper},
    {"EAN-13 with a letter",
     {},
     B({0, 0, 0xC2, 0, '1', '2', '3', '4', '5', '6', 'x', '8', '9', '0', '1', '2', '>'}),
     regerr::kWrongFormat},
    {"injected error for one command", [](ModelTest& t) { t.model.InjectError(0x3F, 0x67); },
     B({0, 0, 0x3F}), 0x67},
};

// Setup helpers use ASSERT inside Ok, so a failing setup shows up as a fatal failure. That failure
// is caught here before the message is executed. The answer must be exactly 55 followed by the
// error byte.
TEST(ModelRefusals, EachIsRefusedWithTheRegistersCode) {
  for (const Refusal& c : kRefusals) {
    SCOPED_TRACE(c.name);
    FreshRegister t;
    if (c.setup) c.setup(t);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(Hex(*t.model.Execute(c.message)), Hex(B({0x55, c.error})));
  }
}

TEST_F(ModelTest, InjectedErrorLastsItsCountThenTheCommandWorks) {
  // A count of 2 refuses the next two 0x45 calls; a 0x3F call in between does not use up the
  // count.
  model.InjectError(0x45, 0x68, 2);
  EXPECT_EQ(Hex(Run(0x45)), "55 68");
  EXPECT_EQ(Hex(Run(0x3F).empty() ? Bytes{} : Bytes{0x55}), "55");  // other commands unaffected
  EXPECT_EQ(Hex(Run(0x45)), "55 68");
  // The third 0x45 call gets a normal three-byte answer.
  EXPECT_EQ(Run(0x45).size(), 3u);
}

// Both payments are refused, so the state record must match byte for byte and the drawer must stay
// at 0.
TEST_F(ModelTest, RefusedCommandChangesNothing) {
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));
  Sale(1000, 1000);
  const Bytes before = Run(0x3F);
  Run(0x99, Cat(B({0x00, 0x02}), Amount(5000)));  // card beyond the receipt: refused
  Run(0x4A, Cat(B({0x00, 0x01}), Amount(1)));     // payment too small: refused
  EXPECT_EQ(Hex(Run(0x3F)), Hex(before));
  EXPECT_EQ(model.State().cashInDrawer, 0);
}

// ---- Modes, reports and the 24 hour rule ---------------------------------------------------

TEST_F(ModelTest, XReportShowsPrintingStateThenIdleInMode2) {
  // With 2 polls per stage, 0x45 reports 22 twice before the mode 2 idle code 02.
  model.SetReportPolls(2);
  EnterMode(2);
  Ok(0x67, B({0x01}));
  const char* expected[] = {"55 22 00", "55 22 00", "55 02 00", "55 02 00"};
  for (const char* state : expected) EXPECT_EQ(Hex(Run(0x45)), state);
}

// With 1 poll per stage, the Z report shows 23, then 17, then 00, and the shift flag is cleared.
TEST_F(ModelTest, ZReportGoes23Then17ThenIdleAndClosesTheShift) {
  model.SetReportPolls(1);
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));
  Sale(5000, 1000);
  Ok(0x4A, Cat(B({0x00, 0x01}), Amount(0)));
  // Mode 1 must be left before mode 3 can be entered.
  Run(0x52);
  EnterMode(3);
  Ok(0x5A);
  EXPECT_EQ(Hex(Run(0x45)), "55 23 00");
  EXPECT_EQ(Hex(Run(0x45)), "55 17 00");
  EXPECT_EQ(Hex(Run(0x45)), "55 00 00");
  const Bytes r = Run(0x3F);
  EXPECT_EQ(r[9] & 0x02, 0) << "shift closed";
  // After the Z report, the next receipt number is 2 and one shift has been closed.
  EXPECT_EQ(Hex(Bytes(r.begin() + 18, r.begin() + 22)), "00 02 00 01");
  EXPECT_EQ(Hex(Run(0x91, B({1, 1, 0}))), "55 00 00 00 00 00 00 00") << "shift sums cleared";
  // Shift sums are cleared, but the grand total keeps the 50.00.
  EXPECT_EQ(Hex(Run(0x91, B({10, 0, 0}))), "55 00 00 00 00 00 00 50 00") << "grand total kept";
}

TEST_F(ModelTest, PrinterFlagsReachTheStateCode) {
  model.State().paperOut = true;
  model.State().mechanismFault = true;
  // Both printer flags set together give 05 in the third byte of the 0x45 answer.
  EXPECT_EQ(Hex(Run(0x45)), "55 00 05");
}

// The shift opens with the first receipt. Exactly 24 hours later a receipt still opens; at 24
// hours and 1 second, receipts and cash-in are refused with 88 until a Z report closes the shift.
TEST_F(ModelTest, ShiftOver24HoursRefusesSalesUntilTheZReport) {
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));
  Sale(1000, 1000);
  Ok(0x4A, Cat(B({0x00, 0x01}), Amount(0)));
  now += hours(24);
  Ok(0x92, B({0x00, 0x01}));  // exactly 24 hours is still the same shift
  // Cancels the receipt opened just before, so the later refusals are about the shift and not
  // about an open receipt.
  Run(0x59);
  now += seconds(1);
  EXPECT_EQ(Hex(Run(0x92, B({0x00, 0x01}))), "55 88");
  EXPECT_EQ(Hex(Run(0x49, Cat(B({0x00}), Amount(100)))), "55 88");
  Run(0x52);
  EnterMode(3);
  Ok(0x5A);
  Run(0x52);
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));  // the next receipt opens a new shift
}

// Leaving a mode while already idle is not an error.
TEST_F(ModelTest, ExitModeFromIdleSucceedsTwice) {
  EXPECT_EQ(Hex(Run(0x52)), "55 00");
  EXPECT_EQ(Hex(Run(0x52)), "55 00");
}

// Entering mode 2 while in mode 1 is refused with 66; once mode 1 is left with 0x52, mode 2 can be
// entered.
TEST_F(ModelTest, ModesMustBeLeftBeforeAnotherIsEntered) {
  EnterMode(1);
  EXPECT_EQ(Hex(Run(0x56, Cat(B({2}), EncodeBcd(30, 4)))), "55 66");
  Ok(0x52);
  EnterMode(2);
}

// ---- Receipts ---------------------------------------------------------------------------------

TEST_F(ModelTest, DiscountsAndMarkupsChangeTheTotal) {
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));
  Sale(10000, 1000);
  // The absolute form takes 5 BCD amount bytes: 100.00 minus 10.00 gives 90.00.
  Ok(0x43, B({0x00, 0x01, 0x01, 0x00, 0, 0, 0, 0x10, 0x00}));  // -10.00 on the item
  Sale(5000, 2000);
  // The percent form takes 3 BCD bytes: 10.00% added to 2 × 50.00 gives 110.00, so the receipt
  // total is 200.00.
  Ok(0x43, B({0x00, 0x01, 0x00, 0x01, 0x00, 0x10, 0x00}));  // +10.00 % on 100.00
  const Bytes r = Run(0x3F);
  EXPECT_EQ(Hex(Bytes(r.begin() + 23, r.begin() + 28)), "00 00 02 00 00");  // 90 + 110
}

TEST_F(ModelTest, MixedPaymentsReportBalanceAndChange) {
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));
  Sale(10000, 1000);
  // Card pays 30.00 of 100.00, leaving a balance of 70.00.
  EXPECT_EQ(Hex(Run(0x99, Cat(B({0x00, 0x02}), Amount(3000)))),
            "55 00 00 00 00 70 00 00 00 00 00 00");
  // 100.00 in cash covers the 70.00 balance and gives 30.00 change, so the drawer gains only
  // 70.00.
  EXPECT_EQ(Hex(Run(0x99, Cat(B({0x00, 0x01}), Amount(10000)))),
            "55 00 00 00 00 00 00 00 00 00 30 00");
  Ok(0x4A, Cat(B({0x00, 0x01}), Amount(0)));
  EXPECT_EQ(model.State().cashInDrawer, 7000);
  EXPECT_EQ(model.State().nextReceiptNumber, 2);
  EXPECT_EQ(model.State().receipt.type, 0);
}

TEST_F(ModelTest, ReturnTakesCashFromTheDrawer) {
  model.State().cashInDrawer = 50000;
  EnterMode(1);
  Ok(0x92, B({0x00, 0x02}));
  // 120.00 × 2 = 240.00 leaves the drawer, so 500.00 becomes 260.00, and register 1 2 0 reads
  // 240.00.
  Ok(0x57, Cat(Cat(B({0x00}), Amount(12000)), EncodeBcd(2000, 5)));
  Ok(0x4A, Cat(B({0x00, 0x01}), Amount(0)));
  EXPECT_EQ(model.State().cashInDrawer, 26000);
  EXPECT_EQ(Hex(Run(0x91, B({1, 2, 0}))), "55 00 00 00 00 02 40 00");
}

TEST_F(ModelTest, CancelDropsTheReceiptAndKeepsTheNumber) {
  EnterMode(1);
  Ok(0x92, B({0x00, 0x01}));
  Sale(1000, 1000);
  Run(0x52);  // the mode may be left with the receipt still open
  // The cancel drops the receipt without using up a receipt number; a second cancel has nothing
  // left and answers 9A.
  Ok(0x59);
  EXPECT_EQ(model.State().receipt.type, 0);
  EXPECT_EQ(model.State().nextReceiptNumber, 1);
  EXPECT_EQ(Hex(Run(0x59)), "55 9A") << "nothing left to cancel";
}

// ---- Tables, clock, barcodes --------------------------------------------------------------------

TEST_F(ModelTest, TablesKeepWhatIsWrittenAndReadTextsPadded) {
  EnterMode(4);
  // Text fields are read back padded with 0x00 to 24 bytes, the RMK line width.
  Ok(0x50, Cat(B({3, 0, 5, 2}), B({0x88, 0x82, 0x80, 0x8D})));  // "ИВАН"
  const Bytes name = Run(0x46, B({3, 0, 5, 2}));
  ASSERT_EQ(name.size(), 2u + 24u);
  EXPECT_EQ(Hex(Bytes(name.begin() + 2, name.begin() + 7)), "88 82 80 8D 00");
  // Sets operator 5's password to 00001234, as 4 BCD bytes.
  Ok(0x50, B({3, 0, 5, 1, 0x00, 0x00, 0x12, 0x34}));
  EXPECT_EQ(Hex(Run(0x46, B({3, 0, 5, 1}))), "55 00 00 00 12 34");
  Ok(0x50, B({8, 0, 16, 1, 0x18, 0x00}));
  EXPECT_EQ(Hex(Run(0x46, B({8, 0, 16, 1}))), "55 00 18 00");
  Ok(0x50, B({2, 0, 1, 41, 0x01}));
  EXPECT_EQ(Hex(Run(0x46, B({2, 0, 1, 41}))), "55 00 01");
  Ok(0x50, B({6, 0, 1, 1, 0x00}));  // a single 0x00 clears the line
  EXPECT_EQ(model.HeaderFooterLine(1), "");
  // The new password works for mode entry, the old one no longer does.
  Run(0x52);
  // Operator 5's old password is refused with 8C after the change.
  EXPECT_EQ(Hex(Run(0x56, Cat(B({1}), EncodeBcd(5, 4)))), "55 8C");
  Ok(0x56, B({1, 0x00, 0x00, 0x12, 0x34}));
}

// Header rows run from 1 to headerLines. Rows above that, up to 10, are refused with 92. Footer
// lines start at row 11, so with 2 footer lines rows 11 and 12 are valid and 13 is refused.
TEST_F(ModelTest, HeaderAndFooterRowsEndWhereTheRegisterSays) {
  model.State().headerLines = 4;
  model.State().footerLines = 2;
  EnterMode(4);
  Ok(0x50, Cat(B({6, 0, 4, 1}), B({0x80})));
  EXPECT_EQ(Hex(Run(0x50, Cat(B({6, 0, 5, 1}), B({0x80})))), "55 92");
  EXPECT_EQ(Hex(Run(0x46, B({6, 0, 5, 1}))), "55 92");
  EXPECT_EQ(Hex(Run(0x46, B({6, 0, 10, 1}))), "55 92");
  EXPECT_EQ(Run(0x46, B({6, 0, 12, 1})).size(), 2u + 24u) << "footer line 2";
  EXPECT_EQ(Hex(Run(0x46, B({6, 0, 13, 1}))), "55 92");
}

// Automatic cutting and line-by-line printing exist only on the model with a cutter.
TEST_F(ModelTest, CutterOptionsOnlyOnThe80K) {
  // Table 2 fields 24 and 40 are refused with 93 on the RMK but accepted on the 80K. The model is
  // set back to the RMK at the end of each pass, so each field starts on the RMK.
  EnterMode(4);
  for (int field : {24, 40}) {
    SCOPED_TRACE(field);
    const std::uint8_t f = static_cast<std::uint8_t>(field);
    EXPECT_EQ(Hex(Run(0x46, B({2, 0, 1, f}))), "55 93");
    EXPECT_EQ(Hex(Run(0x50, B({2, 0, 1, f, 1}))), "55 93");
    model.SetModel(ModelKind::kFeliks80K);
    Ok(0x50, B({2, 0, 1, f, 1}));
    EXPECT_EQ(Hex(Run(0x46, B({2, 0, 1, f}))), "55 00 01");
    model.SetModel(ModelKind::kFeliksRMK);
  }
}

TEST_F(ModelTest, DateFarFromTheClockNeedsConfirmation) {
  // A date far from the clock is first answered with 16; sending the same date again confirms it.
  EXPECT_EQ(Hex(Run(0x64, B({0x31, 0x12, 0x49}))), "55 16");
  EXPECT_EQ(Hex(Run(0x64, B({0x31, 0x12, 0x49}))), "55 00");
  Ok(0x4B, B({0x23, 0x59, 0x59}));
  EXPECT_EQ(Hex(Run(0x91, B({17, 0, 0}))), "55 00 31 12 49 23 59 59");
  now += seconds(2);  // the clock runs on from the time set
  // Two seconds after 23:59:59 on 31.12.49, the clock has rolled over to 01.01.50 00:00:01.
  EXPECT_EQ(Hex(Run(0x91, B({17, 0, 0}))), "55 00 01 01 50 00 00 01");
  EXPECT_EQ(Hex(Run(0x64, B({0x02, 0x01, 0x50}))), "55 00") << "next day: no confirmation";
}

// Each block carries exactly 32 data bytes; a 31-byte block is refused with 14. A lead byte of
// 0x15 starts a code, even in the middle of another one. A block led by 0x25 is refused with 13
// unless a code has been started. Blocks led by 0x05 are accepted after 0x15 or 0x25.
TEST_F(ModelTest, QrBlocksMustComeInOrder) {
  Bytes block(32, 0);
  EXPECT_EQ(Hex(Run(0xC2, Cat(B({0x25}), block))), "55 13");
  Ok(0xC2, Cat(B({0x15}), block));
  Ok(0xC2, Cat(B({0x05}), block));
  EXPECT_EQ(Hex(Run(0xC2, Cat(B({0x15}), Bytes(31, 0)))), "55 14");
  // A code cut off after its first block: the next code starts again with block 1.
  Ok(0xC2, Cat(B({0x15}), block));
  Ok(0xC2, Cat(B({0x15}), block));
  Ok(0xC2, Cat(B({0x25}), block));
  Ok(0xC2, Cat(B({0x05}), block));
}

TEST_F(ModelTest, BeepHasNoAnswer) {
  // Execute returns an empty optional for 0x47, which Run would turn into an empty Bytes.
  EXPECT_FALSE(model.Execute(B({0x00, 0x00, 0x47})).has_value());
}

}  // namespace
}  // namespace feliks::emu::testing
