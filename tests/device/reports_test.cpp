// The report waits: how the state polls after X and Z reports end, on the simulated clock.
#include <gtest/gtest.h>

#include <deque>

#include "core/result_codes.h"
#include "device/feliks_rmk.h"
#include "support/scripted_peer.h"

namespace feliks::device {
namespace {

using testing::ScriptedPeer;

// A register whose state-code answers follow a script; "silent" entries do not answer at all.
struct StatePoll {
  int state;  // -1: silent
  int flags = 0;
};

class ReportWait : public ::testing::Test {
 protected:
  ReportWait() : dev(peer) {
    peer.answer = [this](const ByteString& m) -> std::optional<ByteString> {
      if (static_cast<std::uint8_t>(m[2]) != 0x45) return ByteString("\x55\x00", 2);
      ++polls;
      StatePoll p = script.empty() ? last : script.front();
      if (!script.empty()) script.pop_front();
      last = p;
      if (p.state < 0) return std::nullopt;
      return ByteString{'\x55', static_cast<char>(p.state), static_cast<char>(p.flags)};
    };
  }
  ScriptedPeer peer;
  TFeliksRMK dev;
  std::deque<StatePoll> script;
  StatePoll last{0};
  int polls = 0;
};

TEST_F(ReportWait, XReportEnds) {
  struct {
    const char* name;
    std::deque<StatePoll> polls;
    int expected;
  } cases[] = {
      {"printed", {{0x22}, {0x22}, {0x02}}, 0},
      {"no paper", {{0x22}, {0x02, 0x01}}, rc::kNoPaper},
      {"printer link lost", {{0x02, 0x02}}, 3605},
      {"mechanism fault", {{0x02, 0x04}}, 3606},
      {"paper checked first", {{0x02, 0x07}}, rc::kNoPaper},
      {"unexpected state", {{0x22}, {0x05}}, 3502},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script = c.polls;
    polls = 0;
    const Millis start = peer.clock.Now();
    EXPECT_EQ(dev.XReport(1), c.expected);
    EXPECT_EQ(polls, static_cast<int>(c.polls.size()));
    EXPECT_EQ(peer.clock.Now() - start, kReportPollInterval * polls);
  }
}

TEST_F(ReportWait, XReportStuckIsBounded) {
  script = {{0x22}};  // and stays there
  EXPECT_EQ(dev.XReport(1), 3502);
  EXPECT_LE(peer.clock.Now().count() - 1000000, kReportWaitLimit.count() + 1000);
}

TEST_F(ReportWait, ZReportRidesOutSilenceAndStates) {
  script = {{-1}, {-1}, {0x23}, {0x17}, {0x00}};
  const Millis start = peer.clock.Now();
  EXPECT_EQ(dev.ZReport(), 0);
  EXPECT_EQ(polls, 5);
  // Three waits of 500 ms before each poll round, two silent polls of 15 s, a final 500 ms.
  EXPECT_EQ(peer.clock.Now() - start, Millis(4 * 500 + 2 * 15000));
  EXPECT_EQ(peer.messages.front()[2], '\x5A');
}

TEST_F(ReportWait, ZReportSilentForTheWholeWindowIsNoAnswer) {
  script = {{-1}};
  const Millis start = peer.clock.Now();
  EXPECT_EQ(dev.ZReport(), rc::kNoAnswer);
  // 500 ms, then polls of 15 s each until the 40 s window has passed.
  EXPECT_EQ(peer.clock.Now() - start, Millis(500 + 3 * 15000));
}

TEST_F(ReportWait, ZReportFlagsAfterTheReport) {
  script = {{0x23}, {0x00, 0x02}};
  EXPECT_EQ(dev.ZReport(), 3605);
}

}  // namespace
}  // namespace feliks::device
