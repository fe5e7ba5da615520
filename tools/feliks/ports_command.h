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

// The COM ports of this computer in the order `feliks ports` and `feliks detect` walk them:
// device::GetPortList, each named by the device behind it where the system tells (on Windows a
// port the device map lists only as "COM7" gets the map's device name, "\Device\Serial6").
// ports_command_posix.cpp / ports_command_win32.cpp.
std::vector<device::TPortListEntry> SystemPortList();

// The words of the list that differ by system (ports_command_posix.cpp / _win32.cpp): how a
// device that is not listed gets a COM number, and what "not serial" may be here.
std::string_view NoPortsHint();
std::string_view NotSerialExamples();

// Lists and checks the ports of this computer; the text for standard output.
std::string ListPorts();

}  // namespace feliks::host
