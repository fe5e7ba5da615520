#include "feliks/cli_options.h"

#include <charconv>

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

std::string_view UsageText() {
  return R"(Usage:
  feliks [options] call METHOD [ARG...]   call one method; each ARG is a JSON value
  feliks [options] run SCENARIO.json      run a scenario file ("-" reads standard input)
  feliks [options] methods                list the driver's methods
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

A public method given at most one ARG gets OutData Empty and TimeOut 0 added, so
  feliks call PrintText '["Hello", false]'
passes InData = ["Hello", false]. See docs/HOST.md for the JSON form of values.

Options:
  --setting ID=VALUE       set a driver setting (VALUE read by the setting's type); repeatable
  --settings JSON|@FILE    settings as a JSON object {"ID": value, ...}
  --app-property N=V       answer the driver's GetAppProperty(N) with V; repeatable
  --device-id ID           the device identifier given to "Open" (default feliks)
  --emulator[=MODEL]       serve a built-in register emulator and point the driver's port at
                           it (Linux only; MODEL e.g. RMK, PTK, 80K)
  --virtual                the driver's own virtual register instead of a port (the setting
                           VirtualDevice on): not fiscal, its tape goes to VirtualKKM_Tape.txt
                           in the device folder (--app-property DevicesFolder=DIR) or beside
                           the debug log
  --tape                   with --emulator: print the emulator's paper tape at the end
  --emulator-control LINE  with --emulator: run an emulator control line first (e.g.
                           "state header-lines 4"); repeatable
  --print=args|out         show every argument after the call (default) or only OutData
  --pretty                 indent the printed JSON
  --show-secrets           print password settings and operators' passwords in clear
                           (masked otherwise)
  --keep-going             run the remaining steps after an unexpected failure
  --all                    detect: try every port, also after a register was found
  --message-answer N       the button MessageDlg answers (default 1)
  --input-answer TEXT      the text InputDataDlg answers (default: the dialog's default)
  -h, --help               this text

Exit status: 0 every call went as expected, 1 a call failed, 2 bad command line or input.
Driver events and log records go to standard error.
)";
}

CliOptions ParseCommandLine(const std::vector<std::string>& argv) {
  CliOptions o;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    std::string arg = argv[i];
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
      } else {
        throw HostError("--print expects args or out, got \"" + mode + "\"");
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
        } else {
          throw HostError("unknown command \"" + arg +
                          "\"; use call, run, methods, ports, detect, table or service");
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
    case Command::Help:
      break;
  }
  return o;
}

}  // namespace feliks::host
