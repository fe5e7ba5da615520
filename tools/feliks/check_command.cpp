/*
 * Runs the field check from start to finish. It parses the check's own arguments and detects the
 * register on the chosen ports and speeds. It then connects again and runs the battery, or builds
 * a one-item run that records why nothing could be asked. The same battery runs on the emulator's
 * reference register, Compare takes both runs, and only then are the report, summary and exit
 * status formed from the run. The helpers turn numbers, times, port lists and paths into the texts
 * of the report head and its notices.
 */
#include "feliks/check_command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "check/reference.h"
#include "check/report.h"
#include "core/ole_date.h"
#include "feliks/cli_options.h"
#include "feliks/detect_command.h"
#include "framework/module_info.h"

namespace feliks::host {
namespace {

// The whole text must parse as an int within low..high. For example, "--port 0" or "--port 3x"
// throws "check: --port expects a number 1..256, got ...".
int NumberArgument(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw HostError("check: " + option + " expects a number " + std::to_string(low) + ".." +
                    std::to_string(high) + ", got \"" + text + "\"");
  return value;
}

std::string NowText(const char* format) {
  const DateTimeParts p = SplitOleDate(LocalNow());
  char text[32];
  // format must take six ints in the order year, month, day, hour, minute, second; both callers'
  // formats give at most 19 characters.
  std::snprintf(text, sizeof text, format, p.year, p.month, p.day, p.hour, p.minute, p.second);
  return text;
}

// Nothing was asked: the reason as the one item of the run, and what to do as its notice.
check::BatteryRun NotConnected(int code, std::string notice) {
  check::BatteryRun run;
  // The single item is named "connect" and holds the failure code and its result text; no answer
  // from the register is part of this run.
  check::Item item;
  item.name = "connect";
  item.code = code;
  item.value = check::ResultText(code);
  run.items.push_back(std::move(item));
  run.notices.push_back(std::move(notice));
  return run;
}

std::string PortsText(const std::vector<device::TPortListEntry>& ports) {
  // For example, ports 1 and 3 give "COM1, COM3".
  if (ports.empty()) return "this computer has no serial ports";
  std::string text;
  for (const auto& port : ports)
    text += (text.empty() ? "" : ", ") + std::string("COM") + std::to_string(port.Number);
  return text;
}

std::string RegisterText(const DetectResult& reg) {
  const std::string port = "COM" + std::to_string(reg.port);
  // For example, "COM3 at 115200 baud", followed by " (name)" only when the port's name is not
  // simply "COM3".
  return port + " at " + std::to_string(reg.baud) + " baud" +
         (reg.name == port ? "" : " (" + reg.name + ")");
}

std::string ShownPath(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  // When the absolute path cannot be worked out, the path is shown as given.
  return error ? path : absolute.string();
}

}  // namespace

CheckRequest ParseCheckArguments(const std::vector<std::string>& args) {
  CheckRequest request;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Takes the next argument as this option's value and moves i past it. A missing value throws.
    // Repeating an option keeps its last value.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw HostError("check: " + option + " needs a value");
      return args[++i];
    };
    if (option == "--port") {
      request.port = NumberArgument(option, value(), 1, 256);
    } else if (option == "--baud") {
      const int baud = NumberArgument(option, value(), 1, 4000000);
      bool offered = false;
      // The range check alone is not enough: a speed must also be one of kDetectSpeeds. For
      // example, 1200 passes 1..4000000 but is rejected unless detect offers it.
      for (const int speed : kDetectSpeeds) offered = offered || speed == baud;
      if (!offered) throw HostError("check: the register offers no speed " + std::to_string(baud));
      request.baud = baud;
    } else if (option == "--print") {
      request.print = true;
    } else if (option == "--cancel-open") {
      request.cancelOpen = true;
    } else if (option == "--report") {
      request.reportPath = value();
    } else if (option == "--profile") {
      request.profilePath = value();
    } else {
      throw HostError("check: unknown argument \"" + option + "\" (see feliks check --help)");
    }
  }
  return request;
}

