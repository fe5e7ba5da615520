// Opening a serial device on POSIX, shared by the port (serial_port_posix.cpp) and the port
// check (port_list_posix.cpp), so that both call the same things a serial device.
#pragma once

#include <string>

#include "device/port_list.h"

namespace feliks::device::posix {

// Opens `path` for reading and writing, non-blocking, without making it the controlling
// terminal. Only a character device that is a terminal, and not the master side of a
// pseudo-terminal (which answers nothing of what it is told), is kept open. Answers the
// descriptor, or -1 with `check` saying why (kMissing, kNotSerial, kBusy for any other failed
// open) and `err` the failing call's errno (0 when the device is no serial device).
int OpenSerialDevice(const std::string& path, PortCheck& check, int& err);

}  // namespace feliks::device::posix
