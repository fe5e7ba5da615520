#include "service/service.h"

#include <algorithm>

#include <limits>
#include <optional>

#include "core/result_codes.h"
#include "service/http_server.h"
#include "service/journal_facts.h"
#include "service/request_gate.h"

namespace feliks::service {
namespace {

using nlohmann::json;

void Send(http::Response& res, const Reply& reply) {
  res.status = reply.httpStatus;
  if (reply.replayed) res.SetHeader("Idempotent-Replayed", "true");
  res.SetContent(reply.body.dump(), "application/json; charset=utf-8");
}

void SendError(http::Response& res, int status, int code, const std::string& detail) {
  Send(res, ErrorReply(status, code, detail));
}

json EntryJson(const JournalEntry& e) {
  json j = {{"key", e.key},
            {"register", e.registerId},
            {"kind", e.kind},
            {"state", Journal::StateName(e.state)},
            {"created", e.created},
            {"finished", e.finished},
            {"httpStatus", e.httpStatus},
            {"serial", e.serial},
            {"fiscal", e.fiscal}};
  if (!e.note.empty()) j["note"] = e.note;
  j.update(DocumentSummary(e));
  j["outcome"] = e.outcome.empty() ? json() : json::parse(e.outcome, nullptr, false);
  return j;
}

bool IsDay(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// The document routes: path below /api/registers/{id}/ and the kind it prints.
struct DocumentRoute {
  const char* path;
  const char* kind;
};
constexpr DocumentRoute kDocumentRoutes[] = {
    {"receipts", "receipt"},   {"text", "text"},          {"shift/open", "open-shift"},
    {"reports/x", "x-report"}, {"reports/z", "z-report"}, {"reports/period", "report"},
    {"cash", "cash"},
};

}  // namespace

std::vector<std::string> ApiRoutes() {
  std::vector<std::string> routes{"GET /",
                                  "GET /api/registers",
                                  "GET /api/registers/{id}/status",
                                  "GET /api/registers/{id}/tables/{table}",
                                  "PUT /api/registers/{id}/tables/{table}",
                                  "GET /api/requests/{key}",
                                  "POST /api/requests/{key}/resolve",
                                  "GET /api/journal"};
  for (const DocumentRoute& route : kDocumentRoutes) {
    routes.push_back(std::string("POST /api/registers/{id}/") + route.path);
  }
  return routes;
}

FiscalService::FiscalService(ServiceConfig config) : config_(std::move(config)) {}

FiscalService::~FiscalService() {
  Stop();
  for (auto& [id, worker] : workers_) worker->Stop();
}

RegisterWorker* FiscalService::Find(const std::string& id) {
  auto it = workers_.find(id);
  return it == workers_.end() ? nullptr : it->second.get();
}

bool FiscalService::Start(std::string& error) {
  error = UnsafeConfig(config_);
  if (!error.empty()) return false;
  http::ServerLimits limits;
  limits.bodyLimit = config_.bodyLimit;
  limits.connectionLimit = config_.connectionLimit;
  limits.connectionsPerAddress = config_.connectionsPerAddress;
  limits.headerTimeoutMs = config_.headerTimeoutMs;
  limits.bodyTimeoutMs = config_.bodyTimeoutMs;
  server_ = std::make_unique<http::Server>(limits);
  // The port first: a second service on it ends here, before it touches journal or registers.
  if (!server_->Bind(config_.listen, config_.port, error)) return false;
  port_ = server_->Port();
  if (!journal_.Open(config_.journal, config_.initJournal, error)) return false;
  ownNames_ = OwnHostNames(config_);
  Routes();
  for (const RegisterConfig& reg : config_.registers) {
    workers_[reg.id] = std::make_unique<RegisterWorker>(reg, config_, journal_);
  }
  for (auto& [id, worker] : workers_) worker->Start();
  return true;
}

bool FiscalService::Serve() {
  std::string error;
  return server_ && server_->Serve(error);
}

void FiscalService::Stop() {
  if (server_) server_->Stop();
}

bool FiscalService::AllowedOrigin(const std::string& origin) const {
  return std::find(config_.allowedOrigins.begin(), config_.allowedOrigins.end(), origin) !=
         config_.allowedOrigins.end();
}

// Refuses, before its body is read, a request this service must not act on. A browser sends
// Origin with every cross-origin request and with same-origin ones that change something.
bool FiscalService::Gate(const http::Request& req, http::Response& res) const {
  const std::string host = HostHeaderName(req.Header("Host"));
  if (std::find(ownNames_.begin(), ownNames_.end(), host) == ownNames_.end()) {
    SendError(res, 421, rc::kBadParameters,
              "Host: not a name of this service (add it to \"allowedHosts\")");
    return true;
  }
  const bool changing = req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS";
  if (req.HasHeader("Origin")) {
    const std::string origin = NormalizeOrigin(req.Header("Origin"));
    const bool own = !origin.empty() && IsOwnOrigin(origin, ownNames_, port_);
    const bool listed = !origin.empty() && AllowedOrigin(origin);
    if (req.method == "OPTIONS") {
      if (!listed) {
        SendError(res, 403, rc::kBadParameters,
                  "Origin: not allowed to call this service (\"allowedOrigins\")");
        return true;
      }
      res.status = 204;
      res.SetHeader("Access-Control-Allow-Methods", "GET, POST, PUT");
      res.SetHeader("Access-Control-Allow-Headers", "Content-Type, Idempotency-Key, Authorization");
      res.SetHeader("Access-Control-Max-Age", "600");
      return true;
    }
    if (changing && !own && !listed) {
      SendError(res, 403, rc::kBadParameters,
                "Origin: not allowed to call this service (\"allowedOrigins\")");
      return true;
    }
  } else if (req.method == "OPTIONS") {
    res.status = 204;
    res.SetHeader("Allow", "GET, POST, PUT, OPTIONS");
    return true;
  }
  if (!config_.token.empty() && req.path != "/" &&
      !BearerTokenMatches(req.Header("Authorization"), config_.token)) {
    res.SetHeader("WWW-Authenticate", "Bearer");
    SendError(res, 401, rc::kBadParameters, "a valid bearer token is required");
    return true;
  }
  if (changing && !IsJsonContentType(req.Header("Content-Type"))) {
    SendError(res, 415, rc::kBadParameters, "Content-Type: application/json expected");
    return true;
  }
  return false;
}

void FiscalService::Routes() {
  http::Server& s = *server_;
  using Run = http::Server::Run;

  s.SetGate([this](const http::Request& req, http::Response& res) { return Gate(req, res); });
  s.SetFinisher([this](const http::Request& req, http::Response& res) {
    if (!req.HasHeader("Origin")) return;
    res.SetHeader("Vary", "Origin");
    const std::string origin = NormalizeOrigin(req.Header("Origin"));
    if (!origin.empty() && AllowedOrigin(origin)) {
      res.SetHeader("Access-Control-Allow-Origin", origin);
      res.SetHeader("Access-Control-Expose-Headers", "Idempotent-Replayed");
    }
  });
  s.SetErrorWriter([](int status, const std::string& detail, http::Response& res) {
    SendError(res, status, status == 500 ? rc::kUnknownError : rc::kBadParameters, detail);
  });

  s.Route(
      "GET", "/",
      [](const http::Request&, http::Response& res) {
        res.SetContent(kTechnicianPage, "text/html; charset=utf-8");
      },
      Run::kInline);

  s.Route(
      "GET", "/api/registers",
      [this](const http::Request&, http::Response& res) {
        json list = json::array();
        for (auto& [id, worker] : workers_) list.push_back(worker->Status());
        Send(res, Reply{200, json{{"registers", list}}});
      },
      Run::kInline);

  s.Route(
      "GET", R"(/api/registers/([^/]+)/status)",
      [this](const http::Request& req, http::Response& res) {
        RegisterWorker* w = Find(req.matches[1]);
        if (w == nullptr) {
          return SendError(res, 404, rc::kDeviceNotFound,
                           "no register " + std::string(req.matches[1]));
        }
        Send(res, Reply{200, w->Status()});
      },
      Run::kInline);

  for (const DocumentRoute& route : kDocumentRoutes) {
    const std::string pattern = std::string(R"(/api/registers/([^/]+)/)") + route.path;
    const std::string kind = route.kind;
    s.Route("POST", pattern, [this, kind](const http::Request& req, http::Response& res) {
      RegisterWorker* w = Find(req.matches[1]);
      if (w == nullptr) {
        return SendError(res, 404, rc::kDeviceNotFound,
                         "no register " + std::string(req.matches[1]));
      }
      json body = json::object();
      if (!req.body.empty()) {
        body = json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return SendError(res, 400, rc::kBadParameters, "body: not JSON");
        if (!body.is_object())
          return SendError(res, 400, rc::kBadParameters, "body: a JSON object expected");
      }
      std::string key = req.Header("Idempotency-Key");
      if (auto it = body.find("key"); it != body.end()) {
        if (!it->is_string())
          return SendError(res, 400, rc::kBadParameters, "key: a text expected");
        if (!key.empty() && key != it->get<std::string>()) {
          return SendError(res, 400, rc::kBadParameters,
                           "key: the Idempotency-Key header and the \"key\" field differ");
        }
        key = it->get<std::string>();
      }
      if (key.empty()) {
        return SendError(
            res, 400, rc::kBadParameters,
            "an idempotency key is required (header Idempotency-Key or field \"key\")");
      }
      if (!IsValidKey(key)) {
        return SendError(res, 400, rc::kBadParameters,
                         "key: 1..128 visible ASCII characters expected");
      }
      DocumentCall call;
      try {
        call = MapDocument(kind, body);
      } catch (const RequestError& e) {
        return SendError(res, 400, rc::kBadParameters, e.what());
      }
      Send(res, w->Document(key, CanonicalBody(w->Id(), kind, body), std::move(call)));
    });
  }

  const auto table = [this](const http::Request& req, http::Response& res) {
    RegisterWorker* w = Find(req.matches[1]);
    if (w == nullptr)
      return SendError(res, 404, rc::kDeviceNotFound, "no register " + std::string(req.matches[1]));
    const std::string name = req.matches[2];
    if (name != "header-footer" && name != "operators" && name != "departments" &&
        name != "options") {
      return SendError(res, 404, rc::kBadParameters,
                       "no table " + name + " (header-footer, operators, departments, options)");
    }
    if (req.method == "PUT") {
      if (json::parse(req.body, nullptr, false).is_discarded()) {
        return SendError(res, 400, rc::kBadParameters, "body: not JSON");
      }
      return Send(res, w->Table(name, req.body));
    }
    Send(res, w->Table(name, {}));
  };
  s.Route("GET", R"(/api/registers/([^/]+)/tables/([^/]+))", table);
  s.Route("PUT", R"(/api/registers/([^/]+)/tables/([^/]+))", table);

  s.Route("GET", R"(/api/requests/([^/]+))", [this](const http::Request& req, http::Response& res) {
    auto entry = journal_.Find(req.matches[1]);
    if (!entry) return SendError(res, 404, rc::kBadParameters, "no request with this key");
    Send(res, Reply{200, EntryJson(*entry)});
  });

  s.Route("POST", R"(/api/requests/([^/]+)/resolve)", [this](const http::Request& req, http::Response& res) {
    const std::string key = req.matches[1];
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object())
      return SendError(res, 400, rc::kBadParameters, "body: a JSON object expected");
    for (const auto& [name, value] : body.items()) {
      if (name != "printed" && name != "note")
        return SendError(res, 400, rc::kBadParameters, name + ": unknown field");
    }
    const auto printed = body.find("printed");
    if (printed == body.end() || !printed->is_boolean()) {
      return SendError(res, 400, rc::kBadParameters,
                       "printed: true or false expected (what the register's paper and fiscal "
                       "memory show)");
    }
    std::string note;
    if (const auto it = body.find("note"); it != body.end() && !it->is_null()) {
      if (!it->is_string()) return SendError(res, 400, rc::kBadParameters, "note: a text expected");
      note = it->get<std::string>();
    }
    const auto entry = journal_.Find(key);
    RegisterWorker* w = entry ? Find(entry->registerId) : nullptr;
    if (w == nullptr) return SendError(res, 404, rc::kBadParameters, "no request with this key");
    Send(res, w->Resolve(key, printed->get<bool>(), note));
  });

