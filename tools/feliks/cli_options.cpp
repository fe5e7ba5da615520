#include "feliks/cli_options.h"

#include <charconv>
#include <fstream>
#include <iostream>

namespace feliks::host {
namespace {

std::pair<std::string, std::string> SplitPair(const std::string& option, const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    throw HostError(option + " expects NAME=VALUE, got \"" + text + "\"");
  }
  return {text.substr(0, eq), text.substr(eq + 1)};
}

int IntegerOption(const std::string& option, const std::string& text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw HostError(option + " expects an integer, got \"" + text + "\"");
  }
  return value;
}

}  // namespace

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
  if (in.bad()) throw HostError("cannot read " + name);
  return text;
}

std::string ReadFileOrStdin(const std::string& path) {
  if (path == "-") return ReadInput(std::cin, "standard input");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw HostError("cannot read " + path);
  return ReadInput(file, path);
}

std::string_view UsageText() {
  return R"(Usage:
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
  feliks [options] table NAME [JSON|@FILE] read the register's table NAME (header-footer,
                                          operators, departments, options), or write the
                                          values given
  feliks [options] service ACTION [ARG...] set-clock, test-connection, device-test, x-report,
                                          z-report, report-by-dates FROM TO [full|short],
                                          report-by-shifts FROM TO [full|short]
  feliks serve --config FILE              the local print service: HTTP JSON API, one queue
                                          per register, a journal for exactly-once printing
                                          (Linux; docs/SERVER.md)

A public method given at most one ARG gets OutData Empty and TimeOut 0 added, so
  feliks call PrintText '["Hello", false]'
passes InData = ["Hello", false]. See docs/HOST.md for the JSON form of values.

Options:
  --setting ID=VALUE       set a driver setting (VALUE read by the setting's type); repeatable
  --settings JSON|@FILE    settings as a JSON object {"ID": value, ...}
  --app-property N=V       answer the driver's GetAppProperty(N) with V; repeatable
  --device-id ID           the device identifier given to "Open" (default feliks)
  --emulator[=MODEL]       serve a built-in register emulator and point the driver's port at
                           it (Linux only; MODEL rmk, the default, or 80k)
  --virtual                the driver's own virtual register instead of a port (the setting
                           VirtualDevice on): not fiscal, its tape goes to VirtualKKM_Tape.txt
                           in the device folder (--app-property DevicesFolder=DIR) or beside
                           the debug log
  --tape                   with --emulator: print the emulator's paper tape at the end
  --emulator-control LINE  with --emulator: run an emulator control line first (e.g.
                           "state header-lines 4"); repeatable
  --print=args|out|named   show every argument after the call (default), only OutData, or
                           OutData by name ({"DayNum": 1, ...}, as in docs/REFERENCE.md)
  --pretty                 indent the printed JSON
  --show-secrets           print password settings and operators' passwords in clear
                           (masked otherwise)
  --keep-going             run the remaining steps after an unexpected failure
  --all                    detect: try every port, also after a register was found
  --message-answer N       the button MessageDlg answers (default 1)
  --input-answer TEXT      the text InputDataDlg answers (default: the dialog's default)
  -h, --help               this text; after a command, that command's help
                           (feliks call --help)

Exit status: 0 every call went as expected, 1 a call failed, 2 bad command line or input.
Driver events and log records go to standard error.
)";
}

std::string_view CommandHelpText(Command command) {
  switch (command) {
    case Command::Call:
      return R"(Usage: feliks [options] call METHOD [ARG...]

Calls one method of the driver by name and prints the call as JSON: its status, its value,
every argument after the call and, when it failed, the detail of the failure (where and what).
Each ARG is a JSON value (docs/HOST.md). A public method given at most one ARG gets OutData
Empty and TimeOut 0 added:
  feliks call PrintText '["Hello", false]'
A name the driver does not know is answered E_NOTIMPL with the closest method names.
"feliks methods" lists them all.

Options that matter here: --setting, --settings, --emulator, --tape, --print, --pretty,
--show-secrets, --device-id (see feliks --help).
Exit status: 0 the call succeeded, 1 it failed, 2 bad command line or input.
)";
    case Command::Run:
      return R"(Usage: feliks [options] run SCENARIO.json

Runs the calls of a scenario file one after another on one driver object ("-" reads standard
input). A scenario is a list of steps {"caption", "call", "in" | "args", "expect"} or an object
{"settings": {...}, "steps": [...]}; see docs/HOST.md and examples/demo.json.
Stops at the first call whose outcome differs from its "expect" unless --keep-going.

Options that matter here: --setting, --settings, --emulator, --tape, --print, --pretty,
--keep-going (see feliks --help).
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
  Enable
  OpenDay ["1", "Кассир"]
  GetFPStateInfo
"help", "methods", "tape" and "quit" work as their names say. The device stays enabled
between lines, unlike separate "feliks call" runs.

Options that matter here: --setting, --settings, --emulator, --virtual, --print, --pretty
(see feliks --help).
)";
    case Command::Reference:
      return R"(Usage: feliks reference [FILE]

Writes the reference of the driver's methods (InData, OutData by position and name, result
codes), settings and result codes as Markdown to FILE, or to standard output. docs/REFERENCE.md
is this output; "cmake --build --preset linux --target reference" writes it again.
)";
    case Command::Help:
      break;
  }
  return UsageText();
}

