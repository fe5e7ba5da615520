/*
 * Turns the feliks command line into CliOptions and produces the usage and each command's help
 * text. Two tables drive the parsing. kOptions gives each global option its spelling, how it takes
 * a value and a setter. kCommands gives each command its argument limits and the CliOptions
 * members its arguments fill. ParseCommandLine walks argv once, applying options as it meets them
 * and collecting the command's arguments. It then checks how the options combine and only
 * afterwards hands the arguments to TakeArguments. UsageText lays kOptions out in aligned columns,
 * and ReadInput reads inputs up to a size limit.
 */
#include "feliks/cli_options.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>

#include "feliks/check_command.h"

namespace feliks::host {

// Reads blocks of 64 KiB until the stream stops. The last short read sets eof and fail, but its
// gcount still counts. A block that would push the text past maxBytes throws before it is
// appended, so the result never exceeds the limit. The message shows maxBytes >> 20, so 4 MiB
// reads "4 MiB".
std::string ReadInput(std::istream& in, const std::string& name, std::size_t maxBytes) {
  std::string text;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto n = static_cast<std::size_t>(in.gcount());
    if (text.size() + n > maxBytes) {
      throw HostError(name + " is larger than " + std::to_string(maxBytes >> 20) +
                      " MiB, the most feliks reads");
    }
    text.append(buffer, n);
  }
  // Reaching the end of the stream is the normal way out; only badbit counts as a failed read.
  if (in.bad()) throw HostError("cannot read " + name);
  return text;
}

std::string ReadFileOrStdin(const std::string& path) {
  // "-" reads standard input. Any other path is opened in binary mode, and a file that will not
  // open throws before anything is read.
  if (path == "-") return ReadInput(std::cin, "standard input");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw HostError("cannot read " + path);
  return ReadInput(file, path);
}

namespace {

// ---- The usage text around the option table ----------------------------------------------------

constexpr std::string_view kUsageCommands = R"(Usage:
  feliks [options] call METHOD [ARG...]   call one method; each ARG is a JSON value
  feliks [options] run SCENARIO.json      run a scenario file ("-" reads standard input)
  feliks [options] shell                  one driver for a whole session: type a method and
                                          its InData as JSON, one call a line (Enable once,
                                          then any method); "help" inside
  feliks [options] methods                list the driver's methods
  feliks reference [FILE]                 write the method, setting and result code
                                          reference (docs/REFERENCE.md) to FILE or stdout
  feliks ports                            list this computer's serial ports, their COM
                                          numbers and whether another program holds them
  feliks [--setting ConnectPassword=N] [--all] detect
                                          find the register: every serial port at every
                                          speed, fastest first; stops at the first register
                                          unless --all; busy ports are listed, not tried
  feliks [--setting ConnectPassword=N] [--setting OperatorPassword=N] check [--port N]
        [--baud B] [--print] [--cancel-open] [--report FILE] [--profile FILE]
                                          a field check that changes nothing fiscal: reads
                                          the register's answers, compares them with the
                                          emulator's and writes a report to send back
  feliks [options] table NAME [JSON|@FILE] read the register's table NAME (header-footer,
                                          operators, departments, options), or write the
                                          values given
  feliks [options] service ACTION [ARG...] set-clock, test-connection, device-test, x-report,
                                          z-report, report-by-dates FROM TO [full|short],
                                          report-by-shifts FROM TO [full|short]
  feliks serve --config FILE              the local print service: HTTP JSON API, one queue
                                          per register, a journal for exactly-once printing
                                          (Linux; docs/SERVER.md); --init-journal creates a
                                          new journal

A public method given at most one ARG gets OutData Empty and TimeOut 0 added, so
  $ feliks --emulator --enable call PrintText '["Hello", false]'
passes InData = ["Hello", false] (on the built-in emulator, after Enable on the same driver).
See docs/HOST.md for the JSON form of values.
)";

