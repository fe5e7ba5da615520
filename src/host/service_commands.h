// The service functions of the driver's settings window, for the command line and the print
// service: the register's tables (read, or write from JSON), setting its clock, the connection
// and device tests and the four reports. They run the settings page's and windows' own
// sequences (fiscal/settings_*.h) on views kept in memory, so the register sees exactly what it
// would see from the windows: connect with the driver's connection settings, programming mode,
// the window's reads and writes, out of the mode, disconnect.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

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

// What a table or service function answered.
struct CommandResult {
  // 0 when everything went through, else the code of the first failure: the register's own
  // refusal (3501 + its error), 1007 when it did not answer, 1003 for an option the model lacks.
  int code = 0;
  // The texts the windows would have shown, then what was left unwritten, in order.
  std::vector<std::string> messages;
  // The table as the register holds it (after a write: now), or for a service
  // {"service", "ok"[, "text"]}; null when the table could not be read.
  nlohmann::ordered_json value;

  bool Ok() const { return code == 0; }
};

// Both check their input completely before the register is touched (HostError: the caller's
// mistake, nothing sent). A text longer than the register's line is known only once the window
// has read the table: it is refused the same way, and nothing is written. Passwords of the
// operators' table read as "********" unless `showSecrets`.
CommandResult RunTable(fiscal::TDriver& driver, const TableRequest& request,
                       bool showSecrets = false);
CommandResult RunService(fiscal::TDriver& driver, const ServiceRequest& request);

}  // namespace feliks::host