int RunCheck(const CheckRequest& request, std::ostream& out) {
  std::string profile;
  // The profile is read first, so a missing or oversized file stops the check before any port is
  // touched.
  if (!request.profilePath.empty()) profile = ReadFileOrStdin(request.profilePath);
  std::vector<device::TPortListEntry> ports;
  if (request.port) {
    ports.push_back({"COM" + std::to_string(*request.port), *request.port});
  } else {
    ports = device::GetPortList(device::kPortListCOM, false, true);
  }
  // A one-element span pointing into request.baud, which lives for the whole call.
  const int* baud = request.baud ? &*request.baud : nullptr;
  const auto speeds = baud ? std::span<const int>(baud, 1) : std::span<const int>(kDetectSpeeds);
  const std::vector<DetectResult> found =
      DetectRegisters(ports, request.connectPassword, false, speeds);
  // The ports' lines of detect; its closing hints speak of detect's own options.
  const std::string detected = FormatDetectResults(found, false);
  // Keeps only the lines of the detect output that start with "COM". end is the next newline, or
  // the size for the last line; at = end + 1 then passes the size and ends the loop.
  for (std::size_t at = 0, end; at < detected.size(); at = end + 1) {
    end = std::min(detected.find('\n', at), detected.size());
    if (detected.compare(at, 3, "COM") == 0) out << detected.substr(at, end - at) << "\n";
  }

  const framework::ModuleVersion& version = framework::ThisModule().version;
  check::ReportHead head;
  head.checkedAt = NowText("%04d-%02d-%02d %02d:%02d:%02d");
  head.program = "feliks " + std::to_string(version.major) + "." + std::to_string(version.minor) +
                 "." + std::to_string(version.release);
  check::BatteryRun run;
  std::vector<std::string> trace;
  const DetectResult* reg = nullptr;
  // Every found or refused verdict overwrites reg, so the last such entry in found is the one
  // checked.
  for (const DetectResult& r : found)
    if (r.verdict == DetectResult::Verdict::kFound || r.verdict == DetectResult::Verdict::kRefused)
      reg = &r;
  if (reg == nullptr) {
    head.register_ = "none found on " + PortsText(ports);
    run = NotConnected(rc::kNoAnswer, "No register answered on " + PortsText(ports) +
                                          ": nothing was asked. Check the cable, the register's "
                                          "power and its speed (--baud), or give --port.");
  } else if (reg->verdict == DetectResult::Verdict::kRefused) {
    head.register_ = RegisterText(*reg);
    run = NotConnected(reg->code, "The register answers but refuses the connection password (" +
                                      check::ResultText(reg->code) +
                                      "): nothing was asked. Give its password with --setting "
                                      "ConnectPassword=NNNN.");
  } else {
    head.register_ = RegisterText(*reg);
    device::TFeliksRMK dev;
    dev.SetConnectPwd(request.connectPassword);
    dev.SetOperatorPwd(request.operatorPassword);
    dev.SetTrace([&trace](std::string_view line) { trace.emplace_back(line); });
    // The port is opened again at the port and speed detection settled on; if that fails, the run
    // holds only the connect item with its code.
    if (const int code = dev.Connect(reg->port, reg->baud); code != 0) {
      run = NotConnected(code, "COM" + std::to_string(reg->port) +
                                   " could not be opened again after it was found.");
    } else {
      // Bytes left over from detection are discarded before the battery starts asking.
      dev.PurgeBuffers();
      check::BatteryOptions options;
      options.print = request.print;
      options.cancelOpen = request.cancelOpen;
      run = check::RunBattery(dev, options);
      dev.Disable();
    }
  }

  // The reference is built from run.model on every path, including the not-connected runs.
  check::ReferenceRegister reference(run.model);
  head.comparedWith = "the emulator's \"" + std::string(reference.Model().Model().name) + "\"";
  if (!profile.empty()) {
    // A bad profile throws here, after the register was already checked but before any report is
    // written.
    if (const emu::ControlReply reply = reference.LoadProfile(profile); !reply.ok)
      throw HostError("--profile " + request.profilePath + ": " + reply.text);
    head.comparedWith += " answering as the profile " + request.profilePath;
  }
  // The reference run gets the same print choice but never cancelOpen.
  check::BatteryOptions options;
  options.print = request.print;
  check::Compare(run, reference.Run(request.connectPassword, request.operatorPassword, options));

  const std::string path = request.reportPath.empty()
                               ? NowText("feliks-check-%04d%02d%02d-%02d%02d%02d.txt")
                               : request.reportPath;
  std::ofstream file(path, std::ios::binary);
  file << check::FormatReport(head, run, trace);
  // written reflects the whole stream, so a file that never opened, or a failed write, both end up
  // here as false.
  const bool written = static_cast<bool>(file.flush());
  out << "\n" << check::FormatSummary(run);
  if (written) {
    out << "Report: " << ShownPath(path)
        << "\nSend this file when something differs or could not be read.\n";
  } else {
    out << "The report could not be written to " << ShownPath(path) << " (give --report FILE).\n";
  }
  const check::Tally tally = check::Count(run);
  // Status 0 needs the report on disk and a tally with nothing that differed or went unread;
  // everything else is 1.
  return written && tally.differed == 0 && tally.notRead == 0 ? 0 : 1;
}

}  // namespace feliks::host
