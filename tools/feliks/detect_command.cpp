/*
 * Probes serial ports for the register and builds a text report of what each port did.
 * DetectRegisters first checks each port with device::CheckPort and tries speeds only on a free
 * one, taking the first speed that does not come back silent. Unless all is set, it stops after
 * the first port that answers, whether found or refused. FormatDetectResults then writes one line
 * per result and a closing hint.
 */
#include "feliks/detect_command.h"

#include "device/feliks_rmk.h"
#include "device/register_errors.h"

namespace feliks::host {
namespace {

// A blank result naming the port; its verdict stays at the default kSilent until a check or a try
// sets it.
DetectResult ResultFor(const device::TPortListEntry& port) {
  DetectResult result;
  result.port = port.Number;
  result.name = port.Name;
  return result;
}

// What a port that cannot be tried is.
DetectResult::Verdict VerdictOfCheck(device::PortCheck check) {
  // Every other check result, kFree included, counts as busy.
  switch (check) {
    case device::PortCheck::kNotSerial:
      return DetectResult::Verdict::kNotSerial;
    case device::PortCheck::kMissing:
      return DetectResult::Verdict::kVanished;
    default:
      return DetectResult::Verdict::kBusy;
  }
}

// One speed of one port: the model name and serial number, or why not.
DetectResult TrySpeed(const device::TPortListEntry& port, int baud,
                      std::string_view connectPassword) {
  DetectResult result = ResultFor(port);
  device::TFeliksRMK dev;
  dev.SetConnectPwd(connectPassword);
  if (dev.Connect(port.Number, baud) != 0) {
    // Taken or gone between the check and now: nothing more to try on this port.
    result.verdict = VerdictOfCheck(device::CheckPort(port.Number));
    return result;
  }
  dev.PurgeBuffers();
  // Bounds every later exchange to kDetectWindow from now, so a silent speed ends within that
  // window.
  dev.LimitExchanges(dev.Clock().Now() + kDetectWindow);
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint8_t language = 0;
  int code = dev.GetDevType(major, minor, language, result.model);
  // The serial number is asked for only when the device type query succeeded, so code holds the
  // first failure.
  if (code == 0) code = dev.GetECRSerialNum(result.serialNumber);
  // The device is disabled on every path after a successful connect, before the verdict is chosen.
  dev.Disable();
  result.baud = baud;
  if (code == 0) {
    result.verdict = DetectResult::Verdict::kFound;
  } else if (code > 3500) {  // the register's own error: it is there and refuses us
    result.verdict = DetectResult::Verdict::kRefused;
    result.code = code;
    result.text = device::GetDeviceErrorDescription(code);
  } else {
    result.verdict = DetectResult::Verdict::kSilent;
    // A silent try keeps no speed, so baud stays 0 in its result.
    result.baud = 0;
  }
  return result;
}

}  // namespace

std::vector<DetectResult> DetectRegisters(const std::vector<device::TPortListEntry>& ports,
                                          std::string_view connectPassword, bool all,
                                          std::span<const int> speeds) {
  std::vector<DetectResult> results;
  for (const device::TPortListEntry& port : ports) {
    // With an empty speeds list, a free port keeps this placeholder and is reported silent.
    DetectResult verdict = ResultFor(port);
    if (const device::PortCheck check = device::CheckPort(port.Number);
        check != device::PortCheck::kFree) {
      verdict.verdict = VerdictOfCheck(check);
    } else {
      for (const int baud : speeds) {
        // Only a silent speed moves on to the next one; any other verdict, including a port that
        // failed to connect, ends the loop for this port.
        DetectResult tried = TrySpeed(port, baud, connectPassword);
        if (tried.verdict == DetectResult::Verdict::kSilent) continue;
        verdict = std::move(tried);
        break;
      }
      // A line that went silent because its device was pulled out is no silent register.
      if (verdict.verdict == DetectResult::Verdict::kSilent &&
          device::CheckPort(port.Number) == device::PortCheck::kMissing)
        verdict.verdict = DetectResult::Verdict::kVanished;
    }
    results.push_back(verdict);
    const bool answered = verdict.verdict == DetectResult::Verdict::kFound ||
                          verdict.verdict == DetectResult::Verdict::kRefused;
    // With all unset, a busy, silent, vanished or non-serial port does not stop the search; only
    // an answer does.
    if (answered && !all) break;
  }
  return results;
}

std::string FormatDetectResults(const std::vector<DetectResult>& results, bool all) {
  std::string out;
  // Refused counts as found, so a register that rejects the password gets the stop hint instead of
  // the none-found message.
  bool found = false;
  for (const DetectResult& r : results) {
    out += "COM" + std::to_string(r.port) + "  ";
    switch (r.verdict) {
      case DetectResult::Verdict::kFound:
        found = true;
        out += "register at " + std::to_string(r.baud) + " baud: " + r.model + ", serial number " +
               r.serialNumber;
        break;
      case DetectResult::Verdict::kRefused:
        found = true;
        out += "a register answers at " + std::to_string(r.baud) +
               " baud but refuses: " + std::to_string(r.code) + " " + r.text +
               " (check the connection password)";
        break;
      case DetectResult::Verdict::kBusy:
        out += "busy: another program holds it (not tried)";
        break;
      case DetectResult::Verdict::kSilent:
        out += "no register at any speed";
        break;
      case DetectResult::Verdict::kNotSerial:
        out += "not a serial device (not tried)";
        break;
      case DetectResult::Verdict::kVanished:
        out += "vanished: listed, but gone when tried (unplugged?)";
        break;
    }
    out += "  (" + r.name + ")\n";
  }
  // With no ports listed, the none-found text is appended after this line as well.
  if (results.empty()) out += "No serial ports found on this computer.\n";
  if (!found) {
    out +=
        "No register found. Check the cable and the register's power; a port shown busy is "
        "held by another program.\n";
  } else if (!all) {
    out += "Stopped at the first register; --all tries every port.\n";
  }
  out += "Put the number after COM into \"PortNumber\" and the speed into \"BaudRate\".\n";
  return out;
}

}  // namespace feliks::host
