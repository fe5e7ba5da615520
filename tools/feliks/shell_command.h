// `feliks shell`: one driver object kept across calls, methods typed line by line.
//
//   Enable
//   OpenDay ["1", "Иванова А. П."]
//   GetFPStateInfo
//
// A line is a method name and, for a public method, its InData as one JSON value (for a
// private method, the JSON list of all its arguments). "methods", "help", "tape" (with
// --emulator) and "quit" are the shell's own; blank lines and lines starting with # are skipped.
// Prompts go to the error stream, so the output can be piped as JSON lines. For line editing
// and history, run it under rlwrap.
#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "feliks/scenario.h"
#include "host/host_session.h"

namespace feliks::host {

// Answers whether every call succeeded. `tape` gives the emulator's paper tape (empty function
// without an emulator).
bool RunShell(HostSession& session, std::istream& in, std::ostream& out, std::ostream& prompts,
              const PrintOptions& options, const std::function<std::string()>& tape);

// One typed line split into the method and its arguments; throws HostError for bad JSON.
struct ShellLine {
  std::string method;
  std::vector<Variant> args;
};
ShellLine ParseShellLine(const HostSession& session, const std::string& line);

// `text` with its control characters (ESC, BEL, CR, ...; not LF and TAB) written as \xNN: what the
// user typed is echoed in messages, and must not drive the terminal that shows them.
std::string ShownText(std::string_view text);

}  // namespace feliks::host
