// The built-in register emulator of `feliks --emulator`: a simulated register served in this
// process on a pseudo-terminal, so the driver talks to it over a real serial line. Available on
// POSIX systems only (emulator_link_posix.cpp / emulator_link_win32.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace feliks::host {

class EmbeddedEmulator {
 public:
  virtual ~EmbeddedEmulator() = default;
  // The device path the driver opens (the slave side of the pseudo-terminal).
  virtual std::string DevicePath() const = 0;
  // Everything the register has printed so far, one line per printed line.
  virtual std::string PaperTape() const = 0;
  // Runs one of the emulator's control lines ("state header-lines 4", see
  // tools/emulator/README.md); throws HostError with the emulator's reply when it is refused.
  virtual void Control(std::string_view line) = 0;
};

// Starts the emulator of `model` (empty: the default model). Throws HostError when it cannot
// start or the platform has no emulator.
std::unique_ptr<EmbeddedEmulator> StartEmulator(std::string_view model);

// Makes COM port `portNumber` of this process lead to `devicePath` (FELIKS_COM<N>).
void MapComPort(int portNumber, const std::string& devicePath);

}  // namespace feliks::host