// Appended after the option table, once UsageText has laid it out.
constexpr std::string_view kUsageTail = R"(
feliks --version prints the program's version.
Exit status: 0 every call went as expected, 1 a call failed, 2 bad command line or input.
Driver events and log records go to standard error.
)";

// The column where an option's help starts.
constexpr std::size_t kHelpColumn = 27;

// ---- Options ------------------------------------------------------------------------------------

enum class ArgKind {
  kNone,        // a switch; a value written after '=' is ignored
  kRequired,    // the value after '=' or the next argument
  kInlineOnly,  // only a value after '=' (--emulator=80k), else the empty text
  kHelp,        // the usage, or the command's help after a command
};

// One row per global option, matched by FindOption. set is null only in the --help row, whose kind
// makes ParseCommandLine return before any setter would be called.
struct OptionSpec {
  std::string_view name;
  std::string_view alias;  // a short spelling, or empty
  ArgKind kind;
  // Takes the option's value into the options; throws HostError for a malformed one.
  void (*set)(CliOptions& o, const std::string& option, const std::string& value);
  std::string_view shown;  // the option as the usage lists it; empty: its name
  std::string_view help;   // lines of the usage, '\n' between them
};

// Splits at the first '=', so "A=b=c" gives "A" and "b=c", and "ID=" gives an empty value. A
// missing name, as in "=5", throws, and so does a text with no '=' at all.
std::pair<std::string, std::string> SplitPair(const std::string& option, const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw HostError(option + " expects NAME=VALUE, got \"" + text + "\"");
  }
  return {text.substr(0, eq), text.substr(eq + 1)};
}

// The whole text must be a decimal int. "2x" throws, and so does a number out of int range,
// because from_chars then reports result_out_of_range.
int IntegerOption(const std::string& option, const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw HostError(option + " expects an integer, got \"" + text + "\"");
  }
  return value;
}

using Value = const std::string&;

