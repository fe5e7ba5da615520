// `feliks ports` on Linux: the serial devices named by their paths (device::GetPortList), and
// FELIKS_COM<N> for any other device.
#include "feliks/ports_command.h"

namespace feliks::host {

std::vector<device::TPortListEntry> SystemPortList() {
  return device::GetPortList(device::kPortListCOM, false, true);
}

std::string_view NoPortsHint() {
  return "Another device (a pseudo-terminal, /dev/serial/by-id/...) gets a COM number with "
         "FELIKS_COM<N>=PATH (see docs/HOST.md).";
}

std::string_view NotSerialExamples() {
  return "a file, a FIFO, /dev/null, the master side of a pseudo-terminal";
}

}  // namespace feliks::host
