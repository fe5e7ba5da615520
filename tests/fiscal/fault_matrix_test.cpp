// Every fault the line or the register can show, at every step of every document, on the fake
// clock. For each cell: a result the host can act on, a bounded (simulated) time, the register
// left idle whenever it still answers, and the next call working once the fault is gone, with
// each receipt and cash operation in the fiscal memory once (or, for a failed call, at most once
// after the retry).
#include <algorithm>
#include <functional>
#include <string>

#include "core/result_codes.h"
#include "driver_fixture.h"

namespace feliks::fiscal::testing {
namespace {

struct FaultKind {
  StepFault fault;
  const char* name;
  bool registerStaysSilent;  // the register does not answer for the rest of the call
};

const FaultKind kFaults[] = {
    {StepFault::kRefusedEnqs, "refused ENQs", false},
    {StepFault::kFrameRefused, "wrong byte after the frame", false},
    {StepFault::kBadAnswerCheck, "bad check byte", false},
    {StepFault::kNoEot, "no EOT", false},
    {StepFault::kTruncatedAnswer, "gap inside the answer frame", false},
    {StepFault::kLostAnswer, "lost answer", false},
    {StepFault::kRegisterRefusal, "register refusal", false},
    {StepFault::kPaperOut, "out of paper", false},
    {StepFault::kSilentAfter, "silent after the command", true},
    {StepFault::kPowerOffKeeping, "power loss keeping the receipt", true},
    {StepFault::kPowerOffLosing, "power loss losing the receipt", true},
    {StepFault::kUnplugged, "port pulled out", true},
};

constexpr int kExitMode = 0x52;

// The parameter: the host is restarted between the failure and its retry (a new driver object
// for the same register, knowing only what the old one left on disk).
class FaultMatrix : public DriverTest, public ::testing::WithParamInterface<bool> {
 protected:
  enum class Counts { kReceipt, kCash, kShiftClose, kNothing };
  struct Document {
    const char* name;
    std::function<void()> prepare;  // brings the register to where the document can run
    std::function<Outcome()> run;
    Counts counts;             // what the fiscal memory counts of it
    device::Millis extraWait;  // the document's own waits beyond one answer (reports)
  };

  // Register state set directly (not over the line): an open shift started now, or none.
  void ShiftOpen(bool open) {
    emu::RegisterState& s = reg_.State();
    s.shiftOpen = open;
    s.shiftOpenedAt = reg_.WithModel([](emu::RegisterModel& m) { return m.Now(); });
    s.cashInDrawer = 1'000'000;
  }

  Outcome Sale(std::int32_t kind) {
    Item tea{"Чай", 1, 20, 2, 4};
    Item cake{"Торт", 2, 20, 1};
    Common common;
    common.kind = kind;
    common.total = 56;
    common.header = "Кафе";
    common.extra = "Приходите ещё";
    // A sale paid by two payments (the second with change); a return in cash.
    const std::vector<Payment> payments =
        kind == 0 ? std::vector<Payment>{{4, 30}, {1, 30}} : std::vector<Payment>{{1, 56}};
    return Call("PrintReceipt",
                List({ItemTable({tea, cake}), PaymentTable(payments), CommonParams(common)}));
  }

  std::vector<Document> Documents() {
    const OleDate today = MakeOleDate(2026, 12, 1);
    auto open = [this] { ShiftOpen(true); };
    auto closed = [this] { ShiftOpen(false); };
    Common copy;
    copy.fiscal = false;
    copy.total = 20;
    const Variant copyIn =
        List({ItemTable({{"Хлеб", 3, 10, 2}}), PaymentTable({{1, 20}}), CommonParams(copy)});
    const device::Millis none{0};
    // A report may add its printout wait (our 300 s bound) and the Z report's answer wait of
    // 40000 ms, the protocol's.
    const device::Millis reportWait = device::kReportWaitLimit + device::kZReportTimeout;
    return {
        {"sale", open, [this] { return Sale(0); }, Counts::kReceipt, none},
        {"return", open, [this] { return Sale(1); }, Counts::kReceipt, none},
        {"non-fiscal copy", open, [this, copyIn] { return Call("PrintReceipt", copyIn); },
         Counts::kNothing, none},
        {"shift opening", closed, [this] { return Call("OpenDay"); }, Counts::kNothing, none},
        {"cash in", open,
         [this] {
           return Call("Encash", List({Variant(1), Variant(Money(100))}));
         },
         Counts::kCash, none},
        {"cash out", open,
         [this] {
           return Call("Encash", List({Variant(0), Variant(Money(50))}));
         },
         Counts::kCash, none},
        {"X report", open, [this] { return Call("PrintXReport"); }, Counts::kNothing, reportWait},
        {"Z report", open, [this] { return Call("PrintZReport"); }, Counts::kShiftClose,
         reportWait + device::kZReportTimeout},
        {"report by dates", open,
         [this, today] {
           return Call("PrintExtReport", List({Variant(12), Variant(today), Variant(today)}));
         },
         Counts::kNothing, none},
        {"report by shifts", open,
         [this] {
           return Call("PrintExtReport",
                       List({Variant(13), Variant(), Variant(), Variant(1), Variant(1)}));
         },
         Counts::kNothing, none},
        {"text", open, [this] { return Call("PrintText", List({Variant("Строка\r\nещё одна")})); },
         Counts::kNothing, none},
        {"EGAIS sub-report", open,
         [this] {
           return Call("PrintEGAISSubReport",
                       List({Variant("7701234567"), Variant("770101001"), Variant(3),
                             Variant("https://check.example/?id=1"), Variant("FFEE")}));
         },
         Counts::kNothing, none},
        {"clock setting", open,
         [this] {
           return Call("SetDateTime", List({Variant(MakeOleDate(2026, 12, 12, 10, 0, 0))}));
         },
         Counts::kNothing, none},
    };
  }