// Repeating an option that takes one value keeps the last; the repeatable ones add up in order.
constexpr OptionSpec kOptions[] = {
    {"--setting", "", ArgKind::kRequired,
     [](CliOptions& o, Value option, Value v) {
       auto [id, text] = SplitPair(option, v);
       o.settings.push_back({id, std::nullopt, text});
     },
     "--setting ID=VALUE", "set a driver setting (VALUE read by the setting's type); repeatable"},
    {"--settings", "", ArgKind::kRequired,
     [](CliOptions& o, Value, Value v) { o.settingsJson = v; }, "--settings JSON|@FILE",
     R"(settings as a JSON object {"ID": value, ...})"},
    {"--app-property", "", ArgKind::kRequired,
     [](CliOptions& o, Value option, Value v) {
       auto [name, text] = SplitPair(option, v);
       // A repeated name replaces the earlier value, since the properties are a map keyed by name.
       o.manager.appProperties[name] = text;
     },
     "--app-property N=V", "answer the driver's GetAppProperty(N) with V; repeatable"},
    {"--device-id", "", ArgKind::kRequired, [](CliOptions& o, Value, Value v) { o.deviceId = v; },
     "--device-id ID", R"(the device identifier given to "Open" (default feliks))"},
    {"--emulator", "", ArgKind::kInlineOnly,
     [](CliOptions& o, Value, Value v) { o.emulatorModel = v; }, "--emulator[=MODEL]",
     "serve a built-in register emulator and point the driver's port at\n"
     "it (Linux only; MODEL rmk, the default, or 80k)"},
    {"--virtual", "", ArgKind::kNone, [](CliOptions& o, Value, Value) { o.virtualRegister = true; },
     "",
     "the driver's own virtual register instead of a port (the setting\n"
     "VirtualDevice on): not fiscal, its tape goes to VirtualKKM_Tape.txt\n"
     "in the device folder (--app-property DevicesFolder=DIR) or beside\n"
     "the debug log"},
    {"--enable", "", ArgKind::kNone, [](CliOptions& o, Value, Value) { o.enableFirst = true; }, "",
     "call and run: call Enable on the same driver first (printed as a\n"
     "call of its own), so one command reaches an enabled device"},
    {"--tape", "", ArgKind::kNone, [](CliOptions& o, Value, Value) { o.tape = true; }, "",
     "with --emulator: print the emulator's paper tape at the end"},
    {"--emulator-control", "", ArgKind::kRequired,
     [](CliOptions& o, Value, Value v) { o.emulatorControl.push_back(v); },
     "--emulator-control LINE",
     "with --emulator: run an emulator control line first (e.g.\n"
     R"("state header-lines 4"); repeatable)"},
    {"--print", "", ArgKind::kRequired,
     [](CliOptions& o, Value, Value v) {
       // Only exact, lowercase spellings match; "--print=OUT" throws with the list of valid
       // values.
       constexpr std::pair<std::string_view, PrintMode> kModes[] = {
           {"args", PrintMode::Args}, {"out", PrintMode::OutData}, {"named", PrintMode::Named}};
       for (const auto& [name, mode] : kModes) {
         if (v == name) {
           o.print.mode = mode;
           return;
         }
       }
       throw HostError("--print expects args, out or named, got \"" + v + "\"");
     },
     "--print=args|out|named",
     "show every argument after the call (default), only OutData, or\n"
     R"(OutData by name ({"DayNum": 1, ...}, as in docs/REFERENCE.md))"},
    {"--pretty", "", ArgKind::kNone, [](CliOptions& o, Value, Value) { o.print.indent = 2; }, "",
     "indent the printed JSON"},
    {"--show-secrets", "", ArgKind::kNone,
     [](CliOptions& o, Value, Value) { o.print.showSecrets = true; }, "",
     "print password settings and operators' passwords in clear\n"
     "(masked otherwise)"},
    {"--keep-going", "", ArgKind::kNone, [](CliOptions& o, Value, Value) { o.keepGoing = true; },
     "", "run the remaining steps after an unexpected failure"},
    {"--all", "", ArgKind::kNone, [](CliOptions& o, Value, Value) { o.scanAll = true; }, "",
     "detect: try every port, also after a register was found"},
    {"--message-answer", "", ArgKind::kRequired,
     [](CliOptions& o, Value option, Value v) {
       o.manager.messageDlgAnswer = IntegerOption(option, v);
     },
     "--message-answer N", "the button MessageDlg answers (default 1)"},
    {"--input-answer", "", ArgKind::kRequired,
     [](CliOptions& o, Value, Value v) { o.manager.inputDataAnswer = v; }, "--input-answer TEXT",
     "the text InputDataDlg answers (default: the dialog's default)"},
    {"--help", "-h", ArgKind::kHelp, nullptr, "-h, --help",
     "this text; after a command, that command's help\n"
     "(feliks call --help)"},
};

// A linear search by full name or alias. The alias test skips rows with no alias, so an empty
// argument matches no option.
const OptionSpec* FindOption(std::string_view arg) {
  for (const OptionSpec& option : kOptions) {
    if (arg == option.name || (!option.alias.empty() && arg == option.alias)) return &option;
  }
  return nullptr;
}

// ---- Commands -----------------------------------------------------------------------------------

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// One row per command. first and rest are pointers to members of CliOptions that TakeArguments
// fills; arityError is thrown when the argument count falls outside minArgs..maxArgs.
struct CommandSpec {
  std::string_view name;
  Command command;
  std::size_t minArgs;  // after the command's name
  std::size_t maxArgs;  // kAny: no limit
  std::string_view arityError;
  std::string CliOptions::*first;              // where the first argument goes, or none
  std::vector<std::string> CliOptions::*rest;  // where the others go, or none
  // From its second argument on (a call's arguments, a table's value, a service's arguments)
  // everything is taken as it stands, even "-5"; only -h and --help still ask for help.
  bool takesAnything;
};

