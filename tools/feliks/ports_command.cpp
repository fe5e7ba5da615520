#include "feliks/ports_command.h"

#include <algorithm>

namespace feliks::host {

std::string FormatPortList(const std::vector<device::TPortListEntry>& ports,
                           const std::vector<device::TPortState>& states) {
  if (ports.empty()) {
    return "No serial ports found on this computer.\n"
           "Another device (a pseudo-terminal, /dev/serial/by-id/...) gets a COM number with "
           "FELIKS_COM<N>=PATH (see docs/HOST.md).\n";
  }
  std::size_t width = 4;  // "Port"
  for (const auto& port : ports) width = std::max(width, 3 + std::to_string(port.Number).size());
  const auto pad = [width](std::string text) {
    text.resize(std::max(width, text.size()) + 2, ' ');
    return text;
  };
  std::string out = pad("Port") + "State  Device\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const device::TPortState state = i < states.size() ? states[i] : device::psUnknown;
    const char* word = state == device::psFree   ? "free   "
                       : state == device::psBusy ? "busy   "
                                                 : "?      ";
    out += pad("COM" + std::to_string(ports[i].Number)) + word + ports[i].Name + "\n";
  }
  out +=
      "free: the driver can open it; busy: another program holds it (or it cannot be "
      "opened).\nSet the driver's PortNumber to the number after COM.\n";
  return out;
}

std::string ListPorts() {
  const auto ports = device::GetPortList(device::kPortListCOM, false, true);
  std::vector<device::TPortState> states;
  for (const auto& port : ports) states.push_back(device::ProbePort(device::ptCOM, port.Number));
  return FormatPortList(ports, states);
}

}  // namespace feliks::host
