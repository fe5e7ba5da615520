// The command line of `feliks`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feliks/equipment_manager.h"
#include "feliks/host_session.h"
#include "feliks/scenario.h"

namespace feliks::host {

enum class Command { Help, Call, Run, Methods, Ports, Detect, Table, Service };

struct CliOptions {
  Command command = Command::Help;
  std::string method;                        // call: the method name
  std::vector<std::string> args;             // call: arguments as JSON texts
  std::string scenarioPath;                  // run: the file, "-" for standard input
  std::string target;                        // table: the table name; service: the action
  std::vector<std::string> targetArgs;       // table: [JSON|@FILE]; service: its arguments
  std::vector<std::string> emulatorControl;  // --emulator-control lines, in order
  ManagerOptions manager;
  std::vector<SettingAssignment> settings;  // --setting, --settings, in order
  std::string settingsJson;                 // --settings (text or @file, read later)
  std::string deviceId = "feliks";
  std::optional<std::string> emulatorModel;  // --emulator[=model]; "" = default model
  bool virtualRegister = false;  // --virtual: the setting "VirtualDevice" on, after all others
  bool tape = false;
  bool keepGoing = false;
  bool scanAll = false;  // detect: every port, not only up to the first register
  PrintOptions print;
};

// Throws HostError with a one-line reason for a malformed command line.
CliOptions ParseCommandLine(const std::vector<std::string>& argv);

std::string_view UsageText();

}  // namespace feliks::host