// In the order the error for an unknown command names them.
const CommandSpec kCommands[] = {
    {"call", Command::Call, 1, kAny, "call needs a method name", &CliOptions::method,
     &CliOptions::args, true},
    {"run", Command::Run, 1, 1, "run needs exactly one scenario file", &CliOptions::scenarioPath,
     nullptr, false},
    {"shell", Command::Shell, 0, 0, "shell takes no arguments", nullptr, nullptr, false},
    {"methods", Command::Methods, 0, 0, "methods takes no arguments", nullptr, nullptr, false},
    {"ports", Command::Ports, 0, 0, "ports takes no arguments", nullptr, nullptr, false},
    {"detect", Command::Detect, 0, 0, "detect takes no arguments", nullptr, nullptr, false},
    {"check", Command::Check, 0, kAny, "", nullptr, &CliOptions::targetArgs, true},
    {"table", Command::Table, 1, 2, "table needs a table name and at most one JSON value or @FILE",
     &CliOptions::target, &CliOptions::targetArgs, true},
    {"service", Command::Service, 1, kAny, "service needs an action", &CliOptions::target,
     &CliOptions::targetArgs, true},
    {"reference", Command::Reference, 0, 1, "reference takes at most a file name",
     &CliOptions::referencePath, nullptr, false},
};

// The match is exact and case-sensitive. On failure the names are listed in table order, joined by
// ", " with " or " before the last: "call, run, shell, methods, ports, detect, check, table,
// service or reference".
const CommandSpec& FindCommand(const std::string& name) {
  for (const CommandSpec& c : kCommands) {
    if (name == c.name) return c;
  }
  std::string names;
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    if (i > 0) names += i + 1 == std::size(kCommands) ? " or " : ", ";
    names += kCommands[i].name;
  }
  throw HostError("unknown command \"" + name + "\"; use " + names);
}

// The command's arguments into the options, once the whole line is read.
void TakeArguments(const CommandSpec& c, const std::vector<std::string>& args, CliOptions& o) {
  // check's empty arityError is never thrown, because its limits of 0 and kAny accept any count.
  if (args.size() < c.minArgs || (c.maxArgs != kAny && args.size() > c.maxArgs)) {
    throw HostError(std::string(c.arityError));
  }
  if (c.first != nullptr && !args.empty()) o.*c.first = args.front();
  // A command with only rest (check) takes every argument there. Otherwise rest gets everything
  // after the first. For example, "table operators X" gives target "operators" and targetArgs
  // ["X"]; a single argument leaves rest unchanged.
  if (c.first == nullptr && c.rest != nullptr) {
    o.*c.rest = args;
  } else if (c.rest != nullptr && args.size() > 1) {
    (o.*c.rest).assign(args.begin() + 1, args.end());
  }
}

}  // namespace

std::string_view UsageText() {
  // Built on the first call and kept; the static local makes that first build happen once, even
  // with several threads.
  static const std::string text = [] {
    std::string t(kUsageCommands);
    t += "\nOptions:\n";
    for (const OptionSpec& option : kOptions) {
      std::string left(option.shown.empty() ? option.name : option.shown);
      // Pads the left column to 25 characters, so with the two leading spaces the help starts at
      // column 27. For example, "--setting ID=VALUE" (18 characters) gets 7 spaces. A name of 24
      // or more characters just gets two spaces, so its help starts further right.
      left.resize(std::max(left.size() + 2, kHelpColumn - 2), ' ');
      t += "  " + left;
      std::string_view help = option.help;
      // Each further help line starts on a new line indented 27 spaces, under the first one.
      for (std::size_t end; (end = help.find('\n')) != std::string_view::npos;) {
        t += std::string(help.substr(0, end)) + "\n" + std::string(kHelpColumn, ' ');
        help.remove_prefix(end + 1);
      }
      t += std::string(help) + "\n";
    }
    t += kUsageTail;
    return t;
  }();
  return text;
}

