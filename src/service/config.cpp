#include "service/config.h"

#include <nlohmann/json.hpp>

#include "service/json_field.h"
#include "service/request_gate.h"

namespace feliks::service {
namespace {

using nlohmann::json;

std::string String(const json& object, const char* name, const std::string& where,
                   std::string fallback) {
  const json* v = Field(object, name);
  if (v == nullptr) return fallback;
  if (!v->is_string()) throw ConfigError(where + name + ": a string expected");
  return v->get<std::string>();
}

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

bool IsIdentifier(const std::string& id) {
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
  ServiceConfig c;
  c.listen = String(root, "listen", "", c.listen);
  c.port = static_cast<int>(Integer(root, "port", "", c.port, 0, 65535));
  c.token = String(root, "token", "", "");
  c.journal = String(root, "journal", "", c.journal);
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
  if (c.listen.empty()) throw ConfigError("listen: an address expected");
  if (const std::string unsafe = UnsafeConfig(c); !unsafe.empty()) throw ConfigError(unsafe);
  const json* regs = Field(root, "registers");
  if (regs == nullptr || !regs->is_array() || regs->empty()) {
    throw ConfigError("registers: a non-empty list expected");
  }
  for (std::size_t i = 0; i < regs->size(); ++i) {
    const json& r = (*regs)[i];
    const std::string where = "registers[" + std::to_string(i) + "].";
    if (!r.is_object()) throw ConfigError(where + ": an object expected");
    RegisterConfig reg;
    reg.id = String(r, "id", where, "");
    if (!IsIdentifier(reg.id)) {
      throw ConfigError(where + "id: 1..64 letters, digits, '-', '_' or '.' expected");
    }
    for (const auto& other : c.registers) {
      if (other.id == reg.id) throw ConfigError(where + "id: \"" + reg.id + "\" twice");
    }
    reg.isVirtual = Boolean(r, "virtual", where, false);
    for (const auto& other : c.registers) {
      if (reg.isVirtual && other.isVirtual) {
        throw ConfigError(where + "virtual: the process has one virtual register");
      }
    }
    reg.port = static_cast<int>(Integer(r, "port", where, reg.isVirtual ? 0 : -1, 1, 256));
    if (!reg.isVirtual && reg.port < 1) throw ConfigError(where + "port: a COM number expected");
    reg.path = String(r, "path", where, "");
    reg.baud = static_cast<int>(Integer(r, "baud", where, reg.baud, 1200, 115200));
    reg.password = String(r, "password", where, reg.password);
    reg.operatorPassword = String(r, "operatorPassword", where, "");
    if (Field(r, "password") != nullptr || Field(r, "operatorPassword") != nullptr)
      c.holdsSecrets = true;
    c.registers.push_back(std::move(reg));
  }
  return c;
}

std::string UnsafeConfig(const ServiceConfig& config) {
  if (!config.token.empty() && config.token.size() < 16) {
    return "token: 16 characters or more expected";
  }
  if (!IsLoopbackAddress(config.listen) && config.token.empty()) {
    return "listen: an address beyond this computer needs \"token\" (16 characters or more) "
           "for every request";
  }
  return {};
}

PortSettings PortSettingsFor(const RegisterConfig& reg) {
  // The driver reaches its virtual register only by its own switch; the port number is then
  // not used, but stays a valid one.
  if (reg.isVirtual) return {1, true};
  return {reg.port, false};
}

}  // namespace feliks::service