  // How many of the document the fiscal memory holds more than in `before`.
  int Registered(Counts counts, const emu::RegisterState& before, std::int64_t cashStep) {
    const emu::RegisterState& s = reg_.State();
    switch (counts) {
      case Counts::kReceipt:
        return s.nextReceiptNumber - before.nextReceiptNumber;
      case Counts::kCash: {
        const std::int64_t moved =
            (s.shift.cashIn - before.shift.cashIn) + (s.shift.cashOut - before.shift.cashOut);
        return static_cast<int>(moved / cashStep);
      }
      case Counts::kShiftClose:
        return s.lastClosedShift - before.lastClosedShift;
      case Counts::kNothing:
        break;
    }
    return 0;
  }
};

TEST_P(FaultMatrix, EveryFaultAtEveryStepOfEveryDocument) {
  const bool restart = GetParam();
  int cells = 0;
  int doneButReportedFailed = 0;
  for (const Document& doc : Documents()) {
    doc.prepare();
    ResetFrames();
    const Outcome clean = doc.run();
    ASSERT_TRUE(clean.ok) << doc.name << ": " << clean.code << " " << clean.text;
    const std::vector<int> cleanFrames = Commands();
    const int steps = static_cast<int>(cleanFrames.size());
    const std::int64_t cashStep = doc.name == std::string("cash in") ? 10000 : 5000;

    for (const FaultKind& kind : kFaults) {
      for (int step = 1; step <= steps; ++step) {
        const std::string where =
            std::string(doc.name) + ", " + kind.name + " at frame " + std::to_string(step);
        SCOPED_TRACE(where);
        ++cells;
        doc.prepare();
        const emu::RegisterState before = State();
        ResetFrames();
        FaultAtFrame(step, kind.fault);
        const device::Millis start = Now();
        const Outcome o = doc.run();
        const device::Millis spent = Now() - start;
        FaultAtFrame(0, StepFault::kNone);
        if (reg_.Line().unplugged) {
          // While the port is gone every call fails with a clear link code.
          const Outcome gone = doc.run();
          EXPECT_TRUE(gone.code == rc::kNoAnswer || gone.code == rc::kReceiptOutcomeUnknown)
              << "port gone: " << gone.code << " " << gone.text;
          EXPECT_FALSE(gone.text.empty());
        }
        ClearLinkFaults();

        // A result the host can act on, with its text.
        EXPECT_TRUE(o.ok || device::IsLinkFailure(o.code) || o.code == rc::kReceiptOutcomeUnknown ||
                    o.code >= rc::kRegisterErrorBase || o.code == rc::kNoPaper)
            << o.code << " " << o.text;
        if (!o.ok) {
          EXPECT_FALSE(o.text.empty());
        }
        // One answer wait and one handshake's worth of recovery, beside the document's own.
        EXPECT_LE(spent.count(),
                  (device::kAnswerTimeout + device::kRecoveryBudget + doc.extraWait).count())
            << o.code;
        // A register that refuses to leave its mode stays in it; the next call leaves it.
        const bool exitRefused = kind.fault == StepFault::kRegisterRefusal &&
                                 cleanFrames[static_cast<std::size_t>(step - 1)] == kExitMode;
        if (!kind.registerStaysSilent && !exitRefused) ExpectRegisterIdle(where.c_str());
        const int byCell = Registered(doc.counts, before, cashStep);
        EXPECT_LE(byCell, 1);
        // A receipt reported failed was not printed.
        if (doc.counts == Counts::kReceipt && !o.ok && o.code != rc::kReceiptOutcomeUnknown) {
          EXPECT_EQ(byCell, 0) << o.code;
        }
        if (o.ok) {
          EXPECT_EQ(byCell, doc.counts == Counts::kNothing ? 0 : 1);
        }
        if (!o.ok && byCell == 1 && o.code != rc::kReceiptOutcomeUnknown) ++doneButReportedFailed;

        // The next call works and leaves the register idle; a receipt that failed or answered
        // 3011 is in the fiscal memory once after the host's retry.
        // The host's retry finds the drawer as the failed call left it.
        const std::int64_t drawer = State().cashInDrawer;
        doc.prepare();
        reg_.State().cashInDrawer = drawer;
        if (restart) StartDriver();
        const Outcome next = doc.run();
        EXPECT_TRUE(next.ok) << "next call: " << next.code << " " << next.text;
        ExpectRegisterIdle((where + ", next call").c_str());
        const int total = Registered(doc.counts, before, cashStep);
        if (doc.counts == Counts::kReceipt || doc.counts == Counts::kCash) {
          EXPECT_EQ(total, o.ok ? 2 : 1);
        }
      }
    }
  }
  // A receipt is never reported failed once printed. A cash operation whose outcome the
  // drawer could not tell in time is reported failed and settled on the retry; the shift's
  // closing has nothing to check, so a lost answer can leave it done though reported failed.
  RecordProperty("cells", cells);
  RecordProperty("doneButReportedFailed", doneButReportedFailed);
}

INSTANTIATE_TEST_SUITE_P(Retry, FaultMatrix, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ByANewDriverObject" : "BySameObject");
                         });

}  // namespace
}  // namespace feliks::fiscal::testing
