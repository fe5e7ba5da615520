/*
 * Turns a marked battery run into text. The summary gives the tally, the notices and the findings.
 * The full report wraps that summary in a head naming when, by what and against what the check
 * ran. It adds every item with its verdict, emulator value, problems and raw bytes, then the
 * profile lines, then the wire trace as given.
 */
#include "check/report.h"

#include "emulator/control.h"

namespace feliks::check {
namespace {

// Each word is eight characters wide so item names line up. The empty string is returned only for
// a value outside the three verdicts.
const char* VerdictWord(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPassed:
      return "passed  ";
    case Verdict::kDiffered:
      return "DIFFERS ";
    case Verdict::kNotRead:
      return "NOT READ";
  }
  return "";
}

// One line for an item that did not pass: what was answered, what the emulator answers, why.
std::string Finding(const Item& item) {
  // Parts are joined with "; ": the value, then the emulator's value if it was set, then each
  // problem in order.
  std::string line = item.name + ": " + item.value;
  if (!item.expected.empty()) line += "; the emulator: " + item.expected;
  for (const std::string& problem : item.problems) line += "; " + problem;
  return line;
}

void Section(std::string& out, const char* title) {
  out += "\n== ";
  out += title;
  out += "\n";
}

}  // namespace

std::string TallyText(const BatteryRun& run) {
  const Tally t = Count(run);
  return "passed " + std::to_string(t.passed) + ", differed " + std::to_string(t.differed) +
         ", could not be read " + std::to_string(t.notRead);
}

// Differing items come before unread ones, each group in battery order, and passed items are left
// out.
std::string FormatSummary(const BatteryRun& run) {
  std::string out = "Summary: " + TallyText(run) + "\n";
  for (const std::string& notice : run.notices) out += "! " + notice + "\n";
  for (const Item& item : run.items) {
    if (item.verdict == Verdict::kDiffered) out += "  differs:  " + Finding(item) + "\n";
  }
  for (const Item& item : run.items) {
    if (item.verdict == Verdict::kNotRead) out += "  not read: " + Finding(item) + "\n";
  }
  return out;
}

std::string FormatReport(const ReportHead& head, const BatteryRun& run,
                         const std::vector<std::string>& trace) {
  std::string out = "Field check of a Феликс-РМК register\n";
  out += "Checked:       " + head.checkedAt + " (this computer's clock) by " + head.program + "\n";
  out += "Register:      " + head.register_ + "\n";
  out += "Compared with: " + head.comparedWith + "\n";
  out += "\n";
  out += FormatSummary(run);

  Section(out, "Answers");
  for (const Item& item : run.items) {
    out += "[";
    out += VerdictWord(item.verdict);
    out += "] " + item.name + ": " + item.value + "\n";
    // Eleven spaces match the width of "[" plus the eight-character word plus "] ", so these lines
    // sit under the item name.
    if (!item.expected.empty()) out += "           the emulator: " + item.expected + "\n";
    for (const std::string& problem : item.problems) out += "           ! " + problem + "\n";
    if (!item.raw.empty()) out += "           raw: " + item.raw + "\n";
  }

  Section(out, "Profile (feliks-emu --profile THIS-FILE answers as this register)");
  for (const std::string& line : run.profile) {
    // Each profile line carries the profile prefix, so the emulator can pick its profile lines out
    // of this whole report.
    out += emu::kProfilePrefix;
    out += line + "\n";
  }

  Section(out, "Wire trace (-> to the register, <- its answer; passwords masked)");
  for (const std::string& line : trace) out += line + "\n";
  return out;
}

}  // namespace feliks::check
