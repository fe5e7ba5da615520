// Link faults injected by the emulator: each gives 1007 or 1014 within the protocol's time
// bound, and the next command works again.
#include <gtest/gtest.h>

#include <chrono>

#include "core/result_codes.h"
#include "emulator_fixture.h"

namespace feliks::integration {
namespace {

using std::chrono::milliseconds;

class LinkFaults : public EmulatorTest {};

TEST_F(LinkFaults, EachFaultHasItsCodeAndTheLinkRecovers) {
  Connect();
  if (IsSkipped()) return;
  struct {
    const char* control;
    int expected;
    // What the protocol allows, with room for a loaded machine: six ENQs of 700 ms each, 2000 ms
    // for an answer's STX, 500 ms for the closing EOT, 15000 ms for the ENQ of an answer.
    milliseconds bound;
  } cases[] = {
      {"fault refuse-enq 3", 0, milliseconds(3000)},
      {"fault refuse-enq 6", rc::kNoAnswer, milliseconds(3000)},
      {"fault silence on", rc::kNoAnswer, milliseconds(6 * 700 + 2000)},
      {"fault wrong-ack", rc::kProtocolError, milliseconds(2000)},
      {"fault bad-check", rc::kProtocolError, milliseconds(2000)},
      // A whole, checked answer without the closing EOT still counts: only the wait is lost.
      {"fault no-eot", 0, milliseconds(500 + 2000)},
      {"fault no-answer", rc::kNoAnswer, milliseconds(15000 + 3000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    Control(c.control);
    std::uint8_t state = 0, flags = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dev.GetECRStateCode(state, flags), c.expected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.bound);
    Control("fault clear");
    Control("fault silence off");
    EXPECT_EQ(dev.GetECRStateCode(state, flags), 0);
    Currency cash;
    EXPECT_EQ(dev.GetCash(cash), 0);
  }
}

TEST_F(LinkFaults, RefusedConnectionLeavesThePortClosed) {
  Connect();
  if (IsSkipped()) return;
  dev.Disable();
  Control("fault silence on");
  EXPECT_EQ(dev.Enable(kComPort, 115200), rc::kNoAnswer);
  EXPECT_FALSE(dev.Opened());
  Control("fault silence off");
  EXPECT_EQ(dev.Enable(kComPort, 115200), 0);
}

TEST_F(LinkFaults, WrongConnectionPasswordIsARegisterRefusal) {
  Connect();
  if (IsSkipped()) return;
  dev.SetConnectPwd("1111");
  EXPECT_EQ(dev.OpenDrawer(), 3641);
  dev.SetConnectPwd("0000");
  EXPECT_EQ(dev.OpenDrawer(), 0);
}

TEST_F(LinkFaults, SecondDriverOnTheSamePortIsTurnedAway) {
  Connect();
  if (IsSkipped()) return;
  device::TFeliksRMK other;
  EXPECT_EQ(other.Enable(kComPort, 115200), rc::kPortBusy);
  EXPECT_FALSE(other.Opened());
  std::uint8_t state = 0, flags = 0;
  EXPECT_EQ(dev.GetECRStateCode(state, flags), 0);  // the first one is undisturbed
}

}  // namespace
}  // namespace feliks::integration