  s.Route("GET", "/api/journal", [this](const http::Request& req, http::Response& res) {
    std::string day = req.HasParam("date") ? req.Param("date") : LocalTimestamp().substr(0, 10);
    if (!IsDay(day)) return SendError(res, 400, rc::kBadParameters, "date: YYYY-MM-DD expected");
    // A page of the day, newest first; "next" continues below it.
    std::size_t limit = 100;
    std::optional<std::int64_t> before;
    const auto number = [](const std::string& text, long long max) -> std::optional<long long> {
      if (text.empty() || text.size() > 18) return std::nullopt;
      for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
      }
      const long long n = std::stoll(text);
      return n >= 1 && n <= max ? std::optional<long long>(n) : std::nullopt;
    };
    if (req.HasParam("limit")) {
      const auto n = number(req.Param("limit"), 1000);
      if (!n) return SendError(res, 400, rc::kBadParameters, "limit: 1..1000 expected");
      limit = static_cast<std::size_t>(*n);
    }
    if (req.HasParam("cursor")) {
      const auto n = number(req.Param("cursor"), std::numeric_limits<long long>::max());
      if (!n) {
        return SendError(res, 400, rc::kBadParameters,
                         "cursor: the \"next\" of the page before expected");
      }
      before = *n;
    }
    const Journal::Page page = journal_.Day(day, limit, before);
    json list = json::array();
    for (const JournalEntry& e : page.entries) list.push_back(EntryJson(e));
    json body = {{"date", day}, {"total", page.total}, {"entries", list}};
    body["next"] = page.next ? json(std::to_string(*page.next)) : json();
    Send(res, Reply{200, body});
  });
}

}  // namespace feliks::service
