// `feliks detect`: finds the register among this computer's serial ports. Each port is tried at
// each speed the register can be set to, fastest first, with the connection password. Each port
// is first checked as `feliks ports` checks it (device::CheckPort): a port another program holds
// is not touched and is reported busy, one that is no serial device is not tried, and one that
// has gone since the list was made is reported as vanished. A silent speed costs at most
// kDetectWindow, so a port costs at most the number of speeds times that.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/byte_stream.h"
#include "device/port_list.h"

namespace feliks::host {

// The speeds of the register's settings, fastest first.
inline constexpr int kDetectSpeeds[] = {115200, 57600, 38400, 19200, 9600, 4800};
// How long one speed of one port may stay silent.
inline constexpr device::Millis kDetectWindow{800};

struct DetectResult {
  enum class Verdict {
    kFound,      // a register answered: baud, model, serialNumber
    kRefused,    // a register answered with an error (a wrong connection password): baud, code
    kBusy,       // another program holds the port; not tried
    kSilent,     // nothing answered at any speed
    kNotSerial,  // the number leads to something that is no serial device; not tried
    kVanished,   // listed, but gone by the time it was tried (unplugged)
  };
  int port = 0;
  std::string name;
  Verdict verdict = Verdict::kSilent;
  int baud = 0;
  std::string model;
  std::string serialNumber;
  int code = 0;      // kRefused: the register's result code
  std::string text;  // kRefused: its text
};

// Tries `ports` in order at each of `speeds`. Stops after the first port where a register
// answers unless `all`; the ports not reached are not in the result.
std::vector<DetectResult> DetectRegisters(const std::vector<device::TPortListEntry>& ports,
                                          std::string_view connectPassword, bool all,
                                          std::span<const int> speeds = kDetectSpeeds);

// The report for standard output; says plainly when nothing was found.
std::string FormatDetectResults(const std::vector<DetectResult>& results, bool all);

}  // namespace feliks::host
