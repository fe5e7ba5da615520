// The command line of `feliks`.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feliks/scenario.h"
#include "host/equipment_manager.h"
#include "host/host_session.h"

namespace feliks::host {

enum class Command { Help, Call, Run, Methods, Ports, Detect, Table, Service, Shell, Reference };

struct CliOptions {
  Command command = Command::Help;
  // help: the command whose help was asked for ("feliks call --help"); none: the whole usage.
  std::optional<Command> helpFor;
  std::string method;                        // call: the method name
  std::vector<std::string> args;             // call: arguments as JSON texts
  std::string scenarioPath;                  // run: the file, "-" for standard input
  std::string referencePath;                 // reference: the file to write ("" = stdout)
  std::string target;                        // table: the table name; service: the action
  std::vector<std::string> targetArgs;       // table: [JSON|@FILE]; service: its arguments
  std::vector<std::string> emulatorControl;  // --emulator-control lines, in order
  ManagerOptions manager;
  std::vector<SettingAssignment> settings;  // --setting, --settings, in order
  std::string settingsJson;                 // --settings (text or @file, read later)
  std::string deviceId = "feliks";
  std::optional<std::string> emulatorModel;  // --emulator[=model]; "" = default model
  bool virtualRegister = false;  // --virtual: the setting "VirtualDevice" on, after all others
  bool enableFirst = false;      // --enable: call and run begin with "Enable" on their driver
  bool tape = false;
  bool keepGoing = false;
  bool scanAll = false;  // detect: every port, not only up to the first register
  PrintOptions print;
};

// Throws HostError with a one-line reason for a malformed command line.
CliOptions ParseCommandLine(const std::vector<std::string>& argv);

std::string_view UsageText();
// The help of one command: what it does, its arguments and the options that concern it.
std::string_view CommandHelpText(Command command);
// The register models `--emulator=MODEL` accepts, as the help lists them.
inline constexpr std::string_view kEmulatorModels[] = {"rmk", "80k"};

// The most feliks reads from a file or standard input (a scenario, settings, a table): far more
// than any real one, and little enough that `feliks run /dev/zero` stops at once.
inline constexpr std::size_t kMaxInputFileBytes = 16u << 20;  // 16 MiB

// The whole of `in`, read by `name` ("-": standard input); throws HostError when it holds more
// than `maxBytes` or cannot be read.
std::string ReadInput(std::istream& in, const std::string& name,
                      std::size_t maxBytes = kMaxInputFileBytes);
// The file `path` ("-": standard input) by ReadInput.
std::string ReadFileOrStdin(const std::string& path);

}  // namespace feliks::host
