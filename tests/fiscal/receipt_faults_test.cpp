// Link faults at every step of a fiscal receipt, and the receipt whose closing answer is lost.
// Whatever happens on the line, a receipt is printed once or not at all, no item is sent twice,
// and the register ends outside any mode with no receipt open whenever the line allows it.
#include <algorithm>
#include <optional>

#include "core/result_codes.h"
#include "driver_fixture.h"

namespace feliks::fiscal::testing {
namespace {

constexpr int kSaleItem = 0x48;
constexpr int kCloseReceipt = 0x4A;

class ReceiptFaults : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OpenShift();
  }

  // Two items (one discounted), two payments, header and extra lines: 56.00 in all.
  Outcome PrintSale() {
    Item tea{"Чай", 1, 20, 2, 4};  // 40 - 4
    Item cake{"Торт", 2, 20, 1};
    Common common;
    common.total = 56;
    common.header = "Кафе";
    common.extra = "Приходите ещё";
    return Call("PrintReceipt", List({ItemTable({tea, cake}), PaymentTable({{4, 30}, {1, 30}}),
                                      CommonParams(common)}));
  }
  // Another sale: one item of 15.00.
  Outcome PrintOtherSale() {
    Common common;
    common.total = 15;
    return Call("PrintReceipt", List({ItemTable({{"Сок", 1, 15, 1}}), PaymentTable({{1, 15}}),
                                      CommonParams(common)}));
  }
  // The register falls silent on the next closing command: with `closes` it closes the receipt
  // first, without it the command is lost and the receipt stays open.
  void SilenceOnClose(bool closes) {
    if (!inner_) {
      inner_ = reg_.Line().answer;
      reg_.Line().answer = [this](const device::ByteString& m) {
        if (silence_ && m.size() > 2 && static_cast<std::uint8_t>(m[2]) == kCloseReceipt) {
          silence_ = false;
          reg_.Line().faults.deaf = true;
          if (closes_) inner_(m);
          return std::optional<device::ByteString>();
        }
        return inner_(m);
      };
    }
    silence_ = true;
    closes_ = closes;
  }

 private:
  device::testing::ScriptedPeer::Answerer inner_;
  bool silence_ = false;
  bool closes_ = false;
};

TEST_F(ReceiptFaults, EveryStepOfTheReceiptUnderEveryLinkFault) {
  ResetFrames();
  ASSERT_TRUE(PrintSale().ok);
  const std::vector<int> clean = Commands();
  ASSERT_GE(clean.size(), 12u);

  for (StepFault fault : {StepFault::kBadAnswerCheck, StepFault::kRefusedEnqs}) {
    int failed = 0;
    int printed = 0;
    for (int step = 1; step <= static_cast<int>(clean.size()); ++step) {
      const std::string where =
          (fault == StepFault::kBadAnswerCheck ? "bad answer at frame " : "refused frame ") +
          std::to_string(step);
      const emu::RegisterState before = State();
      ResetFrames();
      FaultAtFrame(step, fault);
      const Outcome o = PrintSale();
      FaultAtFrame(0, StepFault::kNone);
      ClearLinkFaults();
      const emu::RegisterState after = State();
      const std::vector<int> sent = Commands();

      EXPECT_LE(std::count(sent.begin(), sent.end(), kSaleItem), 2) << where;
      ++(o.ok ? printed : failed);
      if (o.ok) {
        EXPECT_EQ(after.shift.sales, before.shift.sales + 5600) << where;
        EXPECT_EQ(after.nextReceiptNumber, before.nextReceiptNumber + 1) << where;
      } else {
        EXPECT_TRUE(o.code == rc::kNoAnswer || o.code == rc::kProtocolError)
            << where << ": " << o.code << " " << o.text;
        EXPECT_EQ(after.shift.sales, before.shift.sales) << where;
        EXPECT_EQ(after.nextReceiptNumber, before.nextReceiptNumber) << where;
      }
      EXPECT_EQ(after.mode, 0) << where;
      EXPECT_EQ(after.receipt.type, 0) << where;
    }
    // The faults did hit: most steps fail the receipt, some (the closing answer, the numbers
    // read afterwards) end with the receipt printed.
    EXPECT_GT(failed, 0);
    EXPECT_GT(printed, 0);
  }
}

