// feliks: the command-line host of the Феликс-РМК driver. It creates the driver object, gives it
// an equipment manager, applies settings and calls methods by name with JSON arguments, one call
// or a scenario file, printing each call's status, value and arguments as JSON.
#include <cctype>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <sstream>

#include "core/result_codes.h"
#include "feliks/cli_options.h"
#include "feliks/console.h"
#include "feliks/detect_command.h"
#include "feliks/emulator_link.h"
#include "feliks/ports_command.h"
#include "feliks/reference.h"
#include "feliks/serve_command.h"
#include "feliks/shell_command.h"
#include "fiscal/driver.h"
#include "framework/module_info.h"
#include "host/driver_factory.h"
#include "host/service_commands.h"
#include "host/variant_json.h"

namespace feliks::host {
namespace {

// Exit status for a run that worked as a host but whose call, attach step or detection did not
// succeed.
constexpr int kExitFailed = 1;
// Exit status that main returns after catching any exception at the top level, such as bad
// options, bad JSON or an emulator that failed to start.
constexpr int kExitBadInput = 2;

// A text starting with '@' names the file (or stdin) to read the JSON from; any other text is the
// JSON itself. Each key becomes one setting, with its value converted from JSON.
std::vector<SettingAssignment> SettingsFromJson(const std::string& textOrFile) {
  const std::string text = !textOrFile.empty() && textOrFile[0] == '@'
                               ? ReadFileOrStdin(textOrFile.substr(1))
                               : textOrFile;
  const auto j = ParseJsonText(text, "--settings");
  if (!j.is_object()) throw HostError("--settings expects a JSON object {\"ID\": value, ...}");
  std::vector<SettingAssignment> settings;
  for (const auto& [id, value] : j.items()) settings.push_back({id, VariantFromJson(value), {}});
  return settings;
}

// Each text is parsed as one JSON argument; a parse error is rethrown with its 1-based position,
// such as "argument 2: ...".
std::vector<Variant> CallArguments(const std::vector<std::string>& texts) {
  std::vector<Variant> args;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    try {
      args.push_back(ParseVariantJson(texts[i]));
    } catch (const VariantJsonError& e) {
      throw HostError("argument " + std::to_string(i + 1) + ": " + e.what());
    }
  }
  return args;
}

// The connection password detect tries: the last --setting ConnectPassword=N, else the
// driver's default.
std::string DetectPassword(const CliOptions& options) {
  // The ID is taken by copy so it can be lowercased in place, which makes "connectPassword" and
  // "CONNECTPASSWORD" match too.
  const auto isPassword = [](std::string id) {
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id == "connectpassword";
  };
  // Walking from the back makes the last of several ConnectPassword assignments win.
  for (auto it = options.settings.rbegin(); it != options.settings.rend(); ++it) {
    // A setting with a parsed value gives that value's text form; otherwise its raw text is used.
    if (isPassword(it->id)) return it->value ? it->value->ToString() : it->text;
  }
  // With no such setting, a fresh driver is created only to read its default.
  return fiscal::CreateDriver()->GetSettingValueStr("ConnectPassword");
}

void ListMethods(HostSession& session) {
  for (const auto& method : session.Object().Methods()) {
    std::cout << (method.IsPublic ? "public   " : "private  ") << method.Name << "\n";
  }
}

// The driver's port leads to the emulator: COM<PortNumber> (1 when the driver has no such
// setting) is mapped to the pseudo-terminal.
void PointDriverAt(HostSession& session, const EmbeddedEmulator& emulator) {
  // COM number used when the driver has no PortNumber setting.
  int port = 1;
  if (auto value = session.SettingValue("PortNumber")) {
    try {
      port = value->ToInt();
    } catch (const VariantError&) {
      // A value that does not read as an integer becomes 0, which the range check below rejects.
      port = 0;
    }
  }
  if (!device::IsComPortNumber(port))
    throw HostError(
        "--emulator needs PortNumber 1..256 (the emulator stands behind that COM "
        "number)");
  MapComPort(port, emulator.DevicePath());
  std::cerr << "feliks: emulator on " << emulator.DevicePath() << " as COM" << port << "\n";
}

// Each `feliks call` makes a new driver object, so the "Enable" of an earlier call is gone: a
// call that answers 70 (device not enabled) gets a hint to keep one driver across calls.
void HintAtFreshDriver(const std::vector<CallRecord>& records, std::ostream& err) {
  for (const CallRecord& record : records) {
    // Only failed public calls that have an OutData argument (args[1]) are examined.
    if (!record.isPublic || record.Succeeded() || record.args.size() < 2) continue;
    const Variant& out = record.args[1];
    // OutData must be a one-dimensional array with at least one element; the element at its lower
    // bound holds the result code.
    if (!out.IsArray() || out.AsArray().Dims() != 1 || out.AsArray().Bound(0).count < 1) continue;
    const Variant& code = out.AsArray().At(out.AsArray().Bound(0).lower);
    if (code.IsOrdinal() && code.ToInt() == rc::kDeviceNotEnabled) {
      err << "feliks: hint: each `feliks call` starts a new driver, and a device is enabled only\n"
             "  within one run. Add --enable (`feliks --enable call METHOD ...` calls Enable\n"
             "  first), or use `feliks shell` (Enable once, then call methods line by line) or\n"
             "  a scenario with `feliks run` whose first step is Enable.\n";
      return;
    }
  }
}

// Runs every command that needs a driver object. It builds the steps and settings, optionally
// starts the emulator, attaches the driver and applies the settings. It then lists the methods,
// runs a table or service command, runs the shell, or runs the steps. Returns 0 on success and
// kExitFailed otherwise; commands other than run and call start with no steps.
int Run(const CliOptions& options) {
  Scenario scenario;
  if (options.command == Command::Run) {
    scenario = ParseScenario(ReadFileOrStdin(options.scenarioPath));
  } else if (options.command == Command::Call) {
    // A single call becomes a one-step scenario that expects success.
    scenario.steps.push_back({{}, options.method, CallArguments(options.args), true});
  }
  // --enable puts an Enable step, expected to succeed, ahead of all other steps.
  if (options.enableFirst) scenario.steps.insert(scenario.steps.begin(), {{}, "Enable", {}, true});
  // Settings are gathered in this order: the scenario's, then the --settings JSON, then each
  // --setting, then the virtual-register flag.
  std::vector<SettingAssignment> settings = scenario.settings;
  if (!options.settingsJson.empty()) {
    for (auto& s : SettingsFromJson(options.settingsJson)) settings.push_back(std::move(s));
  }
  settings.insert(settings.end(), options.settings.begin(), options.settings.end());
  if (options.virtualRegister)
    settings.push_back({std::string(fiscal::kVirtualDeviceSetting), Variant(true), {}});

  // The emulator outlives the driver object, which says goodbye to the register when freed.
  std::unique_ptr<EmbeddedEmulator> emulator;
  // A model that is not given means no emulator; an empty model picks the default model.
  if (options.emulatorModel) emulator = StartEmulator(*options.emulatorModel);

  auto manager = std::make_shared<HostEquipmentManager>(options.manager, std::cerr);
  HostSession session(CreateDriverObject(), manager);
  // Any failed attach step ends the run with kExitFailed before any setting is applied.
  for (const CallRecord& record : session.Attach(options.deviceId)) {
    if (!record.Succeeded()) {
      std::cerr << "feliks: " << FormatCallRecord(record, {}) << "\n";
      return kExitFailed;
    }
  }
  if (!settings.empty()) session.ApplySettings(settings);
  if (emulator) {
    // Mapping after ApplySettings lets a PortNumber among the settings choose the COM number. The
    // control lines run only after the driver points at the emulator.
    PointDriverAt(session, *emulator);
    for (const std::string& line : options.emulatorControl) emulator->Control(line);
  }

  if (options.command == Command::Methods) {
    ListMethods(session);
    return 0;
  }
  if (options.command == Command::Table || options.command == Command::Service) {
    // Table and service commands need the concrete fiscal driver, not just the base object.
    auto* driver = dynamic_cast<fiscal::TDriver*>(&session.Object());
    if (driver == nullptr) throw HostError("the driver object has no register tables");
    CommandResult result;
    if (options.command == Command::Table) {
      std::string json;
      if (!options.targetArgs.empty()) {
        const std::string& a = options.targetArgs[0];
        // Uses the same '@' rule as --settings. An empty JSON text, given directly or read from
        // the file, is refused.
        json = !a.empty() && a[0] == '@' ? ReadFileOrStdin(a.substr(1)) : a;
        if (json.empty()) throw HostError("table " + options.target + ": empty JSON");
      }
      result = RunTable(*driver, {options.target, json}, options.print.showSecrets);
    } else {
      result = RunService(*driver, {options.target, options.targetArgs});
    }
    // Each text the windows showed on stderr, the outcome as one JSON object on stdout.
    for (const std::string& message : result.messages) std::cerr << "feliks: " << message << "\n";
    // A null value prints nothing on stdout; invalid UTF-8 in the dump is replaced instead of
    // throwing.
    if (!result.value.is_null()) {
      std::cout << result.value.dump(options.print.indent, ' ', false,
                                     nlohmann::ordered_json::error_handler_t::replace)
                << "\n";
    }
    const bool ok = result.Ok();
    // With --tape, the emulator's paper tape follows the JSON on stdout.
    if (emulator && options.tape) {
      std::cout << "\n== Бумажная лента (paper tape)\n" << emulator->PaperTape() << std::flush;
    }
    return ok ? 0 : kExitFailed;
  }
  PrintOptions print = options.print;
  // Lets the printer find each method's description for named output.
  print.methods = &session.Object().Methods();
  if (options.command == Command::Shell) {
    std::function<std::string()> tape;
    // The shell gets a tape reader only when an emulator runs. The lambda captures `emulator` by
    // reference, and that pointer lives until Run returns.
    if (emulator) tape = [&emulator] { return emulator->PaperTape(); };
    const bool allSucceeded = RunShell(session, std::cin, std::cout, std::cerr, print, tape);
    if (emulator && options.tape) {
      std::cout << "\n== Бумажная лента (paper tape)\n" << emulator->PaperTape() << std::flush;
    }
    return allSucceeded ? 0 : kExitFailed;
  }
  std::vector<CallRecord> records;
  const bool asExpected =
      RunSteps(session, scenario.steps, std::cout, print, options.keepGoing, &records);
  // Only a single call gets the hint; a scenario or the shell keeps one driver across its calls.
  if (options.command == Command::Call) HintAtFreshDriver(records, std::cerr);
  if (emulator && options.tape) {
    std::cout << "\n== Бумажная лента (paper tape)\n" << emulator->PaperTape() << std::flush;
  }
  return asExpected ? 0 : kExitFailed;
}

}  // namespace
}  // namespace feliks::host

