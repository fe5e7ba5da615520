// The check's report: one text file a technician sends back. A person reads the summary, the
// notices and the differences at the top; every answer follows with its raw bytes, then the
// profile lines (the emulator loads them: feliks-emu --profile FILE) and the wire trace of every
// exchange. No password appears in it: the connection password and the operators' passwords
// are masked in the raw bytes and in the trace.
#pragma once

#include <string>
#include <vector>

#include "check/battery.h"

namespace feliks::check {

struct ReportHead {
  std::string checkedAt;     // "2026-12-14 01:02:03", this computer's clock
  std::string program;       // "feliks 1.4.0"
  std::string register_;     // "COM3 at 115200 baud", or what was found instead
  std::string comparedWith;  // "the emulator's ФЕЛИКС РМК", "the profile FILE"
};

// The whole report. `trace` holds one line per exchange, passwords already masked.
std::string FormatReport(const ReportHead& head, const BatteryRun& run,
                         const std::vector<std::string>& trace);

// For the terminal: the tally, the notices and one line per item that differed or was not read.
std::string FormatSummary(const BatteryRun& run);

// "passed 51, differed 2, could not be read 0"
std::string TallyText(const BatteryRun& run);

}  // namespace feliks::check
