// `feliks ports`: the serial ports of this computer with their COM numbers and whether another
// program holds them, so a technician can find the register's port.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "device/port_list.h"

namespace feliks::host {

// One line per port: "COM<number>", what device::CheckPort found there (free, busy, not a serial
// device, missing), the port's name. `checks` is aligned with `ports`; an empty list says so
// plainly.
std::string FormatPortList(const std::vector<device::TPortListEntry>& ports,
                           const std::vector<device::PortCheck>& checks);
// The word of a check in the list ("free", "busy", "not serial", "missing").
std::string_view PortCheckWord(device::PortCheck check);

// Lists and checks the ports of this computer; the text for standard output.
std::string ListPorts();

}  // namespace feliks::host
