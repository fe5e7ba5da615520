// Control commands: one line of text each, from the command line, stdin or the control FIFO of
// feliks-emu, or from a test through Emulator::Control. This file handles the ones that change
// the register or the line ("fault ...", "pace ...", "state ..."); the emulator handles the ones
// that show things ("tape", "transcript", "counters", "status") and "quit". README.md lists them.
#pragma once

#include <string>
#include <string_view>

#include "link_session.h"
#include "register_model.h"

namespace feliks::emu {

struct ControlReply {
  bool ok = true;
  std::string text;  // "ok", a value asked for, or what was wrong with the line
};

// Applies one control line. The caller holds whatever locks guard the model and the faults.
ControlReply ApplyControl(std::string_view line, RegisterModel& model, LinkFaults& faults);

// A profile: the answers of a real register of the family, as `feliks check` writes them into its
// report: every line beginning with kProfilePrefix holds a "state ..." control line; the other
// lines of the report are skipped. Applies them in order and stops at the first bad one, whose
// line number the reply names.
inline constexpr std::string_view kProfilePrefix = "profile ";
ControlReply ApplyProfile(std::string_view text, RegisterModel& model);

// One-line summary of the register state ("mode 1, shift open, receipt sale 12.50, ...").
std::string DescribeState(const RegisterModel& model);
// The faults in force, as control words ("refuse-enq 2, pace 9600"), or "none".
std::string DescribeFaults(const LinkFaults& faults);

}  // namespace feliks::emu
