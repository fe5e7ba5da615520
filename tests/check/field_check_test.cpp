// The field check against the emulator's register model standing in for a register in the
// field: what it marks, what it leaves alone, and the report's profile going back into an
// emulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/battery.h"
#include "check/reference.h"
#include "check/report.h"
#include "emulator/control.h"
#include "support/emulated_register.h"

namespace feliks::check {
namespace {

using device::testing::EmulatedRegister;

constexpr const char* kConnect = "0000";
constexpr const char* kAdministrator = "00000030";

struct Checked {
  BatteryRun run;
  std::vector<std::string> trace;
};

// The check of `reg` as `feliks check` runs it, compared with the emulator's defaults or with a
// profile.
Checked CheckRegister(EmulatedRegister& reg, BatteryOptions options = {},
                      const std::string& profile = {},
                      const char* operatorPassword = kAdministrator,
                      const char* connectPassword = kConnect) {
  Checked checked;
  {
    device::TFeliksRMK dev(reg.Line());
    dev.SetConnectPwd(connectPassword);
    dev.SetOperatorPwd(operatorPassword);
    dev.SetTrace([&checked](std::string_view line) { checked.trace.emplace_back(line); });
    checked.run = RunBattery(dev, options);
  }
  ReferenceRegister reference(checked.run.model);
  if (!profile.empty()) {
    const emu::ControlReply reply = reference.LoadProfile(profile);
    EXPECT_TRUE(reply.ok) << reply.text;
  }
  Compare(checked.run, reference.Run(connectPassword, operatorPassword, options));
  return checked;
}

std::set<std::string> Named(const BatteryRun& run, Verdict verdict) {
  std::set<std::string> names;
  for (const Item& item : run.items)
    if (item.verdict == verdict) names.insert(item.name);
  return names;
}

const Item* Find(const BatteryRun& run, const std::string& name) {
  for (const Item& item : run.items)
    if (item.name == name) return &item;
  return nullptr;
}

bool Mentions(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void Control(EmulatedRegister& reg, const std::string& line) {
  emu::LinkFaults faults;
  const emu::ControlReply reply =
      emu::ApplyControl(line, reg.WithModel([](auto& m) -> auto& { return m; }), faults);
  ASSERT_TRUE(reply.ok) << line << ": " << reply.text;
}

// What a check must never change: the fiscal state, the counters and every table cell.
std::string Snapshot(EmulatedRegister& reg) {
  return reg.WithModel([](emu::RegisterModel& m) {
    const emu::RegisterState& s = m.State();
    std::string out =
        std::to_string(s.mode) + "|" + std::to_string(s.shiftOpen) + "|" +
        std::to_string(s.lastClosedShift) + "|" + std::to_string(s.nextReceiptNumber) + "|" +
        std::to_string(s.receipt.type) + "|" + std::to_string(s.receipt.total) + "|" +
        std::to_string(s.shift.sales) + "|" + std::to_string(s.shift.returns) + "|" +
        std::to_string(s.shift.saleReceipts) + "|" + std::to_string(s.shift.cancelledReceipts) +
        "|" + std::to_string(s.cashInDrawer) + "|" + std::to_string(s.grandTotal);
    for (const int table : {2, 3, 6, 7, 8})
      for (int row = 1; row <= 30; ++row)
        for (int field = 1; field <= 64; ++field)
          if (const auto cell = m.ReadField(table, row, field))
            out += "|" + std::string(cell->begin(), cell->end());
    return out;
  });
}

TEST(FieldCheck, TheEmulatorPassesItsOwnCheck) {
  for (const emu::ModelKind kind : {emu::ModelKind::kFeliksRMK, emu::ModelKind::kFeliks80K}) {
    SCOPED_TRACE(emu::DescribeModel(kind).alias);
    EmulatedRegister reg(kind);
    const Checked checked = CheckRegister(reg, {.print = true});
    const Tally tally = Count(checked.run);
    EXPECT_EQ(tally.differed, 0) << FormatSummary(checked.run);
    EXPECT_EQ(tally.notRead, 0) << FormatSummary(checked.run);
    EXPECT_TRUE(checked.run.notices.empty());
    // Every part of the battery was asked.
    for (const char* name :
         {"identify.model", "identify.serial", "state.flags", "clock.register-17",
          "tables.line-width", "tables.option.11", "tables.header.1", "tables.footer-lines",
          "tables.operator.30", "tables.department.16", "counters.return-receipts", "last-document",
          "print.text", "print.x-report"})
      EXPECT_NE(Find(checked.run, name), nullptr) << name;
    EXPECT_EQ(Find(checked.run, "tables.option.24") != nullptr,
              kind == emu::ModelKind::kFeliks80K);  // a cutter's option, as the window reads
  }
}

TEST(FieldCheck, ChangesNothingFiscalNorAnyTable) {
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print ? "with --print" : "reading only");
    EmulatedRegister reg;
    Control(reg, "state shift open");
    Control(reg, "state cash 1500");
    const std::string before = Snapshot(reg);
    CheckRegister(reg, {.print = print});
    EXPECT_EQ(Snapshot(reg), before);
    EXPECT_EQ(reg.TapeLines().empty(), !print);
  }
}

// Each answer the driver depends on, changed on the register, is marked where it shows, and
// nowhere else.
TEST(FieldCheck, MarksEveryDifferenceFromTheEmulator) {
  struct Case {
    const char* control;
    std::set<std::string> differs;
  };
  const Case cases[] = {
      {"state version 4 1",
       {"identify.version", "identify.version-command", "state.software-version"}},
      {"state line-length 32", {"tables.line-width"}},
      {"state fiscal no", {"state.flags"}},
      {"state header-lines 4", {"tables.header-lines"}},
      {"fault error 0x9D 122 0", {"identify.version-command"}},  // a model without the command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EmulatedRegister reg;
    Control(reg, c.control);
    const Checked checked = CheckRegister(reg);
    const std::set<std::string> differs = Named(checked.run, Verdict::kDiffered);
    const std::set<std::string> notRead = Named(checked.run, Verdict::kNotRead);
    std::set<std::string> marked = differs;
    marked.insert(notRead.begin(), notRead.end());
    EXPECT_EQ(marked, c.differs) << FormatSummary(checked.run);
  }
}

// What the driver relies on is checked in the answer itself, not only against the emulator: a
// register that answers what its own checks would refuse to store.
TEST(FieldCheck, FindsAnswersTheDriverCannotUse) {
  EmulatedRegister reg;
  Control(reg, "state cell 2 1 11 09");  // a tax type the settings window does not offer
  const auto inner = reg.Line().answer;
  reg.Line().answer = [inner](const device::ByteString& m) -> std::optional<device::ByteString> {
    std::optional<device::ByteString> answer = inner(m);
    const auto code = static_cast<std::uint8_t>(m[2]);
    if (code == 0x46 && m[3] == 3 && m[5] == 7 && m[6] == 1) answer->back() = '\x1F';
    if (code == 0x46 && m[3] == 8 && m[5] == 2) (*answer)[2] = '\xAB';
    if (code == 0x3F) {  // 31 February
      (*answer)[4] = '\x02';
      (*answer)[5] = '\x31';
    }
    return answer;
  };
  const Checked checked = CheckRegister(reg);
  const struct {
    const char* item;
    const char* problem;
  } expected[] = {
      {"tables.operator.7", "not decimal digits"},
      {"tables.department.2", "tax rate is not packed decimal"},
      {"tables.option.11", "tax type 9"},
      {"state.clock", "shows this computer's clock"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.item);
    const Item* item = Find(checked.run, e.item);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->verdict, Verdict::kDiffered);
    EXPECT_TRUE(Mentions(item->problems, e.problem));
  }
  EXPECT_EQ(Count(checked.run).differed, 4) << FormatSummary(checked.run);
}