// Handles --version and serve before general option parsing. It then parses the options and
// dispatches to help, reference, ports, detect or Run.
int main(int argc, char** argv) {
  using namespace feliks::host;
  try {
    UseUtf8Console();
    const std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    // Applies only when --version is the sole argument.
    if (arguments.size() == 1 && arguments[0] == "--version") {
      const feliks::framework::ModuleVersion& v = feliks::framework::ThisModule().version;
      std::cout << "feliks " << v.major << "." << v.minor << "." << v.release << "\n";
      return 0;
    }
    if (!arguments.empty() && arguments[0] == "serve") {
      // serve receives the remaining arguments without going through ParseCommandLine.
      return RunServeCommand({arguments.begin() + 1, arguments.end()});
    }
    const CliOptions options = ParseCommandLine(arguments);
    if (options.command == Command::Help) {
      std::cout << (options.helpFor ? CommandHelpText(*options.helpFor) : UsageText());
      return 0;
    }
    if (options.command == Command::Reference) {
      const std::string text = ReferenceMarkdown(*feliks::fiscal::CreateDriver());
      if (options.referencePath.empty()) {
        std::cout << text;
      } else {
        // Binary mode writes the newlines as they are, without CRLF translation on Windows.
        std::ofstream file(options.referencePath, std::ios::binary);
        file << text;
        // A failed open or write shows up as a failed flush, which is reported as HostError.
        if (!file.flush()) throw HostError("cannot write " + options.referencePath);
      }
      return 0;
    }
    if (options.command == Command::Ports) {
      std::cout << ListPorts();
      return 0;
    }
    if (options.command == Command::Detect) {
      const auto results =
          DetectRegisters(feliks::device::GetPortList(feliks::device::kPortListCOM, false, true),
                          DetectPassword(options), options.scanAll);
      std::cout << FormatDetectResults(results, options.scanAll);
      // Exits 0 if any port holds a found register, and kExitFailed otherwise, including when no
      // port is listed.
      for (const auto& r : results)
        if (r.verdict == DetectResult::Verdict::kFound) return 0;
      return kExitFailed;
    }
    return Run(options);
  } catch (const HostError& e) {
    std::cerr << "feliks: " << ShownText(e.what()) << "\n";
  } catch (const VariantJsonError& e) {
    std::cerr << "feliks: " << ShownText(e.what()) << "\n";
  } catch (const std::bad_alloc&) {
    std::cerr << "feliks: out of memory (the input asks for more than this computer has)\n";
  } catch (const std::exception& e) {
    std::cerr << "feliks: " << e.what() << "\n";
  }
  // Reached only after an exception has been caught and reported on stderr.
  return kExitBadInput;
}