CliOptions ParseCommandLine(const std::vector<std::string>& argv) {
  CliOptions o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string arg = argv[i];
    // After a command its help is asked for, also among a call's arguments: no JSON value
    // reads "--help".
    if (!positional.empty() && (arg == "-h" || arg == "--help")) {
      o.helpFor = o.command;
      o.command = Command::Help;
      return o;
    }
    if (!positional.empty() && ((o.command == Command::Call && positional.size() >= 2) ||
                                ((o.command == Command::Table || o.command == Command::Service) &&
                                 positional.size() >= 2))) {
      positional.push_back(arg);  // call arguments may look like anything, even "-5"
      continue;
    }
    std::string inlineValue;
    bool hasInline = false;
    if (arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        hasInline = true;
      }
    }
    const auto value = [&]() -> std::string {
      if (hasInline) return inlineValue;
      if (i + 1 >= argv.size()) throw HostError(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      o.command = Command::Help;
      return o;
    } else if (arg == "--setting") {
      auto [id, text] = SplitPair(arg, value());
      o.settings.push_back({id, std::nullopt, text});
    } else if (arg == "--settings") {
      o.settingsJson = value();
    } else if (arg == "--app-property") {
      auto [name, text] = SplitPair(arg, value());
      o.manager.appProperties[name] = text;
    } else if (arg == "--device-id") {
      o.deviceId = value();
    } else if (arg == "--emulator") {
      o.emulatorModel = hasInline ? inlineValue : std::string();
    } else if (arg == "--emulator-control") {
      o.emulatorControl.push_back(value());
    } else if (arg == "--virtual") {
      o.virtualRegister = true;
    } else if (arg == "--tape") {
      o.tape = true;
    } else if (arg == "--print") {
      const std::string mode = value();
      if (mode == "args") {
        o.print.mode = PrintMode::Args;
      } else if (mode == "out") {
        o.print.mode = PrintMode::OutData;
      } else if (mode == "named") {
        o.print.mode = PrintMode::Named;
      } else {
        throw HostError("--print expects args, out or named, got \"" + mode + "\"");
      }
    } else if (arg == "--show-secrets") {
      o.print.showSecrets = true;
    } else if (arg == "--pretty") {
      o.print.indent = 2;
    } else if (arg == "--all") {
      o.scanAll = true;
    } else if (arg == "--keep-going") {
      o.keepGoing = true;
    } else if (arg == "--message-answer") {
      o.manager.messageDlgAnswer = IntegerOption(arg, value());
    } else if (arg == "--input-answer") {
      o.manager.inputDataAnswer = value();
    } else if (arg.size() > 1 && arg[0] == '-' && positional.empty()) {
      throw HostError("unknown option " + arg + " (see feliks --help)");
    } else {
      if (positional.empty()) {
        if (arg == "call") {
          o.command = Command::Call;
        } else if (arg == "run") {
          o.command = Command::Run;
        } else if (arg == "methods") {
          o.command = Command::Methods;
        } else if (arg == "ports") {
          o.command = Command::Ports;
        } else if (arg == "detect") {
          o.command = Command::Detect;
        } else if (arg == "table") {
          o.command = Command::Table;
        } else if (arg == "service") {
          o.command = Command::Service;
        } else if (arg == "shell") {
          o.command = Command::Shell;
        } else if (arg == "reference") {
          o.command = Command::Reference;
        } else {
          throw HostError("unknown command \"" + arg +
                          "\"; use call, run, shell, methods, ports, detect, table, service "
                          "or reference");
        }
      }
      positional.push_back(arg);
    }
  }
  if (positional.empty()) throw HostError("no command given (see feliks --help)");
  if (o.tape && !o.emulatorModel) throw HostError("--tape needs --emulator");
  if (o.virtualRegister && o.emulatorModel)
    throw HostError("--virtual and --emulator exclude each other: choose one register");
  if (!o.emulatorControl.empty() && !o.emulatorModel)
    throw HostError("--emulator-control needs --emulator");
  switch (o.command) {
    case Command::Call:
      if (positional.size() < 2) throw HostError("call needs a method name");
      o.method = positional[1];
      o.args.assign(positional.begin() + 2, positional.end());
      break;
    case Command::Run:
      if (positional.size() != 2) throw HostError("run needs exactly one scenario file");
      o.scenarioPath = positional[1];
      break;
    case Command::Methods:
      if (positional.size() != 1) throw HostError("methods takes no arguments");
      break;
    case Command::Ports:
      if (positional.size() != 1) throw HostError("ports takes no arguments");
      break;
    case Command::Detect:
      if (positional.size() != 1) throw HostError("detect takes no arguments");
      break;
    case Command::Table:
      if (positional.size() < 2 || positional.size() > 3)
        throw HostError("table needs a table name and at most one JSON value or @FILE");
      o.target = positional[1];
      o.targetArgs.assign(positional.begin() + 2, positional.end());
      break;
    case Command::Service:
      if (positional.size() < 2) throw HostError("service needs an action");
      o.target = positional[1];
      o.targetArgs.assign(positional.begin() + 2, positional.end());
      break;
    case Command::Shell:
      if (positional.size() != 1) throw HostError("shell takes no arguments");
      break;
    case Command::Reference:
      if (positional.size() > 2) throw HostError("reference takes at most a file name");
      if (positional.size() == 2) o.referencePath = positional[1];
      break;
    case Command::Help:
      break;
  }
  return o;
}

}  // namespace feliks::host
