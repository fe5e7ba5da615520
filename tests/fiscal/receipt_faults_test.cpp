// Link faults at every step of a fiscal receipt, and the receipt whose closing answer is lost.
// Whatever happens on the line, a receipt is printed once or not at all, no item is sent twice,
// and the register ends outside any mode with no receipt open whenever the line allows it.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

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
    // One answer wait (15000 ms, the protocol's) and one handshake's worth of recovery
    // (six ENQs of 700 ms) at most.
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
  for (const bool restart : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (restart ? ", new driver object for the retry" : ""));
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
      if (restart) StartDriver();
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
      EXPECT_TRUE(FilesStartingWith("FeliksRMK_Unsettled_").empty());
    }
  }
}

// The host never retries the sale that answered 3011 (the register did print it). The next
// customer buys the same thing: that sale is printed once the record is settled as "not a
// retry", by the time passing or by another fiscal document; within the window and with
// nothing in between it is still taken for the retry.
TEST_F(ReceiptFaults, IdenticalNextSaleIsPrintedOnceTheRecordIsSettled) {
  enum class Between { kNothing, kWindowPasses, kCashOperation, kShiftClosedAndOpened };
  struct Case {
    const char* name;
    Between between;
    bool restart;
    bool nextPrints;
  } const cases[] = {
      {"within the window", Between::kNothing, false, false},
      {"within the window, new object", Between::kNothing, true, false},
      {"the window has passed", Between::kWindowPasses, false, true},
      {"the window has passed, new object", Between::kWindowPasses, true, true},
      {"a cash operation in between", Between::kCashOperation, false, true},
      {"a cash operation in between, new object", Between::kCashOperation, true, true},
      {"the shift closed and opened again", Between::kShiftClosedAndOpened, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilenceOnClose(true);
    EXPECT_EQ(PrintSale().code, rc::kReceiptOutcomeUnknown);
    ClearLinkFaults();
    const emu::RegisterState before = State();
    if (c.between == Between::kWindowPasses) {
      reg_.Clock().Sleep(std::chrono::seconds(kRetryWindowSeconds + 1));
    }
    if (c.restart) StartDriver();
    if (c.between == Between::kCashOperation) {
      ASSERT_TRUE(Call("Encash", List({Variant(1), Variant(Money(10))})).ok);
    }
    if (c.between == Between::kShiftClosedAndOpened) {
      ASSERT_TRUE(Call("PrintZReport").ok);
      OpenShift();
    }
    const std::size_t tapeBefore = reg_.TapeLines().size();
    const Outcome next = PrintSale();
    ASSERT_TRUE(next.ok) << next.code << " " << next.text;
    if (c.nextPrints) {
      EXPECT_GT(reg_.TapeLines().size(), tapeBefore);
      EXPECT_EQ(State().shift.sales,
                c.between == Between::kShiftClosedAndOpened ? 5600 : before.shift.sales + 5600);
    } else {
      EXPECT_EQ(reg_.TapeLines().size(), tapeBefore);
      EXPECT_EQ(State().shift.sales, before.shift.sales);
    }
    EXPECT_TRUE(FilesStartingWith("FeliksRMK_Unsettled_").empty());
    ExpectRegisterIdle(c.name);
  }
}

// The folder of the record turns read-only or fills up around a 3011. A retry is answered from
// the record only when the record's removal succeeds, so no basket is ever answered from it
// twice, whichever process asks; a record that cannot be written says so at once.
TEST_F(ReceiptFaults, FolderThatRefusesTheRecordNeverLosesASale) {
  enum class Folder { kWritable, kReadOnly, kFull };
  struct Case {
    const char* name;
    Folder atFailure;   // while the 3011 is answered (the record is written)
    Folder afterwards;  // while the host retries
  } const cases[] = {
      {"read-only after the 3011", Folder::kWritable, Folder::kReadOnly},
      {"full after the 3011", Folder::kWritable, Folder::kFull},
      {"read-only at the 3011", Folder::kReadOnly, Folder::kReadOnly},
      {"full at the 3011", Folder::kFull, Folder::kFull},
  };
  Folder folder = Folder::kWritable;
  // Writing needs a writable folder with room; removing needs only a writable one.
  recordFiles_.replace = [&folder](const std::string& file, std::string_view bytes) {
    return folder == Folder::kWritable && framework::ReplaceFileDurably(file, bytes);
  };
  recordFiles_.remove = [&folder](const std::string& file) {
    return folder != Folder::kReadOnly ? framework::RemoveKeptFile(file)
                                       : !std::filesystem::exists(file);
  };
  StartDriver();
  const auto dateOf = [](const Outcome& o) { return o.out.AsArray().At(3).AsDate(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder = c.atFailure;
    const OleDate saleDate = Call("GetDateTime").out.AsArray().At(0).AsDate();
    const emu::RegisterState before = State();
    SilenceOnClose(true);
    const Outcome unknown = PrintSale();
    ASSERT_EQ(unknown.code, rc::kReceiptOutcomeUnknown) << unknown.text;
    ClearLinkFaults();
    const bool written = c.atFailure == Folder::kWritable;
    const std::string detail = driver_->LastResultDetail();
    EXPECT_EQ(detail.find("kept by this driver object only") != std::string::npos, !written)
        << detail;
    folder = c.afterwards;
    reg_.Clock().Sleep(std::chrono::seconds(90));
    const std::size_t tapeBefore = reg_.TapeLines().size();

    if (written && c.afterwards == Folder::kReadOnly) {
      // Every call of every process is refused while the record stays, the retry too.
      for (int process = 0; process < 3; ++process) {
        StartDriver();
        const Outcome refused = PrintSale();
        EXPECT_EQ(refused.code, rc::kNotReady) << refused.text;
        EXPECT_NE(driver_->LastResultDetail().find(folder_.string()), std::string::npos)
            << driver_->LastResultDetail();
        EXPECT_FALSE(Call("Encash", List({Variant(1), Variant(Money(10))})).ok);
      }
      EXPECT_EQ(reg_.TapeLines().size(), tapeBefore);
      EXPECT_EQ(State().nextReceiptNumber, before.nextReceiptNumber + 1);
      EXPECT_EQ(State().shift.cashIn, before.shift.cashIn);
      ExpectRegisterIdle(c.name);
      folder = Folder::kWritable;  // the operator mends the folder
      StartDriver();
    } else if (written) {
      StartDriver();
    }
    // The retry: answered from the record (by the object that holds it, when it could not be
    // written), with the first receipt's number and date; nothing printed.
    const Outcome retry = PrintSale();
    ASSERT_TRUE(retry.ok) << retry.code << " " << retry.text;
    EXPECT_EQ(reg_.TapeLines().size(), tapeBefore);
    EXPECT_EQ(retry.out.AsArray().At(1).AsInt32(), before.nextReceiptNumber);
    EXPECT_NEAR(dateOf(retry).days, saleDate.days, 2.0 / 86400);
    // The identical next basket, in a new process: a new sale, printed.
    StartDriver();
    const Outcome next = PrintSale();
    ASSERT_TRUE(next.ok) << next.code << " " << next.text;
    EXPECT_GT(reg_.TapeLines().size(), tapeBefore);
    EXPECT_EQ(State().nextReceiptNumber, before.nextReceiptNumber + 2);
    EXPECT_TRUE(FilesStartingWith("FeliksRMK_Unsettled_").empty());
    folder = Folder::kWritable;
  }
}

// What a new driver object finds in the record's place is checked before it is trusted: a
// damaged file or one of another register is ignored (and removed), and the sale is printed.
TEST_F(ReceiptFaults, DamagedOrForeignRecordIsIgnored) {
  SilenceOnClose(true);
  EXPECT_EQ(PrintSale().code, rc::kReceiptOutcomeUnknown);
  ClearLinkFaults();
  const std::vector<std::filesystem::path> files = FilesStartingWith("FeliksRMK_Unsettled_");
  ASSERT_EQ(files.size(), 1u);
  std::string good;
  {
    std::ifstream in(files[0], std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(good.empty());
  std::string foreign = good;
  foreign.replace(foreign.find("serial ") + 7, driver_->ECRSerialNum().size(),
                  std::string(driver_->ECRSerialNum().size(), '9'));
  std::string flipped = good;
  flipped[flipped.find("receipt ") + 8] ^= 1;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"a digit changed", flipped},
      {"another register's serial number", foreign},
      {"empty", ""},
      {"binary noise", std::string("\0\xFF\x01"
                                   "check \n",
                                   10)},
      {"far too long", std::string(1 << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(files[0], std::ios::binary | std::ios::trunc);
      out << c.text;
    }
    StartDriver();
    const std::size_t tapeBefore = reg_.TapeLines().size();
    const Outcome sale = PrintSale();
    ASSERT_TRUE(sale.ok) << sale.code << " " << sale.text;
    EXPECT_GT(reg_.TapeLines().size(), tapeBefore);
    EXPECT_FALSE(std::filesystem::exists(files[0]));
  }
}

}  // namespace
}  // namespace feliks::fiscal::testing
