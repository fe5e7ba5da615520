// The service functions of the driver's settings window for a command line: the register's
// tables (read, or write from JSON), setting its clock, the connection and device tests and the
// four reports. They run the settings page's and windows' own sequences (fiscal/settings_*.h)
// on views kept in memory, so the register sees exactly what it would see from the windows:
// connect with the driver's connection settings, programming mode, the window's reads and
// writes, out of the mode, disconnect.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/print_options.h"

namespace feliks::fiscal {
class TDriver;
}

namespace feliks::host {

// `table NAME [JSON]`: NAME is header-footer, operators, departments or options.
struct TableRequest {
  std::string name;
  std::string json;  // empty: read only
};

// `service ACTION [ARG...]`: set-clock, test-connection, device-test, x-report, z-report,
// report-by-dates FROM TO [full], report-by-shifts FROM TO [full].
struct ServiceRequest {
  std::string action;
  std::vector<std::string> args;
};

// Both check their input completely before the register is touched (HostError: exit 2), print
// the outcome as one JSON object on `out` and each error text the windows would have shown on
// `err`; they answer true when everything went through.
bool RunTableCommand(fiscal::TDriver& driver, const TableRequest& request,
                     const PrintOptions& print, std::ostream& out, std::ostream& err);
bool RunServiceCommand(fiscal::TDriver& driver, const ServiceRequest& request,
                       const PrintOptions& print, std::ostream& out, std::ostream& err);

}  // namespace feliks::host
