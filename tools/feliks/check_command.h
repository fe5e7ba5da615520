// `feliks check`: a field check of a register that changes nothing fiscal. It finds the register
// as `feliks detect` does (or on the port and speed given), runs the battery of src/check, compares
// every answer with what the emulator answers for the same model (or with a profile from an
// earlier report), writes the report file and prints the summary and where the report is.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace feliks::host {

struct CheckRequest {
  std::optional<int> port;  // COM number; none: every port, as detect tries them
  std::optional<int> baud;  // none: every speed the register offers, fastest first
  bool print = false;       // also print a non-fiscal text and an X report
  bool cancelOpen = false;  // cancel a receipt found open
  std::string reportPath;   // empty: feliks-check-YYYYMMDD-HHMMSS.txt in the current folder
  std::string profilePath;  // compare with this report's profile, not the emulator's defaults
  std::string connectPassword;
  std::string operatorPassword;
};

// The arguments after `check`; throws HostError with a one-line reason.
CheckRequest ParseCheckArguments(const std::vector<std::string>& args);

// Runs the check; the exit status: 0 everything passed, 1 something differed, could not be read
// or no register was found (the summary says which).
int RunCheck(const CheckRequest& request, std::ostream& out);

inline constexpr const char* kCheckHelp =
    R"(Usage: feliks [--setting ConnectPassword=N] [--setting OperatorPassword=N] check
         [--port N] [--baud B] [--print] [--cancel-open] [--report FILE] [--profile FILE]

A field check that registers no fiscal document and writes no table. Finds the register (on
COM N when given, at speed B when given, else as detect does), then reads its identity, state
and mode, clock, the tables the settings windows read (operators' passwords masked), the
counters of GetCountersInfo and the last document; --print also prints a line of text and an
X report. Every answer is checked for what the driver relies on and compared with what the
emulator answers for the same model (or with the profile of an earlier report, --profile).
Writes one report (the answers, a profile for feliks-emu --profile, the wire trace with the
passwords masked) and prints the summary: passed, differed, could not be read.
A receipt found open is left alone unless --cancel-open. The operator password must be one
that may enter the programming mode (the administrator's) for the tables to be read.
With --emulator (Linux) the check runs against the built-in emulator.
Exit status: 0 everything passed, 1 something differed or could not be read, 2 bad command line.
)";

}  // namespace feliks::host