TEST_F(ReceiptFaults, LostClosingAnswerIsReportedAsThePrintedReceipt) {
  ResetFrames();
  ASSERT_TRUE(PrintSale().ok);
  const std::vector<int> clean = Commands();
  const auto close = std::find(clean.begin(), clean.end(), kCloseReceipt);
  ASSERT_NE(close, clean.end());
  const int closeFrame = static_cast<int>(close - clean.begin()) + 1;

  const emu::RegisterState before = State();
  ResetFrames();
  FaultAtFrame(closeFrame, StepFault::kLostAnswer);
  const Outcome o = PrintSale();
  FaultAtFrame(0, StepFault::kNone);
  const emu::RegisterState after = State();
  ASSERT_TRUE(o.ok) << o.code << " " << o.text;
  EXPECT_EQ(after.nextReceiptNumber, before.nextReceiptNumber + 1);
  EXPECT_EQ(after.shift.sales, before.shift.sales + 5600);
  EXPECT_EQ(after.shift.cancelledReceipts, before.shift.cancelledReceipts);
  EXPECT_EQ(o.out.AsArray().At(1).AsInt32(), before.nextReceiptNumber);
  EXPECT_EQ(after.mode, 0);
  EXPECT_EQ(after.receipt.type, 0);
}

// The print service is killed while the register offers the closing answer; the host starts
// again at once and its first ENQ meets the register's.
TEST_F(ReceiptFaults, HostRestartedWhileTheRegisterOffersAnAnswerConnectsAtOnce) {
  ASSERT_TRUE(PrintSale().ok);
  const emu::RegisterState before = State();
  driver_.reset();
  for (const device::ByteString& stray :
       {device::ByteString("\x05", 1), device::ByteString("\x02\x55\x00\x03\x56", 5)}) {
    SCOPED_TRACE(device::ToHex(stray));
    reg_.Line().faults.strayBeforeEnqReply = stray;
    driver_ = CreateDriver(reg_.Line());
    driver_->SetSettingValue("PortNumber", Variant(std::int32_t{kPort}));
    const Outcome enabled = Call("Enable");
    EXPECT_TRUE(enabled.ok) << enabled.code << " " << enabled.text;
    EXPECT_TRUE(PrintOtherSale().ok);
  }
  EXPECT_EQ(State().nextReceiptNumber, before.nextReceiptNumber + 2);
  EXPECT_EQ(State().shift.sales, before.shift.sales + 3000);
}

TEST_F(ReceiptFaults, UndeterminedOutcomeAnswers3011AndLeavesTheReceiptAlone) {
  ResetFrames();
  ASSERT_TRUE(PrintSale().ok);
  const std::vector<int> clean = Commands();
  const int closeFrame =
      static_cast<int>(std::find(clean.begin(), clean.end(), kCloseReceipt) - clean.begin()) + 1;

  // The register closes the receipt, withholds the answer and then falls silent.
  const emu::RegisterState before = State();
  ResetFrames();
  FaultAtFrame(closeFrame, StepFault::kSilentAfter);
  const Outcome o = PrintSale();
  ClearLinkFaults();
  EXPECT_EQ(o.code, rc::kReceiptOutcomeUnknown);
  EXPECT_EQ(o.text, "Не удалось определить результат пробития чека");
  const emu::RegisterState after = State();
  // The register did print it; the driver did not cancel anything.
  EXPECT_EQ(after.nextReceiptNumber, before.nextReceiptNumber + 1);
  EXPECT_EQ(after.shift.cancelledReceipts, before.shift.cancelledReceipts);
  // Once the line is back, the next operation finds the register usable.
  EXPECT_TRUE(Call("PrintXReport").ok);
  ExpectRegisterIdle("after the line came back");
}

