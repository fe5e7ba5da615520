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

// Amounts are given in roubles and stored in kopecks (1500.5 becomes 150050). "shift-age 25" sets
// shiftOpenedAt to 25 hours before Now. "model 80K" is checked through the model's line width of
// 40. Fault lines without a count, such as bad-check and no-answer, expect a count of 1.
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
       // The four password digits are packed two per byte, so "1234" is stored as 0x12 0x34.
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
    {"state fiscal no", [](auto& m, auto&) { return !m.State().fiscal; }},
    {"state line-length 32", [](auto& m, auto&) { return m.ReadField(2, 1, 55) == B({0x32}); }},
    {"state cell 7 2 1 8C 8E 8B 8E 8A 00 00",  // "МОЛОК", padding as the register reads it
     [](auto& m, auto&) { return m.DepartmentName(2) == "МОЛОК"; }},
    {"state cell 8 2 1 18 00",
     [](auto& m, auto&) {
       // The bytes after table, row and field are hex and are written as given, so reading table
       // 8, row 2, field 1 returns exactly 0x18 0x00.
       return m.ReadField(8, 2, 1) == B({0x18, 0});
     }},
};

// The version reaches every answer that carries it: device type, version, state record.
TEST_F(ModelTest, VersionLineChangesEveryAnswerThatCarriesIt) {
  LinkFaults faults;
  // The middle number 258 is 0x0102, which shows up as the bytes 01 02 in both the device type
  // answer and the 0x9D version answer.
  ASSERT_TRUE(ApplyControl("state version 4 258 1", model, faults).ok);
  const Bytes type = Run(0xA5);
  EXPECT_EQ(Hex(Bytes(type.begin() + 6, type.begin() + 11)), "04 00 01 02 01");
  EXPECT_EQ(Hex(Run(0x9D)), "55 00 04 00 01 02");
  const Bytes record = Run(0x3F);
  EXPECT_EQ(Hex(Bytes(record.begin() + 15, record.begin() + 17)), "02 04");
  // No "state fiscal no" line was applied, so bit 0 of byte 9 of the state record stays set, as it
  // is on a fresh model.
  EXPECT_EQ(record[9] & 0x01, 0x01);  // fiscal unless told otherwise
}

// A profile is the "profile state ..." lines of a report; the rest of the report is skipped, and
// a bad line is named by its number.
TEST_F(ModelTest, ProfileAppliesItsStateLinesOnly) {
  // ApplyProfile takes a whole report text with CRLF or LF line ends. It applies only the lines
  // that begin with "profile state"; the title and the "[passed]" line are passed over without
  // error.
  const ControlReply ok = ApplyProfile(
      "Field check\r\n[passed] identify.model\r\nprofile state serial 11223344\r\n"
      "profile state header-lines 3\r\n",
      model);
  EXPECT_TRUE(ok.ok) << ok.text;
  EXPECT_EQ(model.State().serialNumber, "11223344");
  EXPECT_EQ(model.State().headerLines, 3);

  struct Bad {
    const char* text;
    const char* reply;
  };
  const Bad bad[] = {
      {"no profile here\n", "no profile lines"},
      {"profile state serial 1\n", "line 1: state serial"},
      {"x\nprofile fault silence\n", "line 2: only state lines"},
      {"profile state cell 7 99 1 41\n", "line 1: the register refuses the cell"},
      {"profile state cell 7 1 1 4\n", "line 1: state cell"},
  };
  // The model is shared across these rows and still holds the serial and header lines applied
  // above; each row only checks the reply.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    const ControlReply reply = ApplyProfile(b.text, model);
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find(b.reply), std::string::npos) << reply.text;
  }
}

// Each row gets its own LinkFaults, but the model is shared, so later rows see the state that
// earlier rows set. Each predicate checks only the field its own line changes.
TEST_F(ModelTest, ControlLinesChangeStateAndFaults) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.line);
    LinkFaults faults;
    const ControlReply reply = ApplyControl(c.line, model, faults);
    EXPECT_TRUE(reply.ok) << reply.text;
    EXPECT_TRUE(c.holds(model, faults));
  }
}

// 103 is 0x67, the error byte in the answer "55 67". With the last number 0, every 0x3F call is
// refused; this is shown three times, until "fault clear" brings back the full 30-byte state
// record.
TEST_F(ModelTest, ControlErrorReachesTheRegister) {
  LinkFaults faults;
  ASSERT_TRUE(ApplyControl("fault error 0x3F 103 0", model, faults).ok);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hex(Run(0x3F)), "55 67");
  ASSERT_TRUE(ApplyControl("fault clear", model, faults).ok);
  EXPECT_EQ(Run(0x3F).size(), 30u);
}

// "fault clear" zeroes the fault counters but leaves the baud set by "pace" as it was.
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
      "state version 3",
      "state version 70000 1",
      "state fiscal maybe",
      "state line-length 100",
      "state cell 2 1 55",
      "state cell 3 31 2 41",
      "launch rockets",
  };
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    LinkFaults faults;
    const RegisterState before = model.State();
    EXPECT_FALSE(ApplyControl(line, model, faults).ok);
    // The sum is 0 only if no refused line set a refuse-enq count, a wrong-ack count or a baud.
    EXPECT_EQ(faults.refuseEnqs + faults.wrongAcks + faults.baud, 0);
    EXPECT_EQ(model.State().cashInDrawer, before.cashInDrawer);
    EXPECT_EQ(model.State().model, before.model);
  }
}

// Active faults are written back as the control words that set them, joined by ", ", in the order
// silence, refuse-enq, pace. A default LinkFaults gives "none".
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
