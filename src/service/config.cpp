/*
 * Turns the service's JSON configuration text into a ServiceConfig, checking each field's type and
 * range and naming the field in any ConfigError it throws. ParseConfig first refuses unknown
 * top-level members, then reads the scalar fields over the struct's defaults, refuses an unsafe
 * address/token pair through UnsafeConfig, and only then reads the registers one by one against
 * those already accepted. String, Integer, Boolean and StringList share one rule: an absent field
 * gives the fallback, a present one of the wrong kind throws. ApplyDefaultJournal,
 * JournalFolderProblem and PortSettingsFor are separate steps that ParseConfig does not call.
 */
#include "service/config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "service/json_field.h"
#include "service/request_gate.h"

namespace feliks::service {
namespace {

using nlohmann::json;

// `where` is put before the field name, so inside a register the message reads "registers[0].id: a
// string expected"; at the top level it is empty.
std::string String(const json& object, const char* name, const std::string& where,
                   std::string fallback) {
  const json* v = Field(object, name);
  if (v == nullptr) return fallback;
  if (!v->is_string()) throw ConfigError(where + name + ": a string expected");
  return v->get<std::string>();
}

// The range is inclusive and applies only to a given value, never to the fallback: a register's
// fallback port of -1 passes here and is refused later by the caller. For example, "port": 70000
// gives "port: 0..65535 expected".
long long Integer(const json& object, const char* name, const std::string& where,
                  long long fallback, long long min, long long max) {
  const json* v = Field(object, name);
  if (v == nullptr) return fallback;
  if (!v->is_number_integer()) throw ConfigError(where + name + ": an integer expected");
  const long long n = v->get<long long>();
  if (n < min || n > max) {
    throw ConfigError(where + name + ": " + std::to_string(min) + ".." + std::to_string(max) +
                      " expected");
  }
  return n;
}

bool Boolean(const json& object, const char* name, const std::string& where, bool fallback) {
  const json* v = Field(object, name);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) throw ConfigError(where + name + ": true or false expected");
  return v->get<bool>();
}

// An entry that `normalize` turns into an empty string is refused with the caller's `expected`
// text, located as "allowedHosts[2]: ". An absent field gives an empty list.
std::vector<std::string> StringList(const json& object, const char* name,
                                    std::string (*normalize)(std::string_view),
                                    const char* expected) {
  std::vector<std::string> out;
  const json* v = Field(object, name);
  if (v == nullptr) return out;
  if (!v->is_array()) throw ConfigError(std::string(name) + ": a list expected");
  for (std::size_t i = 0; i < v->size(); ++i) {
    const json& item = (*v)[i];
    const std::string where = std::string(name) + "[" + std::to_string(i) + "]: ";
    if (!item.is_string()) throw ConfigError(where + "a string expected");
    std::string normal = normalize(item.get<std::string>());
    if (normal.empty()) throw ConfigError(where + expected);
    out.push_back(std::move(normal));
  }
  return out;
}

// Converting through unsigned char keeps std::tolower defined for bytes above 127; the case
// folding is byte by byte.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Edit distance of two short names.
std::size_t Distance(std::string_view a, std::string_view b) {
  // Levenshtein distance kept in one row: `diagonal` carries the previous row's value at j-1
  // before it is overwritten. For example, "prot" against "port" gives 2.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Refuses a member of `object` that is not one of `known`, suggesting the known name it most
// likely means: one it begins with ("baudRate", "portNumber") or one a few letters away.
void RejectUnknown(const json& object, std::initializer_list<std::string_view> known,
                   const std::string& where) {
  for (const auto& [name, value] : object.items()) {
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    const std::string lower = Lower(name);
    std::string_view nearest;
    // A name is suggested only at distance 0..2, and a candidate replaces an earlier one only when
    // strictly nearer, so ties go to the first of `known`.
    std::size_t best = 3;  // further than this is no likely slip
    for (std::string_view candidate : known) {
      const std::string candidateLower = Lower(candidate);
      std::size_t d = Distance(lower, candidateLower);
      // A name that begins with a known name of four or more letters counts as one edit away, so
      // "portNumber" suggests "port" although their plain distance is 6. Only the first unknown
      // member is reported.
      if (candidate.size() >= 4 && lower.starts_with(candidateLower)) d = 1;
      if (d < best) {
        nearest = candidate;
        best = d;
      }
    }
    std::string message = where + name + ": unknown field";
    if (!nearest.empty()) message += " (did you mean \"" + std::string(nearest) + "\"?)";
    throw ConfigError(message);
  }
}

bool IsIdentifier(const std::string& id) {
  // ASCII letters, digits, '-', '_' and '.', between 1 and 64 characters; anything else, such as a
  // space, is refused.
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

ServiceConfig ParseConfig(std::string_view jsonText) {
  json root;
  try {
    root = json::parse(jsonText);
  } catch (const json::parse_error& e) {
    throw ConfigError(std::string("configuration: not JSON: ") + e.what());
  }
  if (!root.is_object()) throw ConfigError("configuration: a JSON object expected");
  RejectUnknown(root,
                {"listen", "port", "token", "journal", "queueLimit", "waitMs", "bodyLimit",
                 "statusRefreshMs", "allowedHosts", "allowedOrigins", "connectionLimit",
                 "connectionsPerAddress", "headerTimeoutMs", "bodyTimeoutMs", "registers"},
                "");
  ServiceConfig c;
  c.listen = String(root, "listen", "", c.listen);
  c.port = static_cast<int>(Integer(root, "port", "", c.port, 0, 65535));
  c.token = String(root, "token", "", "");
  // Recorded before the read, because ApplyDefaultJournal must know whether the file named the
  // journal even when it names the default file.
  c.journalGiven = Field(root, "journal") != nullptr;
  c.journal = String(root, "journal", "", c.journal);
  // "journal": "" would otherwise pass as a string.
  if (c.journal.empty()) throw ConfigError("journal: a file name expected");
  // Only the token so far; a register that gives either password sets it too.
  c.holdsSecrets = !c.token.empty();
  c.queueLimit = static_cast<std::size_t>(Integer(root, "queueLimit", "", 16, 0, 100000));
  c.waitMs = static_cast<int>(Integer(root, "waitMs", "", c.waitMs, 1, 3'600'000));
  c.bodyLimit =
      static_cast<std::size_t>(Integer(root, "bodyLimit", "", 256 * 1024, 1024, 64 << 20));
  c.statusRefreshMs =
      static_cast<int>(Integer(root, "statusRefreshMs", "", c.statusRefreshMs, 10, 3'600'000));
  c.allowedHosts =
      StringList(root, "allowedHosts", NormalizeHostName, "a host name or address expected");
  c.allowedOrigins =
      StringList(root, "allowedOrigins", NormalizeOrigin,
                 "an origin \"http://host[:port]\" or \"https://host[:port]\" expected");
  c.connectionLimit =
      static_cast<unsigned>(Integer(root, "connectionLimit", "", c.connectionLimit, 16, 10000));
  c.connectionsPerAddress = static_cast<unsigned>(
      Integer(root, "connectionsPerAddress", "", c.connectionsPerAddress, 0, 10000));
  c.headerTimeoutMs =
      static_cast<int>(Integer(root, "headerTimeoutMs", "", c.headerTimeoutMs, 100, 600'000));
  c.bodyTimeoutMs =
      static_cast<int>(Integer(root, "bodyTimeoutMs", "", c.bodyTimeoutMs, 100, 600'000));
  c.keyRetentionDays =
      static_cast<int>(Integer(root, "keyRetentionDays", "", c.keyRetentionDays, 1, 3650));
  // Checked after every field is read, so a wrongly typed field is reported before an empty
  // address.
  if (c.listen.empty()) throw ConfigError("listen: an address expected");
  if (const std::string unsafe = UnsafeConfig(c); !unsafe.empty()) throw ConfigError(unsafe);
  const json* regs = Field(root, "registers");
  // A missing "registers", one that is not a list, and an empty list all give the same message.
  if (regs == nullptr || !regs->is_array() || regs->empty()) {
    throw ConfigError("registers: a non-empty list expected");
  }
  for (std::size_t i = 0; i < regs->size(); ++i) {
    const json& r = (*regs)[i];
    const std::string where = "registers[" + std::to_string(i) + "].";
    if (!r.is_object()) throw ConfigError(where + ": an object expected");
    RejectUnknown(r, {"id", "port", "path", "virtual", "baud", "password", "operatorPassword"},
                  where);
    RegisterConfig reg;
    reg.id = String(r, "id", where, "");
    if (!IsIdentifier(reg.id)) {
      throw ConfigError(where + "id: 1..64 letters, digits, '-', '_' or '.' expected");
    }
    // Each id is compared with every register already accepted, so the second of two equal ids is
    // the one named.
    for (const auto& other : c.registers) {
      if (other.id == reg.id) throw ConfigError(where + "id: \"" + reg.id + "\" twice");
    }
    reg.isVirtual = Boolean(r, "virtual", where, false);
    for (const auto& other : c.registers) {
      if (reg.isVirtual && other.isVirtual) {
        throw ConfigError(where + "virtual: the process has one virtual register");
      }
    }
    // Absent, a virtual register gets 0 and a COM register gets -1, which the next line refuses; a
    // given port must lie in 1..256 either way.
    reg.port = static_cast<int>(Integer(r, "port", where, reg.isVirtual ? 0 : -1, 1, 256));
    if (!reg.isVirtual && reg.port < 1) throw ConfigError(where + "port: a COM number expected");
    reg.path = String(r, "path", where, "");
    reg.baud = static_cast<int>(Integer(r, "baud", where, reg.baud, 1200, 115200));
    reg.password = String(r, "password", where, reg.password);
    reg.operatorPassword = String(r, "operatorPassword", where, "");
    // The field's presence counts, even when its value is empty or equals the default "0000".
    if (Field(r, "password") != nullptr || Field(r, "operatorPassword") != nullptr)
      c.holdsSecrets = true;
    c.registers.push_back(std::move(reg));
  }
  return c;
}

std::string UnsafeConfig(const ServiceConfig& config) {
  // The length is counted in bytes of the UTF-8 text.
  if (!config.token.empty() && config.token.size() < 16) {
    return "token: 16 characters or more expected";
  }
  if (!IsLoopbackAddress(config.listen) && config.token.empty()) {
    return "listen: an address beyond this computer needs \"token\" (16 characters or more) "
           "for every request";
  }
  return {};
}

void ApplyDefaultJournal(ServiceConfig& config, std::string_view stateDirectory) {
  if (config.journalGiven) return;
  // Without a ':' the whole string is taken: "/var/lib/feliks:/srv/x" gives "/var/lib/feliks", and
  // an empty variable keeps the default name.
  const std::string_view first = stateDirectory.substr(0, stateDirectory.find(':'));
  if (first.empty()) return;
  config.journal = (std::filesystem::path(first) / "feliks-journal.db").string();
}

std::string JournalFolderProblem(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name such as "journal.db" has no parent path.
  if (folder.empty()) return {};  // the working folder
  std::error_code ec;
  // The error_code form never throws; a status that cannot be read for a reason other than a
  // missing folder, with `ec` set, yields no problem here.
  const auto status = std::filesystem::status(folder, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    return "journal: the folder " + folder.string() + " does not exist (make it, or name " +
           "another file in \"journal\")";
  }
  if (!ec && status.type() != std::filesystem::file_type::directory) {
    return "journal: " + folder.string() + " is not a folder";
  }
  return {};
}

PortSettings PortSettingsFor(const RegisterConfig& reg) {
  // The driver reaches its virtual register only by its own switch; the port number is then
  // not used, but stays a valid one.
  if (reg.isVirtual) return {1, true};
  // A non-virtual register's port is always 1..256 once ParseConfig has accepted it.
  return {reg.port, false};
}

}  // namespace feliks::service
