/*
 * Builds the text of `feliks ports`. ListPorts takes the system's port list and runs
 * device::CheckPort on each port number. FormatPortList lays the results out as aligned Port,
 * State and Device columns, followed by a legend of the state words.
 */
#include "feliks/ports_command.h"

#include <algorithm>

namespace feliks::host {

std::string_view PortCheckWord(device::PortCheck check) {
  switch (check) {
    case device::PortCheck::kFree:
      return "free";
    case device::PortCheck::kBusy:
      return "busy";
    case device::PortCheck::kNotSerial:
      return "not serial";
    case device::PortCheck::kMissing:
      return "vanished";
  }
  // Reached for a value outside the four named cases.
  return "?";
}

std::string FormatPortList(const std::vector<device::TPortListEntry>& ports,
                           const std::vector<device::PortCheck>& checks) {
  if (ports.empty()) {
    return "No serial ports found on this computer.\n" + std::string(NoPortsHint()) + "\n";
  }
  // The column is at least as wide as its four-letter heading and fits the longest "COM<number>";
  // for example, port 123 gives 6.
  std::size_t width = 4;  // "Port"
  for (const auto& port : ports) width = std::max(width, 3 + std::to_string(port.Number).size());
  // Pads a text to the column width plus a two-space gap; a longer text is kept whole and still
  // gets the two spaces.
  const auto pad = [](std::string text, std::size_t to) {
    text.resize(std::max(to, text.size()) + 2, ' ');
    return text;
  };
  // "not serial" is the longest state word, so it sets the width of the State column.
  const std::size_t stateWidth = PortCheckWord(device::PortCheck::kNotSerial).size();
  std::string out = pad("Port", width) + pad("State", stateWidth) + "Device\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // A port with no matching check shows "?".
    const std::string word =
        i < checks.size() ? std::string(PortCheckWord(checks[i])) : std::string("?");
    out += pad("COM" + std::to_string(ports[i].Number), width) + pad(word, stateWidth) +
           ports[i].Name + "\n";
  }
  out +=
      "free: the driver can open it; busy: another program holds it (or it cannot be "
      "opened);\nnot serial: no serial device (" +
      std::string(NotSerialExamples()) +
      ");\nvanished: listed, but nothing is there (unplugged?).\n"
      "Set the driver's PortNumber to the number after COM.\n";
  return out;
}

std::string ListPorts() {
  const auto ports = SystemPortList();
  std::vector<device::PortCheck> checks;
  for (const auto& port : ports) checks.push_back(device::CheckPort(port.Number));
  return FormatPortList(ports, checks);
}

}  // namespace feliks::host
