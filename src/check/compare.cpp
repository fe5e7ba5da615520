// Marking a register's answers against the emulator's, and counting the verdicts.
#include <map>

#include "check/battery.h"
#include "device/register_errors.h"

namespace feliks::check {

// The code is followed by the register error table's description of it, so an unknown code still
// yields its number.
std::string ResultText(int code) {
  return std::to_string(code) + " " + device::GetDeviceErrorDescription(code);
}

void Compare(BatteryRun& real, const BatteryRun& reference) {
  // Emplace keeps the first emulator item of a name, so a repeated name is compared only with the
  // first.
  std::map<std::string, const Item*> expected;
  for (const Item& item : reference.items) expected.emplace(item.name, &item);
  for (Item& item : real.items) {
    // A failed read is marked not read even when it also has problems, and it is never compared.
    if (item.code != 0) {
      item.verdict = Verdict::kNotRead;
      continue;
    }
    // Problems alone make an item differ, even with no emulator item to compare against.
    item.verdict = item.problems.empty() ? Verdict::kPassed : Verdict::kDiffered;
    const auto it = expected.find(item.name);
    // Without a counterpart or a key, only the problems decide, and expected stays empty.
    if (it == expected.end() || item.key.empty()) continue;
    const Item& other = *it->second;
    // The register answered where the emulator failed, so the item differs whatever its key.
    if (other.code != 0) {
      item.verdict = Verdict::kDiffered;
      item.expected = "the emulator answers " + ResultText(other.code);
    } else if (other.key != item.key) {
      item.verdict = Verdict::kDiffered;
      // The key too when the value does not show it (an answer's shape).
      item.expected = other.value.find(other.key) != std::string::npos
                          ? other.value
                          : other.value + " (" + other.key + ")";
    }
  }
}

// Each item counts once, under its verdict; items never marked by Compare keep kPassed.
Tally Count(const BatteryRun& run) {
  Tally tally;
  for (const Item& item : run.items) {
    switch (item.verdict) {
      case Verdict::kPassed:
        ++tally.passed;
        break;
      case Verdict::kDiffered:
        ++tally.differed;
        break;
      case Verdict::kNotRead:
        ++tally.notRead;
        break;
    }
  }
  return tally;
}

}  // namespace feliks::check
