#include "service/service.h"

#include <httplib.h>

#include <limits>
#include <optional>

#include "core/result_codes.h"

namespace feliks::service {
namespace {

using nlohmann::json;

// httplib hands the client error and success alike to one writer.
void Send(httplib::Response& res, const Reply& reply) {
  res.status = reply.httpStatus;
  if (reply.replayed) res.set_header("Idempotent-Replayed", "true");
  res.set_content(reply.body.dump(), "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, int code, const std::string& detail) {
  Send(res, ErrorReply(status, code, detail));
}

// Compares a presented token with the configured one in time independent of where they differ.
bool SameToken(const std::string& presented, const std::string& expected) {
  if (expected.empty()) return false;
  unsigned char difference = presented.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < presented.size(); ++i) {
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i % expected.size()]);
  }
  return difference == 0;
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
  if (!IsLoopbackAddress(config_.listen) && config_.token.empty()) {
    error = "an address beyond this computer needs a token";
    return false;
  }
  if (!journal_.Open(config_.journal, config_.initJournal, error)) return false;
  server_ = std::make_unique<httplib::Server>();
  server_->set_payload_max_length(config_.bodyLimit);
  server_->set_read_timeout(10, 0);
  server_->set_write_timeout(10, 0);
  // Requests for a busy register wait in its queue, not in the pool: enough threads for every
  // register's queue to be answered with a 503 in time. httplib owns and frees the pool.
  const std::size_t threads = 8 + config_.registers.size() * 4;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  Routes();
  for (const RegisterConfig& reg : config_.registers) {
    workers_[reg.id] = std::make_unique<RegisterWorker>(reg, config_, journal_);
  }
  for (auto& [id, worker] : workers_) worker->Start();
  if (config_.port == 0) {
    port_ = server_->bind_to_any_port(config_.listen);
  } else {
    port_ = server_->bind_to_port(config_.listen, config_.port) ? config_.port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on " + config_.listen + ":" + std::to_string(config_.port);
    return false;
  }
  return true;
}

bool FiscalService::Serve() {
  return server_ && server_->listen_after_bind();
}

void FiscalService::Stop() {
  if (server_) server_->stop();
}

void FiscalService::Routes() {
  httplib::Server& s = *server_;

  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (config_.token.empty() || req.path == "/")
      return httplib::Server::HandlerResponse::Unhandled;
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    const bool ok = header.size() > prefix.size() &&
                    header.compare(0, prefix.size(), prefix) == 0 &&
                    SameToken(header.substr(prefix.size()), config_.token);
    if (ok) return httplib::Server::HandlerResponse::Unhandled;
    res.set_header("WWW-Authenticate", "Bearer");
    SendError(res, 401, rc::kBadParameters, "a valid bearer token is required");
    return httplib::Server::HandlerResponse::Handled;
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    switch (res.status) {
      case 404:
        SendError(res, 404, rc::kBadParameters, "no such resource");
        break;
      case 413:
        SendError(res, 413, rc::kBadParameters, "the request body is over the size limit");
        break;
      default:
        SendError(res, res.status, rc::kBadParameters, "the request was not understood");
    }
  });
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        SendError(res, 500, rc::kUnknownError, what);
      });

  s.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kTechnicianPage, "text/html; charset=utf-8");
  });

  s.Get("/api/registers", [this](const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    for (auto& [id, worker] : workers_) list.push_back(worker->Status());
    Send(res, Reply{200, json{{"registers", list}}});
  });

  s.Get(R"(/api/registers/([^/]+)/status)", [this](const httplib::Request& req,
                                                   httplib::Response& res) {
    RegisterWorker* w = Find(req.matches[1]);
    if (w == nullptr)
      return SendError(res, 404, rc::kDeviceNotFound, "no register " + std::string(req.matches[1]));
    Send(res, Reply{200, w->Status()});
  });

  for (const DocumentRoute& route : kDocumentRoutes) {
    const std::string pattern = std::string(R"(/api/registers/([^/]+)/)") + route.path;
    const std::string kind = route.kind;
    s.Post(pattern, [this, kind](const httplib::Request& req, httplib::Response& res) {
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
      std::string key = req.get_header_value("Idempotency-Key");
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

  const auto table = [this](const httplib::Request& req, httplib::Response& res) {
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
  s.Get(R"(/api/registers/([^/]+)/tables/([^/]+))", table);
  s.Put(R"(/api/registers/([^/]+)/tables/([^/]+))", table);

  s.Get(R"(/api/requests/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    auto entry = journal_.Find(req.matches[1]);
    if (!entry) return SendError(res, 404, rc::kBadParameters, "no request with this key");
    Send(res, Reply{200, EntryJson(*entry)});
  });

  s.Post(R"(/api/requests/([^/]+)/resolve)", [this](const httplib::Request& req,
                                                    httplib::Response& res) {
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

  s.Get("/api/journal", [this](const httplib::Request& req, httplib::Response& res) {
    std::string day =
        req.has_param("date") ? req.get_param_value("date") : LocalTimestamp().substr(0, 10);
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
    if (req.has_param("limit")) {
      const auto n = number(req.get_param_value("limit"), 1000);
      if (!n) return SendError(res, 400, rc::kBadParameters, "limit: 1..1000 expected");
      limit = static_cast<std::size_t>(*n);
    }
    if (req.has_param("cursor")) {
      const auto n = number(req.get_param_value("cursor"), std::numeric_limits<long long>::max());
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