// The register takes a frame at any step of a receipt and then falls silent: the call ends
// within one answer wait and one handshake, the clean-up giving up rather than waiting out every
// retry; once the register is back, the next call cleans up and prints its receipt once.
TEST_F(ReceiptFaults, DeadRegisterCostsAtMostOneAnswerWaitAndOneHandshake) {
  ResetFrames();
  ASSERT_TRUE(PrintSale().ok);
  const std::vector<int> clean = Commands();
  for (int step = 1; step <= static_cast<int>(clean.size()); ++step) {
    const std::string where = "silent after frame " + std::to_string(step);
    const emu::RegisterState before = State();
    ResetFrames();
    FaultAtFrame(step, StepFault::kSilentAfter);
    const device::Millis start = Now();
    const Outcome o = PrintSale();
    const device::Millis spent = Now() - start;
    ClearLinkFaults();
    EXPECT_LE(spent.count(), (device::kAnswerTimeout + device::kRecoveryBudget).count()) << where;
    EXPECT_TRUE(o.ok || o.code == rc::kNoAnswer || o.code == rc::kReceiptOutcomeUnknown)
        << where << ": " << o.code;
    const int registered = o.ok || o.code == rc::kReceiptOutcomeUnknown ? 1 : 0;

    // The same sale again: after 3011 it is the retry of the receipt the register holds, so it
    // is not printed a second time.
    const Outcome next = PrintSale();
    ASSERT_TRUE(next.ok) << where << ": " << next.code << " " << next.text;
    const int printed = o.code == rc::kReceiptOutcomeUnknown ? 1 : registered + 1;
    const emu::RegisterState after = State();
    EXPECT_EQ(after.nextReceiptNumber, before.nextReceiptNumber + printed) << where;
    EXPECT_EQ(after.shift.sales, before.shift.sales + 5600 * printed) << where;
    ExpectRegisterIdle(where.c_str());
  }
}

// The register closes a receipt and falls silent before it can tell (3011). The host then
// retries: the same sale is answered from the register's record, once it shows that receipt;
// anything else goes on as usual.
TEST_F(ReceiptFaults, SaleRetriedAfter3011IsNotPrintedTwice) {
  enum class Between { kNothing, kRetryWhileDead, kXReport, kOtherSale };
  struct Case {
    const char* name;
    bool closes;      // the register closed the receipt before falling silent
    Between between;  // what the host does before its retry
    bool sameSale;    // the retry carries the same InData
    bool retryPrints;
  } const cases[] = {
      {"same sale once the register is back", true, Between::kNothing, true, false},
      {"same sale tried while still silent", true, Between::kRetryWhileDead, true, false},
      {"an X report before the retry", true, Between::kXReport, true, false},
      {"another sale instead", true, Between::kNothing, false, true},
      {"the closing command never arrived", false, Between::kNothing, true, true},
      {"another sale before the retry", true, Between::kOtherSale, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const emu::RegisterState before = State();
    SilenceOnClose(c.closes);
    const Outcome unknown = PrintSale();
    EXPECT_EQ(unknown.code, rc::kReceiptOutcomeUnknown) << unknown.code << " " << unknown.text;
    int receipts = c.closes ? 1 : 0;
    if (c.between == Between::kRetryWhileDead) {
      const Outcome dead = PrintSale();
      EXPECT_EQ(dead.code, rc::kNoAnswer) << dead.code << " " << dead.text;
    }
    ClearLinkFaults();
    if (c.between == Between::kXReport) {
      EXPECT_TRUE(Call("PrintXReport").ok);
    }
    if (c.between == Between::kOtherSale) {
      ASSERT_TRUE(PrintOtherSale().ok);
      ++receipts;
    }
    const std::size_t tapeBefore = reg_.TapeLines().size();
    const Outcome retry = c.sameSale ? PrintSale() : PrintOtherSale();
    ASSERT_TRUE(retry.ok) << retry.code << " " << retry.text;
    if (c.retryPrints) {
      ++receipts;
      EXPECT_GT(reg_.TapeLines().size(), tapeBefore);
    } else {
      EXPECT_EQ(reg_.TapeLines().size(), tapeBefore);  // nothing printed
      EXPECT_EQ(retry.out.AsArray().At(1).AsInt32(), before.nextReceiptNumber);
    }
    const emu::RegisterState after = State();
    EXPECT_EQ(after.nextReceiptNumber, before.nextReceiptNumber + receipts);
    ExpectRegisterIdle(c.name);
    // Settled: the same sale once more is a new sale.
    ASSERT_TRUE(PrintSale().ok);
    EXPECT_EQ(State().nextReceiptNumber, after.nextReceiptNumber + 1);
  }
}

}  // namespace
}  // namespace feliks::fiscal::testing
