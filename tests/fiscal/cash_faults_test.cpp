// A cash operation whose answer is lost. The drawer read before it tells what became of it:
// at once when the register answers again within the call, or on the host's retry when it
// stays silent; either way the cash moves once.
#include <algorithm>
#include <string>

#include "core/result_codes.h"
#include "driver_fixture.h"

namespace feliks::fiscal::testing {
namespace {

constexpr int kCashIn = 0x49;
constexpr int kCashOut = 0x4F;

class CashFaults : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OpenShift();
    ASSERT_TRUE(Deposit(500).ok);
  }
  Outcome Deposit(int units) { return Call("Encash", List({Variant(1), Variant(Money(units))})); }
  Outcome Withdraw(int units) { return Call("Encash", List({Variant(0), Variant(Money(units))})); }
  // The frame (counted from 1) of the cash command in a clean run of `op`.
  template <typename Op>
  int CashFrame(Op op) {
    ResetFrames();
    EXPECT_TRUE(op().ok);
    const std::vector<int> commands = Commands();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [](int c) { return c == kCashIn || c == kCashOut; });
    EXPECT_NE(it, commands.end());
    return static_cast<int>(it - commands.begin()) + 1;
  }
  int CashCommandsSent() const {
    const std::vector<int> commands = Commands();
    return static_cast<int>(std::count_if(commands.begin(), commands.end(),
                                          [](int c) { return c == kCashIn || c == kCashOut; }));
  }
};

TEST_F(CashFaults, LostAnswerIsSettledByTheDrawer) {
  enum class Then { kNothing, kRetryWhileDead, kOtherAmount };
  struct Case {
    const char* name;
    bool withdraw;
    StepFault fault;
    Then then;
    int firstCode;    // the failed call's answer (0: success)
    bool retryMoves;  // the host's retry (same amount unless kOtherAmount) moves cash again
  } const cases[] = {
      {"answer lost, register still there", false, StepFault::kLostAnswer, Then::kNothing, rc::kOk,
       true},
      {"withdrawal, answer lost", true, StepFault::kLostAnswer, Then::kNothing, rc::kOk, true},
      {"register silent after the command", false, StepFault::kSilentAfter, Then::kNothing,
       rc::kNoAnswer, false},
      {"withdrawal, register silent", true, StepFault::kSilentAfter, Then::kNothing, rc::kNoAnswer,
       false},
      {"retry while still silent", false, StepFault::kSilentAfter, Then::kRetryWhileDead,
       rc::kNoAnswer, false},
      {"another amount after the silence", false, StepFault::kSilentAfter, Then::kOtherAmount,
       rc::kNoAnswer, true},
      {"the command never arrived", false, StepFault::kRefusedEnqs, Then::kNothing, rc::kNoAnswer,
       true},
  };
  for (const bool restart : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (restart ? ", new driver object for the retry" : ""));
      auto op = [&] { return c.withdraw ? Withdraw(30) : Deposit(30); };
      const int frame = CashFrame(op);
      const std::int64_t drawerBefore = State().cashInDrawer;
      const std::int64_t step = c.withdraw ? -3000 : 3000;

      ResetFrames();
      FaultAtFrame(frame, c.fault);
      const Outcome first = op();
      FaultAtFrame(0, StepFault::kNone);
      EXPECT_EQ(first.code, c.firstCode) << first.text;
      if (!first.ok) {
        EXPECT_FALSE(first.text.empty());
      }
      const bool firstMoved = c.fault != StepFault::kRefusedEnqs;
      if (c.then == Then::kRetryWhileDead) {
        ResetFrames();
        EXPECT_EQ(op().code, rc::kNoAnswer);
      }
      ClearLinkFaults();
      if (restart) StartDriver();
      EXPECT_EQ(State().cashInDrawer, drawerBefore + (firstMoved ? step : 0));

      ResetFrames();
      const Outcome retry = c.then == Then::kOtherAmount ? Deposit(7) : op();
      ASSERT_TRUE(retry.ok) << retry.code << " " << retry.text;
      const std::int64_t retryStep = c.then == Then::kOtherAmount ? 700 : step;
      EXPECT_EQ(CashCommandsSent(), c.retryMoves ? 1 : 0);
      EXPECT_EQ(State().cashInDrawer,
                drawerBefore + (firstMoved ? step : 0) + (c.retryMoves ? retryStep : 0));
      ExpectRegisterIdle(c.name);

      // Settled: the same operation once more moves cash again.
      const std::int64_t settled = State().cashInDrawer;
      ASSERT_TRUE(op().ok);
      EXPECT_EQ(State().cashInDrawer, settled + step);
    }
  }
}

// A sale between the silent cash operation and its retry moves the drawer: the driver cannot
// tell from the drawer any more, forgets the operation, and the retry moves cash as asked.
TEST_F(CashFaults, AReceiptInBetweenForgetsTheUnsettledOperation) {
  const int frame = CashFrame([&] { return Deposit(30); });
  ResetFrames();
  FaultAtFrame(frame, StepFault::kSilentAfter);
  EXPECT_EQ(Deposit(30).code, rc::kNoAnswer);
  ClearLinkFaults();
  Common sale;
  sale.total = 30;
  ASSERT_TRUE(Call("PrintReceipt", List({ItemTable({{"Сок", 1, 30, 1}}), PaymentTable({{1, 30}}),
                                         CommonParams(sale)}))
                  .ok);
  ResetFrames();
  ASSERT_TRUE(Deposit(30).ok);
  EXPECT_EQ(CashCommandsSent(), 1);
}

}  // namespace
}  // namespace feliks::fiscal::testing