// A register found different becomes a profile; an emulator loaded with it is checked again:
// against the profile nothing differs, against the defaults the same as the register did.
TEST(FieldCheck, ReportProfileRoundTrips) {
  EmulatedRegister field(emu::ModelKind::kFeliks80K);
  for (const char* line :
       {"state version 5 2 0", "state line-length 42", "state fiscal no", "state footer-lines 2",
        "state serial 55667788", "state cell 7 4 1 8C 8E 8B 8E 8A", "state cell 8 4 1 10 00",
        "state cell 2 1 26 01"})
    Control(field, line);
  const Checked first = CheckRegister(field);
  const std::string report = FormatReport({}, first.run, first.trace);
  ASSERT_FALSE(Named(first.run, Verdict::kDiffered).empty());

  EmulatedRegister fresh;
  const emu::ControlReply loaded =
      fresh.WithModel([&](emu::RegisterModel& m) { return emu::ApplyProfile(report, m); });
  ASSERT_TRUE(loaded.ok) << loaded.text;

  const Checked againstDefaults = CheckRegister(fresh);
  EXPECT_EQ(Named(againstDefaults.run, Verdict::kDiffered), Named(first.run, Verdict::kDiffered));
  const Checked againstProfile = CheckRegister(fresh, {}, report);
  EXPECT_TRUE(Named(againstProfile.run, Verdict::kDiffered).empty())
      << FormatSummary(againstProfile.run);
  // The register's own settings came along, not only the differences.
  EXPECT_EQ(fresh.WithModel([](emu::RegisterModel& m) { return m.DepartmentName(4); }), "МОЛОК");
  EXPECT_EQ(fresh.State().serialNumber, "55667788");
}

