#include "feliks/emulator_link.h"

#include <stdlib.h>

#include "feliks/host_session.h"

namespace feliks::host {

std::unique_ptr<EmbeddedEmulator> StartEmulator(std::string_view /*model*/) {
  throw HostError("--emulator: this build has no register emulator yet");
}

void MapComPort(int portNumber, const std::string& devicePath) {
  const std::string name = "FELIKS_COM" + std::to_string(portNumber);
  ::setenv(name.c_str(), devicePath.c_str(), 1);
}

}  // namespace feliks::host
