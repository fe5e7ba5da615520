// `feliks ports`: the serial ports of this computer with their COM numbers and whether another
// program holds them, so a technician can find the register's port.
#pragma once

#include <string>
#include <vector>

#include "device/port_list.h"

namespace feliks::host {

// One line per port: "COM<number>", free/busy, the port's name. `states` is aligned with
// `ports`; an empty list says so plainly.
std::string FormatPortList(const std::vector<device::TPortListEntry>& ports,
                           const std::vector<device::TPortState>& states);

// Lists and probes the ports of this computer; the text for standard output.
std::string ListPorts();

}  // namespace feliks::host