std::string_view CommandHelpText(Command command) {
  switch (command) {
    case Command::Call:
      return R"(Usage: feliks [options] call METHOD [ARG...]

Calls one method of the driver by name and prints the call as JSON: its status, its value,
every argument after the call and, when it failed, the detail of the failure (where and what).
Each ARG is a JSON value (docs/HOST.md). A public method given at most one ARG gets OutData
Empty and TimeOut 0 added. Each call is a new driver, never enabled: --enable calls Enable on
it first, so a register method reaches the register:
  $ feliks --emulator --enable call PrintText '["Hello", false]'
A name the driver does not know is answered E_NOTIMPL with the closest method names.
"feliks methods" lists them all.

Options that matter here: --setting, --settings, --emulator, --enable, --tape, --print,
--pretty, --show-secrets, --device-id (see feliks --help).
Exit status: 0 the call succeeded, 1 it failed, 2 bad command line or input.
)";
    case Command::Run:
      return R"(Usage: feliks [options] run SCENARIO.json

Runs the calls of a scenario file one after another on one driver object ("-" reads standard
input). A scenario is a list of steps {"caption", "call", "in" | "args", "expect"} or an object
{"settings": {...}, "steps": [...]}; see docs/HOST.md and examples/demo.json.
Stops at the first call whose outcome differs from its "expect" unless --keep-going.

Options that matter here: --setting, --settings, --emulator, --enable (Enable before the
first step), --tape, --print, --pretty, --keep-going (see feliks --help).
Exit status: 0 every call went as expected, 1 one did not, 2 bad command line or input.
)";
    case Command::Methods:
      return R"(Usage: feliks [options] methods

Lists the driver's methods in the order of their identifiers, each marked public (InData,
OutData, TimeOut; answers true or false) or private (positional arguments).
)";
    case Command::Ports:
      return R"(Usage: feliks ports

Lists this computer's serial ports with their COM numbers (the numbers the setting
"PortNumber" takes) and whether another program holds them. Nothing is sent to any port.
)";
    case Command::Detect:
      return R"(Usage: feliks [--setting ConnectPassword=N] [--all] detect

Finds the register: tries every serial port that no other program holds at every speed the
register offers, fastest first, and prints each port's verdict. Stops at the first register
found unless --all. The connection password is the last --setting ConnectPassword, else the
driver's default.
Exit status: 0 a register was found, 1 none was.
)";
    case Command::Check:
      // The same text that check_command.h declares, so "feliks check --help" and this help never
      // differ.
      return kCheckHelp;
    case Command::Table:
      return R"(Usage: feliks [options] table NAME [JSON|@FILE]

Reads the register's table NAME (header-footer, operators, departments, options) and prints
it as JSON, or, given a JSON value (or @FILE holding one), writes those values and reads the
table back. The same steps as the register's settings windows.

Options that matter here: --setting (PortNumber, BaudRate, passwords), --emulator, --pretty,
--show-secrets (operators' passwords in clear).
)";
    case Command::Service:
      return R"(Usage: feliks [options] service ACTION [ARG...]

Runs one of the settings window's service actions:
  set-clock                              set the register's clock to this computer's
  test-connection                        connect, read the state and describe the register
  device-test                            print the driver's test text
  x-report, z-report                     print the report
  report-by-dates FROM TO [full|short]   fiscal memory report by dates (YYYY-MM-DD)
  report-by-shifts FROM TO [full|short]  fiscal memory report by shift numbers

Options that matter here: --setting (PortNumber, BaudRate, passwords), --emulator, --tape.
)";
    case Command::Shell:
      return R"(Usage: feliks [options] shell

Keeps one driver object for the whole session: each line is a method name followed by its
InData as one JSON value (a public method) or its arguments as JSON values (a private one):
  $ feliks --emulator shell
  feliks> Enable
  feliks> OpenDay ["1", "Кассир"]
  feliks> GetFPStateInfo
"help", "methods", "tape" and "quit" work as their names say. The device stays enabled
between lines, unlike separate "feliks call" runs.

A line is at most 4 MiB; a longer one is skipped. With --tape the emulator's paper tape is
printed at the end, as after "run".

Options that matter here: --setting, --settings, --emulator, --virtual, --tape, --print,
--pretty (see feliks --help).
)";
    case Command::Reference:
      return R"(Usage: feliks reference [FILE]

