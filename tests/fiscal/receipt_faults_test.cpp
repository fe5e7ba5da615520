// Link faults at every step of a fiscal receipt, and the receipt whose closing answer is lost.
// Whatever happens on the line, a receipt is printed once or not at all, no item is sent twice,
// and the register ends outside any mode with no receipt open whenever the line allows it.
#include <algorithm>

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

}  // namespace
}  // namespace feliks::fiscal::testing