TEST(FieldCheck, AnOpenReceiptIsLeftAloneUnlessCancelIsAsked) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "--cancel-open" : "left alone");
    EmulatedRegister reg;
    reg.State().receipt.type = 1;
    reg.State().receipt.total = 5290;
    reg.State().shiftOpen = true;
    const Checked checked = CheckRegister(reg, {.cancelOpen = cancel});
    EXPECT_TRUE(Mentions(checked.run.notices, "A receipt is open on the register"));
    EXPECT_TRUE(Mentions(checked.run.notices, "52.90"));
    EXPECT_EQ(reg.State().receipt.type, cancel ? 0 : 1);
    EXPECT_EQ(Find(checked.run, "tables.operator.1") != nullptr, cancel);
    EXPECT_EQ(Mentions(checked.run.notices, "Nothing was cancelled"), !cancel);
    EXPECT_NE(Find(checked.run, "counters.sales"), nullptr);  // read either way
  }
}

TEST(FieldCheck, RefusedPasswordsAreSaidPlainly) {
  {
    SCOPED_TRACE("operator password");
    EmulatedRegister reg;
    const Checked checked = CheckRegister(reg, {}, {}, "12345678");
    EXPECT_TRUE(Mentions(checked.run.notices, "refuses the operator password"));
    EXPECT_EQ(Named(checked.run, Verdict::kNotRead), std::set<std::string>{"tables.mode-4"});
    EXPECT_EQ(Find(checked.run, "tables.operator.1"), nullptr);
  }
  {
    SCOPED_TRACE("connection password");
    EmulatedRegister reg;
    Control(reg, "state connect-password 1234");
    const std::string before = Snapshot(reg);
    const Checked checked = CheckRegister(reg, {}, {}, kAdministrator, "4321");
    const Tally tally = Count(checked.run);
    EXPECT_EQ(tally.passed, 0);
    EXPECT_GT(tally.notRead, 0);
    EXPECT_EQ(Find(checked.run, "identify.model")->value, "3641 Неверный пароль");
    EXPECT_EQ(Snapshot(reg), before);
  }
}

// The register goes silent in the middle of the tables: the battery stops at that question,
// sends nothing more (one ENQ per command so far, none after) and says so.
TEST(FieldCheck, ARegisterThatStopsAnsweringEndsTheCheck) {
  EmulatedRegister reg;
  const std::string before = Snapshot(reg);
  reg.Line().onMessage = [&reg](std::size_t number, const device::ByteString&) {
    if (number == 11) reg.Line().faults.deaf = true;
  };
  const Checked checked = CheckRegister(reg);
  EXPECT_TRUE(checked.run.stopped);
  EXPECT_TRUE(Mentions(checked.run.notices, "stopped answering at tables.option.20"));
  EXPECT_EQ(reg.Line().enqCount, 11);
  const Item* last = Find(checked.run, "last-document");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->verdict, Verdict::kNotRead);
  EXPECT_EQ(last->value, "not asked: the register had stopped answering");
  EXPECT_EQ(Count(checked.run).differed, 0);
  reg.State().mode = 0;  // it went silent in the programming mode; nothing was written there
  EXPECT_EQ(Snapshot(reg), before);
}

TEST(FieldCheck, NoPasswordReachesTheReport) {
  EmulatedRegister reg;
  Control(reg, "state connect-password 9753");
  Control(reg, "state operator-password 5 98765432");
  Control(reg, "state operator-password 30 86420864");
  const Checked checked = CheckRegister(reg, {}, {}, "86420864", "9753");
  ASSERT_EQ(Count(checked.run).differed, 0) << FormatSummary(checked.run);
  const std::string report = FormatReport({}, checked.run, checked.trace);
  ASSERT_NE(report.find("Wire trace"), std::string::npos);
  ASSERT_NE(report.find("tables.operator.5"), std::string::npos);
  for (const char* secret : {"97 53", "9753", "98 76 54 32", "98765432", "86 42 08 64", "86420864"})
    EXPECT_EQ(report.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace feliks::check
