// Control commands: what each line changes, and the lines that are refused.
#include <gtest/gtest.h>

#include <functional>

#include "emulator/control.h"
#include "model_fixture.h"

namespace feliks::emu::testing {
namespace {

struct Accepted {
  const char* line;
  std::function<bool(const RegisterModel&, const LinkFaults&)> holds;
};

const Accepted kAccepted[] = {
    {"fault silence", [](auto&, auto& f) { return f.silent; }},
    {"fault refuse-enq 3", [](auto&, auto& f) { return f.refuseEnqs == 3; }},
    {"fault wrong-ack 2 0x15",
     [](auto&, auto& f) { return f.wrongAcks == 2 && f.wrongAckByte == 0x15; }},
    {"fault bad-check", [](auto&, auto& f) { return f.badChecks == 1; }},
    {"fault no-eot 4", [](auto&, auto& f) { return f.noEots == 4; }},
    {"fault no-answer", [](auto&, auto& f) { return f.noAnswers == 1; }},
    {"pace 115200", [](auto&, auto& f) { return f.baud == 115200; }},
    {"state shift open", [](auto& m, auto&) { return m.State().shiftOpen; }},
    {"state shift-age 25",
     [](auto& m, auto&) { return m.Now() - m.State().shiftOpenedAt == std::chrono::hours(25); }},
    {"state paper out", [](auto& m, auto&) { return m.State().paperOut; }},
    {"state cover open", [](auto& m, auto&) { return m.State().coverOpen; }},
    {"state cash 1500.5", [](auto& m, auto&) { return m.State().cashInDrawer == 150050; }},
    {"state model 80K", [](auto& m, auto&) { return m.Model().lineWidth == 40; }},
    {"state connect-password 1234",
     [](auto& m, auto&) {
       return m.State().connectPassword == std::array<std::uint8_t, 2>{0x12, 0x34};
     }},
    {"state operator-password 3 00004321",
     [](auto& m, auto&) { return m.OperatorPassword(3) == "00004321"; }},
    {"state header-lines 4", [](auto& m, auto&) { return m.State().headerLines == 4; }},
    {"state footer-lines 0", [](auto& m, auto&) { return m.State().footerLines == 0; }},
    {"state serial 87654321", [](auto& m, auto&) { return m.State().serialNumber == "87654321"; }},
    {"state clock 2027-01-02 03:04:05",
     [](auto& m, auto&) {
       return m.Now() == *FromCivil({2027, 1, 2, 3, 4, 5});
     }},
};

TEST_F(ModelTest, ControlLinesChangeStateAndFaults) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.line);
    LinkFaults faults;
    const ControlReply reply = ApplyControl(c.line, model, faults);
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_TRUE(c.holds(model, faults));
  }
}

TEST_F(ModelTest, ControlErrorReachesTheRegister) {
  LinkFaults faults;
  ASSERT_TRUE(ApplyControl("fault error 0x3F 103 0", model, faults).ok);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hex(Run(0x3F)), "55 67");
  ASSERT_TRUE(ApplyControl("fault clear", model, faults).ok);
  EXPECT_EQ(Run(0x3F).size(), 30u);
}

TEST_F(ModelTest, FaultClearKeepsPacing) {
  LinkFaults faults;
  faults.baud = 9600;
  faults.refuseEnqs = 2;
  ASSERT_TRUE(ApplyControl("fault clear", model, faults).ok);
  EXPECT_EQ(faults.refuseEnqs, 0);
  EXPECT_EQ(faults.baud, 9600);
}

TEST_F(ModelTest, BadControlLinesAreRefusedAndChangeNothing) {
  const char* const refused[] = {
      "",
      "fault",
      "fault explode",
      "fault refuse-enq many",
      "fault wrong-ack 1 0x06",  // ACK is not a wrong byte
      "fault error 0x3F 0",
      "fault error 300 1",
      "pace fast",
      "state shift maybe",
      "state cash -5",
      "state cash 1.234",
      "state model 90k",
      "state connect-password 12a4",
      "state operator-password 31 00000001",
      "state clock 2026-02-30 10:00:00",
      "state header-lines 11",
      "launch rockets",
  };
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    LinkFaults faults;
    const RegisterState before = model.State();
    EXPECT_FALSE(ApplyControl(line, model, faults).ok);
    EXPECT_EQ(faults.refuseEnqs + faults.wrongAcks + faults.baud, 0);
    EXPECT_EQ(model.State().cashInDrawer, before.cashInDrawer);
    EXPECT_EQ(model.State().model, before.model);
  }
}

TEST(ControlDescribe, FaultsReadBackAsControlWords) {
  LinkFaults f;
  EXPECT_EQ(DescribeFaults(f), "none");
  f.refuseEnqs = 2;
  f.baud = 9600;
  f.silent = true;
  EXPECT_EQ(DescribeFaults(f), "silence, refuse-enq 2, pace 9600");
}

}  // namespace
}  // namespace feliks::emu::testing
