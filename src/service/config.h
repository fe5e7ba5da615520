// The configuration of `feliks serve`: one JSON file naming the service's address, its journal
// and the registers it drives.
//
//   {"listen": "127.0.0.1", "port": 8337, "token": "…", "journal": "/var/lib/feliks/journal.db",
//    "queueLimit": 16, "waitMs": 30000, "bodyLimit": 262144, "statusRefreshMs": 2000,
//    "allowedHosts": ["till.local"], "allowedOrigins": ["https://till.example"],
//    "connectionLimit": 512, "connectionsPerAddress": 0, "headerTimeoutMs": 10000,
//    "bodyTimeoutMs": 10000, "keyRetentionDays": 90,
//    "registers": [
//      {"id": "till1", "port": 3, "baud": 115200, "password": "0000", "operatorPassword": "30"},
//      {"id": "demo", "virtual": true}]}
//
// A register is reached by a COM number ("port"; on Linux "path" may name the device the number
// leads to) or is the driver's virtual register ("virtual": true).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feliks::service {

class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RegisterConfig {
  std::string id;
  int port = 1;
  std::string path;  // device path COM `port` is mapped to; empty: the platform's own
  bool isVirtual = false;
  int baud = 115200;
  std::string password = "0000";  // connection password
  std::string operatorPassword;   // empty: the driver's default
};

struct ServiceConfig {
  std::string listen = "127.0.0.1";
  int port = 8337;  // 0: any free port (tests)
  std::string token;
  // Without "journal": feliks-journal.db in the working folder, or in the state directory
  // systemd gives the service (ApplyDefaultJournal).
  std::string journal = "feliks-journal.db";
  bool journalGiven = false;    // the file names the journal
  bool initJournal = false;     // `--init-journal`: create the journal (never from the file)
  bool holdsSecrets = false;    // the file gives a token or a register password
  std::size_t queueLimit = 16;  // requests waiting for one register, the running one excluded
  int waitMs = 30000;           // longest wait of a request for its turn
  std::size_t bodyLimit = 256 * 1024;
  int statusRefreshMs = 2000;
  // Names a request's Host may carry besides localhost, 127.0.0.1, [::1] and `listen`.
  std::vector<std::string> allowedHosts;
  // Origins of pages allowed to call the API from a browser, as "scheme://host[:port]".
  std::vector<std::string> allowedOrigins;
  unsigned connectionLimit = 512;
  unsigned connectionsPerAddress = 0;  // 0: only connectionLimit
  int headerTimeoutMs = 10000;         // a request's headers must arrive within this
  int bodyTimeoutMs = 10000;           // and then its body within this
  // How long the journal keeps a key whose request is settled: a repeat within it is answered
  // from the journal, later the entry is pruned. Pending entries are kept until settled.
  int keyRetentionDays = 90;
  std::vector<RegisterConfig> registers;
};

// Throws ConfigError naming the field for anything malformed or unsafe (an address beyond this
// computer without a token, a token shorter than 16 characters, an origin of any page) and for
// a field it does not know (a misspelt one would otherwise be ignored silently).
ServiceConfig ParseConfig(std::string_view jsonText);

// A configuration without "journal" keeps its journal in `stateDirectory` when one is given
// (systemd's STATE_DIRECTORY: its first folder, the list being separated by ':').
void ApplyDefaultJournal(ServiceConfig& config, std::string_view stateDirectory);

// Why the journal at `path` cannot be opened or made for a reason the configuration can fix
// (its folder is missing or is not a folder), naming the folder; empty otherwise.
std::string JournalFolderProblem(const std::string& path);

// Whether `address` can only be reached from this computer: localhost, 127.0.0.0/8 or ::1,
// written as an address (127.0.0.1.example is a name like any other).
bool IsLoopbackAddress(std::string_view address);

// The driver settings a register is reached by. The one place that knows how the driver selects
// its virtual register.
struct PortSettings {
  int portNumber = 1;
  bool virtualDevice = false;  // the setting "VirtualDevice": no port is opened
};
PortSettings PortSettingsFor(const RegisterConfig& reg);

// Why `config` cannot serve safely (a short token, an address beyond this computer without a
// token), or empty. ParseConfig and the service's start both refuse such a configuration.
std::string UnsafeConfig(const ServiceConfig& config);

}  // namespace feliks::service