Writes the reference of the driver's methods (InData, OutData by position and name, result
codes), settings and result codes as Markdown to FILE, or to standard output. docs/REFERENCE.md
is this output; "cmake --build --preset linux --target reference" writes it again.
)";
    // Help without a command, and any case not returned above, falls through to the general usage.
    case Command::Help:
      break;
  }
  return UsageText();
}

// Walks argv once. Options are applied wherever they appear until a command that takes anything
// starts collecting. The first argument that is not an option names the command, and later ones
// become its arguments. The checks of how options combine run after the walk, so an option given
// after the command still counts.
CliOptions ParseCommandLine(const std::vector<std::string>& argv) {
  CliOptions o;
  const CommandSpec* command = nullptr;
  std::vector<std::string> args;  // the command's own arguments
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string& given = argv[i];
    // After a command its help is asked for, also among a call's arguments: no JSON value
    // reads "--help".
    if (command != nullptr && (given == "-h" || given == "--help")) {
      // helpFor records the command whose help was asked for, even among a call's arguments: "call
      // PrintText --help" shows the help for call.
      o.helpFor = o.command;
      o.command = Command::Help;
      return o;
    }
    // check reads its own options (--port, --print ...) from everything after its name.
    if (command != nullptr && command->takesAnything &&
        (!args.empty() || command->command == Command::Check)) {
      args.push_back(given);
      continue;
    }
    std::string name = given;
    std::optional<std::string> inlineValue;
    // Only spellings that start with "--" split at '='. "-h=x" is taken whole, matches no option
    // and, before a command, fails as an unknown option.
    if (given.rfind("--", 0) == 0) {
      if (const auto eq = given.find('='); eq != std::string::npos) {
        name = given.substr(0, eq);
        inlineValue = given.substr(eq + 1);
      }
    }
    if (const OptionSpec* option = FindOption(name)) {
      switch (option->kind) {
        // Help before any command leaves helpFor untouched and shows the general usage.
        case ArgKind::kHelp:
          o.command = Command::Help;
          return o;
        case ArgKind::kNone:
          // A value after '=' is dropped, so "--pretty=no" still turns indentation on.
          option->set(o, name, {});
          break;
        case ArgKind::kInlineOnly:
          // A bare --emulator stores an empty model text, which still counts as an emulator asked
          // for in the checks below.
          option->set(o, name, inlineValue.value_or(std::string()));
          break;
        case ArgKind::kRequired:
          // An inline value wins. Otherwise the next argument is taken whatever it looks like:
          // "--device-id --pretty" sets the device id to "--pretty".
          if (!inlineValue && i + 1 >= argv.size()) throw HostError(name + " needs a value");
          option->set(o, name, inlineValue ? *inlineValue : argv[++i]);
          break;
      }
      continue;
    }
    if (command == nullptr) {
      // Only names longer than one character and starting with '-' are refused here. A lone "-"
      // goes on to FindCommand and fails as an unknown command.
      if (name.size() > 1 && name[0] == '-')
        throw HostError("unknown option " + name + " (see feliks --help)");
      command = &FindCommand(given);
      o.command = command->command;
    } else {
      args.push_back(given);  // a scenario file may be "-", a reference file anything
    }
  }
  // Combination errors are reported before the argument count is checked, since TakeArguments runs
  // last.
  if (command == nullptr) throw HostError("no command given (see feliks --help)");
  if (o.tape && !o.emulatorModel) throw HostError("--tape needs --emulator");
  if (o.virtualRegister && o.emulatorModel)
    throw HostError("--virtual and --emulator exclude each other: choose one register");
  if (!o.emulatorControl.empty() && !o.emulatorModel)
    throw HostError("--emulator-control needs --emulator");
  // Only call and run enable first; every other command, shell included, refuses --enable.
  if (o.enableFirst && o.command != Command::Call && o.command != Command::Run)
    throw HostError("--enable goes with call and run (in shell, type Enable)");
  TakeArguments(*command, args, o);
  return o;
}

}  // namespace feliks::host
