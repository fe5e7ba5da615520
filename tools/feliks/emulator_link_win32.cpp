/*
 * On Windows, StartEmulator always throws HostError naming the alternatives, and MapComPort does
 * nothing.
 */
#include "feliks/emulator_link.h"

#include "host/host_session.h"

namespace feliks::host {

std::unique_ptr<EmbeddedEmulator> StartEmulator(std::string_view /*model*/) {
  throw HostError(
      "--emulator is not available on Windows: the emulator serves a POSIX pseudo-terminal. "
      "Run feliks on Linux, or connect a register (or a null-modem pair) to a COM port");
}

void MapComPort(int /*portNumber*/, const std::string& /*devicePath*/) {}

}  // namespace feliks::host
