/*
 * Serves the print service's HTTP API. FiscalService binds the server, opens the journal, creates
 * one RegisterWorker per configured register and registers every entry of kRoutes. Each request
 * first passes Gate, which checks Host, Origin, the bearer token and Content-Type before the body
 * is read; a finisher then adds CORS headers for listed origins. Document routes check the
 * idempotency key, map the body with MapDocument and hand key, canonical body and call to the
 * register's worker, while journal routes read entries back. Every answer goes out through Send,
 * and Start must succeed before Serve has a server to run.
 */
#include "service/service.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "core/result_codes.h"
#include "host/service_commands.h"
#include "service/http_server.h"
#include "service/journal_facts.h"
#include "service/request_gate.h"

namespace feliks::service {
namespace {

using nlohmann::json;

// Reason phrases for the statuses the service answers with; any other status gets "Error".
const char* StatusTitle(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 413:
      return "Content Too Large";
    case 415:
      return "Unsupported Media Type";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Content";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

// An error answer is also a problem details object: generic clients read "type", "title",
// "status" and "detail"; "error" keeps the driver's code and text.
void Send(http::Response& res, const Reply& reply) {
  res.status = reply.httpStatus;
  if (reply.replayed) res.SetHeader("Idempotent-Replayed", "true");
  // Only an error reply is rewritten: status 400 or above, an object body, and an "error" field
  // that is an object. Anything else goes out unchanged as plain JSON. The problem's "detail" is
  // taken from the error's own "detail", or is empty when it has none.
  const auto error = reply.body.find("error");
  if (reply.httpStatus < 400 || !reply.body.is_object() || error == reply.body.end() ||
      !error->is_object()) {
    return res.SetContent(reply.body.dump(), "application/json; charset=utf-8");
  }
  json body = reply.body;
  body["type"] = "about:blank";
  body["title"] = StatusTitle(reply.httpStatus);
  body["status"] = reply.httpStatus;
  body["detail"] = error->value("detail", std::string());
  res.SetContent(body.dump(), "application/problem+json; charset=utf-8");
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
  // update overwrites keys of the same name, so DocumentSummary's fields replace any set above.
  j.update(DocumentSummary(e));
  // The outcome is stored as JSON text and parsed without exceptions, so a malformed stored
  // outcome does not throw out of the route. An empty outcome becomes null.
  j["outcome"] = e.outcome.empty() ? json() : json::parse(e.outcome, nullptr, false);
  return j;
}

// One line per document: key, register, kind, outcome and how long the request took.
void LogDocumentLine(Log& log, const std::string& key, const std::string& registerId,
                     const std::string& kind, const Reply& reply,
                     std::chrono::steady_clock::duration took) {
  const bool ok = reply.httpStatus >= 200 && reply.httpStatus < 300;
  // The level is checked before the line is built, so a disabled level costs no string work. A
  // replay is named as such whatever its status, and any status outside 2xx logs at warning level.
  if (!log.Enabled(ok ? LogLevel::kInfo : LogLevel::kWarning)) return;
  std::string outcome;
  if (reply.replayed) {
    outcome = "answered again from the journal";
  } else if (ok) {
    outcome = "done";
  } else {
    outcome = "failed";
  }
  outcome += " (" + std::to_string(reply.httpStatus);
  if (const auto e = reply.body.find("error"); e != reply.body.end() && e->is_object()) {
    // The driver's code is written as JSON, and is 0 when the error object has none.
    outcome += ", code " + e->value("code", json(0)).dump();
    if (const std::string text = e->value("text", std::string()); !text.empty()) {
      outcome += ": " + text;
    }
  }
  outcome += ")";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  log.Write(ok ? LogLevel::kInfo : LogLevel::kWarning,
            "document " + key + " on register " + registerId + ": " + kind + " " + outcome +
                " in " + std::to_string(ms) + " ms");
}

bool IsDay(const std::string& s) {
  // Only the shape "DDDD-DD-DD" is checked, so "9999-99-99" passes here.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// The route's path as a regular expression: each "{name}" one path segment.
std::string PathPattern(std::string_view path) {
  std::string pattern;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Example: "/api/registers/{id}/status" becomes "/api/registers/([^/]+)/status", and handlers
    // read the groups in order as matches[1], matches[2]. All other characters are copied as they
    // are.
    if (path[i] == '{') {
      pattern += "([^/]+)";
      // This jumps to the closing brace, and the loop's increment then steps past it.
      i = path.find('}', i);
    } else {
      pattern += path[i];
    }
  }
  return pattern;
}

}  // namespace

const char* const kApiVersion = "1.1.0";
const char* const kDriverVersion = FELIKS_DRIVER_VERSION;

// Every route the service serves: registration, the help and the API description's check all
// read this table.
struct FiscalService::RouteSpec {
  ApiRoute api;
  // The handler receives the spec's `kind`; all document routes share Document and differ only in
  // this value.
  void (FiscalService::*handler)(const http::Request&, http::Response&, const char* kind);
  const char* kind;   // a document route's document kind
  bool inlineAnswer;  // answered from memory, on the polling thread
};

// ApiRoutes and ApiHelp list routes in this order. "{id}" and "{key}" arrive as matches[1], and
// "{table}" as matches[2].
const FiscalService::RouteSpec FiscalService::kRoutes[] = {
    {{"GET", "/", "the technician's page"}, &FiscalService::Page, nullptr, true},
    {{"GET", "/api/health", "liveness: the journal writable, each register connected"},
     &FiscalService::HealthRoute,
     nullptr,
     false},
    {{"GET", "/api/version", "the driver's and the API's versions"},
     &FiscalService::VersionRoute,
     nullptr,
     true},
    {{"GET", "/api/registers", "every register and its last known state"},
     &FiscalService::RegisterList,
     nullptr,
     true},
    {{"GET", "/api/registers/{id}/status", "one register's last known state"},
     &FiscalService::RegisterStatus,
     nullptr,
     true},
    {{"POST", "/api/registers/{id}/receipts", "print a receipt"},
     &FiscalService::Document,
     "receipt",
     false},
    {{"POST", "/api/registers/{id}/text", "print text"}, &FiscalService::Document, "text", false},
    {{"POST", "/api/registers/{id}/shift/open", "open the shift"},
     &FiscalService::Document,
     "open-shift",
     false},
    {{"POST", "/api/registers/{id}/reports/x", "print the X report"},
     &FiscalService::Document,
     "x-report",
     false},
    {{"POST", "/api/registers/{id}/reports/z", "print the Z report (close the shift)"},
     &FiscalService::Document,
     "z-report",
     false},
    {{"POST", "/api/registers/{id}/reports/period", "print a periodic report"},
     &FiscalService::Document,
     "report",
     false},
    {{"POST", "/api/registers/{id}/cash", "put cash in or take it out"},
     &FiscalService::Document,
     "cash",
     false},
    {{"GET", "/api/registers/{id}/tables/{table}", "read a register table"},
     &FiscalService::Table,
     nullptr,
     false},
    {{"PUT", "/api/registers/{id}/tables/{table}", "write a register table"},
     &FiscalService::Table,
     nullptr,
     false},
    {{"GET", "/api/requests/{key}", "the journal's entry of a key"},
     &FiscalService::RequestEntry,
     nullptr,
     false},
    {{"POST", "/api/requests/{key}/resolve", "record a pending document printed or not"},
     &FiscalService::Resolve,
     nullptr,
     false},
    {{"GET", "/api/journal", "a day's journal, newest first"},
     &FiscalService::JournalPage,
     nullptr,
     false},
};

std::vector<ApiRoute> ApiRoutes() {
  std::vector<ApiRoute> routes;
  for (const auto& route : FiscalService::kRoutes) routes.push_back(route.api);
  return routes;
}

std::string ApiHelp() {
  std::string help;
  for (const ApiRoute& route : ApiRoutes()) {
    std::string line = "  " + std::string(route.method) + " " + route.path;
    // Pads method and path to 46 columns so the summaries line up, and a longer line keeps one
    // space. Example: 30 characters become 46, and 50 become 51.
    line.resize(std::max<std::size_t>(line.size() + 1, 46), ' ');
    help += line + route.summary + "\n";
  }
  return help;
}

// A null log writes to silent_, so log_ is always usable.
FiscalService::FiscalService(ServiceConfig config, Log* log)
    : config_(std::move(config)), log_(log != nullptr ? *log : silent_) {}

FiscalService::~FiscalService() {
  // The HTTP server is stopped before any worker is.
  Stop();
  for (auto& [id, worker] : workers_) worker->Stop();
}

json FiscalService::Health(bool& healthy) {
  std::string problem;
  // `healthy` starts as the journal's writability and each register's connection is ANDed in, so
  // with no registers only the journal decides. A register's error is copied only while it is
  // disconnected.
  const bool journalOk = journal_.Writable(problem);
  json journal = {{"writable", journalOk}};
  if (!journalOk) journal["detail"] = problem;
  healthy = journalOk;
  json registers = json::array();
  for (auto& [id, worker] : workers_) {
    const json status = worker->Status();
    const bool connected = status.value("connected", false);
    json r = {{"id", id}, {"connected", connected}};
    if (!connected && status.contains("error")) r["error"] = status["error"];
    healthy = healthy && connected;
    registers.push_back(std::move(r));
  }
  return {{"status", healthy ? "ok" : "unhealthy"}, {"journal", journal}, {"registers", registers}};
}

RegisterWorker* FiscalService::Find(const std::string& id) {
  auto it = workers_.find(id);
  return it == workers_.end() ? nullptr : it->second.get();
}

bool FiscalService::Start(std::string& error) {
  // The configuration and journal-folder checks report a problem as text, empty when there is
  // none; the first problem stops Start.
  error = UnsafeConfig(config_);
  if (error.empty()) error = JournalFolderProblem(config_.journal);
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
  // The port actually bound, which Gate passes to IsOwnOrigin to recognise the service's own page.
  port_ = server_->Port();
  journal_.SetRetentionDays(config_.keyRetentionDays);
  if (!journal_.Open(config_.journal, config_.initJournal, error)) return false;
  // This is computed before Routes installs Gate, which reads it on every request.
  ownNames_ = OwnHostNames(config_);
  Routes();
  for (const RegisterConfig& reg : config_.registers) {
    // Every worker is created before any is started. Assigning by id means a repeated register id
    // replaces the earlier worker in the map.
    workers_[reg.id] = std::make_unique<RegisterWorker>(reg, config_, journal_, log_);
  }
  for (auto& [id, worker] : workers_) worker->Start();
  return true;
}

bool FiscalService::Serve() {
  std::string error;
  // Returns false when Start never created the server; Serve's error text is not passed on.
  return server_ && server_->Serve(error);
}

void FiscalService::Stop() {
  if (server_) server_->Stop();
}

bool FiscalService::AllowedOrigin(const std::string& origin) const {
  // This is an exact string comparison, and callers pass the NormalizeOrigin form.
  return std::find(config_.allowedOrigins.begin(), config_.allowedOrigins.end(), origin) !=
         config_.allowedOrigins.end();
}

// Refuses, before its body is read, a request this service must not act on. A browser sends
// Origin with every cross-origin request and with same-origin ones that change something.
bool FiscalService::Gate(const http::Request& req, http::Response& res) const {
  // Returns true once it has answered, which ends the request, and false to let the request reach
  // its route. Host is checked first, so a foreign name gets 421 before any other header is read.
  const std::string host = HostHeaderName(req.Header("Host"));
  if (std::find(ownNames_.begin(), ownNames_.end(), host) == ownNames_.end()) {
    SendError(res, 421, rc::kBadParameters,
              "Host: not a name of this service (add it to \"allowedHosts\")");
    return true;
  }
  const bool changing = req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS";
  if (req.HasHeader("Origin")) {
    const std::string origin = NormalizeOrigin(req.Header("Origin"));
    // A malformed Origin normalizes to empty and so counts as neither own nor listed.
    const bool own = !origin.empty() && IsOwnOrigin(origin, ownNames_, port_);
    const bool listed = !origin.empty() && AllowedOrigin(origin);
    // A preflight is answered here, and only for listed origins; even the service's own page is
    // refused unless it is listed. The finisher adds Access-Control-Allow-Origin. This comes
    // before the token check because browsers send preflights without Authorization.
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
    // A reading request goes on from any origin, and without the finisher's Allow-Origin a browser
    // withholds the answer from an unlisted page. A changing request needs the own page or a
    // listed origin.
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
  // The check is off when no token is configured, and the technician's page at "/" is served
  // without one.
  if (!config_.token.empty() && req.path != "/" &&
      !BearerTokenMatches(req.Header("Authorization"), config_.token)) {
    res.SetHeader("WWW-Authenticate", "Bearer");
    SendError(res, 401, rc::kBadParameters, "a valid bearer token is required");
    log_.Refused("401", "refused a request without a valid bearer token (401): " + req.method +
                            " " + req.path);
    return true;
  }
  // Only the methods that carry a body here: any other is answered by its route (405).
  const bool withBody = req.method == "POST" || req.method == "PUT";
  if (withBody && !IsJsonContentType(req.Header("Content-Type"))) {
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
    // Answers to requests without Origin get no CORS headers. Vary is set for every Origin because
    // these headers differ by origin.
    if (!req.HasHeader("Origin")) return;
    res.SetHeader("Vary", "Origin");
    const std::string origin = NormalizeOrigin(req.Header("Origin"));
    if (!origin.empty() && AllowedOrigin(origin)) {
      res.SetHeader("Access-Control-Allow-Origin", origin);
      res.SetHeader("Access-Control-Expose-Headers", "Idempotent-Replayed");
    }
  });
  s.SetRefusalListener([this](const std::string& kind, const std::string& text) {
    // Closed idle connections are logged only at debug level; every other refusal goes through
    // Refused.
    if (kind == "idle") return log_.Write(LogLevel::kDebug, text);
    log_.Refused(kind, text);
  });
  s.SetErrorWriter([](int status, const std::string& detail, http::Response& res) {
    // Only a 500 carries the unknown-error code; every other status reports bad parameters.
    SendError(res, status, status == 500 ? rc::kUnknownError : rc::kBadParameters, detail);
  });

  for (const RouteSpec& route : kRoutes) {
    const char* kind = route.kind;
    const auto handler = route.handler;
    // `handler` and `kind` are copied from the table entry into the lambda. Inline routes run on
    // the polling thread and the rest on a handler thread.
    s.Route(
        route.api.method, PathPattern(route.api.path),
        [this, handler, kind](const http::Request& req, http::Response& res) {
          (this->*handler)(req, res, kind);
        },
        route.inlineAnswer ? Run::kInline : Run::kHandlerThread);
  }
}

RegisterWorker* FiscalService::FindOrAnswer(const std::string& id, http::Response& res) {
  RegisterWorker* w = Find(id);
  if (w == nullptr) SendError(res, 404, rc::kDeviceNotFound, "no register " + id);
  return w;
}

void FiscalService::Page(const http::Request&, http::Response& res, const char*) {
  res.SetContent(kTechnicianPage, "text/html; charset=utf-8");
}

void FiscalService::VersionRoute(const http::Request&, http::Response& res, const char*) {
  Send(res, Reply{200, json{{"driver", kDriverVersion}, {"api", kApiVersion}}});
}

// Polled by monitoring: a handler thread, since the journal's check waits for its lock.
void FiscalService::HealthRoute(const http::Request&, http::Response& res, const char*) {
  bool healthy = false;
  json body = Health(healthy);
  Send(res, Reply{healthy ? 200 : 503, std::move(body)});
}

void FiscalService::RegisterList(const http::Request&, http::Response& res, const char*) {
  json list = json::array();
  for (auto& [id, worker] : workers_) list.push_back(worker->Status());
  Send(res, Reply{200, json{{"registers", list}}});
}

void FiscalService::RegisterStatus(const http::Request& req, http::Response& res, const char*) {
  // matches[1] is the "{id}" path segment.
  if (RegisterWorker* w = FindOrAnswer(req.matches[1], res)) Send(res, Reply{200, w->Status()});
}

void FiscalService::Document(const http::Request& req, http::Response& res, const char* kind) {
  RegisterWorker* w = FindOrAnswer(req.matches[1], res);
  if (w == nullptr) return;
  // An empty body is read as an empty object, so kinds such as the X report can be posted without
  // one; MapDocument decides which fields are required.
  json body = json::object();
  if (!req.body.empty()) {
    body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) return SendError(res, 400, rc::kBadParameters, "body: not JSON");
    if (!body.is_object())
      return SendError(res, 400, rc::kBadParameters, "body: a JSON object expected");
  }
  std::string key = req.Header("Idempotency-Key");
  // The key comes from the header or the "key" field. When both are given they must be equal, and
  // the field must be a string.
  if (auto it = body.find("key"); it != body.end()) {
    if (!it->is_string()) return SendError(res, 400, rc::kBadParameters, "key: a text expected");
    if (!key.empty() && key != it->get<std::string>()) {
      return SendError(res, 400, rc::kBadParameters,
                       "key: the Idempotency-Key header and the \"key\" field differ");
    }
    key = it->get<std::string>();
  }
  if (key.empty()) {
    return SendError(res, 400, rc::kBadParameters,
                     "an idempotency key is required (header Idempotency-Key or field \"key\")");
  }
  if (!IsValidKey(key)) {
    return SendError(res, 400, rc::kBadParameters, "key: 1..128 visible ASCII characters expected");
  }
  DocumentCall call;
  try {
    // Only RequestError becomes a 400 here.
    call = MapDocument(kind, body);
  } catch (const RequestError& e) {
    return SendError(res, 400, rc::kBadParameters, e.what());
  }
  // Timing starts at the hand-over, so the logged time covers the worker's part only.
  const auto started = std::chrono::steady_clock::now();
  // The body still holds "key" at this point; CanonicalBody leaves it out.
  const Reply reply = w->Document(key, CanonicalBody(body), std::move(call));
  LogDocumentLine(log_, key, w->Id(), kind, reply, std::chrono::steady_clock::now() - started);
  Send(res, reply);
}

void FiscalService::Table(const http::Request& req, http::Response& res, const char*) {
  RegisterWorker* w = FindOrAnswer(req.matches[1], res);
  if (w == nullptr) return;
  const std::string name = req.matches[2];
  // The name must be one of host::kTableNames, and the 404 lists all of them.
  if (std::find(std::begin(host::kTableNames), std::end(host::kTableNames), name) ==
      std::end(host::kTableNames)) {
    std::string known;
    for (std::string_view t : host::kTableNames) {
      known += (known.empty() ? "" : ", ") + std::string(t);
    }
    return SendError(res, 404, rc::kBadParameters, "no table " + name + " (" + known + ")");
  }
  if (req.method == "PUT") {
    // The body is only checked to be JSON, and the worker receives the raw text. A GET passes
    // empty text instead.
    if (json::parse(req.body, nullptr, false).is_discarded()) {
      return SendError(res, 400, rc::kBadParameters, "body: not JSON");
    }
    return Send(res, w->Table(name, req.body));
  }
  Send(res, w->Table(name, {}));
}

std::optional<JournalEntry> FiscalService::EntryOrAnswer(const http::Request& req,
                                                         http::Response& res) {
  // A key belongs to its register: "?register=" names it when the key is used on several.
  const std::string key = req.matches[1];
  std::vector<JournalEntry> found;
  // With "?register=" only that register's entry is looked up. Without it every register's entry
  // for the key is collected, and more than one is answered 409 with the registers named.
  if (req.HasParam("register")) {
    if (auto entry = journal_.Find(req.Param("register"), key)) found.push_back(std::move(*entry));
  } else {
    found = journal_.FindKey(key);
  }
  if (found.empty()) {
    SendError(res, 404, rc::kBadParameters, "no request with this key");
    return std::nullopt;
  }
  if (found.size() > 1) {
    std::string registers;
    for (const JournalEntry& e : found) registers += (registers.empty() ? "" : ", ") + e.registerId;
    SendError(res, 409, rc::kBadParameters,
              "the key is used on registers " + registers + ": name one with ?register=");
    return std::nullopt;
  }
  return std::move(found.front());
}

void FiscalService::RequestEntry(const http::Request& req, http::Response& res, const char*) {
  if (auto entry = EntryOrAnswer(req, res)) Send(res, Reply{200, EntryJson(*entry)});
}

void FiscalService::Resolve(const http::Request& req, http::Response& res, const char*) {
  // An empty or non-JSON body also fails the object check below.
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
  // A null note counts as no note.
  if (const auto it = body.find("note"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return SendError(res, 400, rc::kBadParameters, "note: a text expected");
    note = it->get<std::string>();
  }
  // The body is validated before the journal is searched, so a bad body gets 400 even for an
  // unknown key.
  const auto entry = EntryOrAnswer(req, res);
  if (!entry) return;
  RegisterWorker* w = Find(entry->registerId);
  // An entry whose register has no worker is answered as if the key were unknown.
  if (w == nullptr) return SendError(res, 404, rc::kBadParameters, "no request with this key");
  Send(res, w->Resolve(entry->key, printed->get<bool>(), note));
}

void FiscalService::JournalPage(const http::Request& req, http::Response& res, const char*) {
  // Without "?date=" the day is the first ten characters of the local timestamp.
  std::string day = req.HasParam("date") ? req.Param("date") : LocalTimestamp().substr(0, 10);
  if (!IsDay(day)) return SendError(res, 400, rc::kBadParameters, "date: YYYY-MM-DD expected");
  // A page of the day, newest first; "next" continues below it.
  std::size_t limit = 100;
  std::optional<std::int64_t> before;
  const auto number = [](const std::string& text, long long max) -> std::optional<long long> {
    // Accepting at most 18 digits keeps stoll within long long (eighteen nines is below its
    // maximum), so it cannot throw. 0 and values above `max` are refused.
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
    // Any positive number is accepted as a cursor; the journal's Day decides what lies below it.
    const auto n = number(req.Param("cursor"), std::numeric_limits<long long>::max());
    if (!n) {
      return SendError(res, 400, rc::kBadParameters,
                       "cursor: the \"next\" of the page before expected");
    }
    before = *n;
  }
  // An absent cursor leaves `before` empty, so the page starts at the day's newest entry.
  const Journal::Page page = journal_.Day(day, limit, before);
  json list = json::array();
  for (const JournalEntry& e : page.entries) list.push_back(EntryJson(e));
  json body = {{"date", day}, {"total", page.total}, {"entries", list}};
  // "next" is sent as text, and as null when no page follows.
  body["next"] = page.next ? json(std::to_string(*page.next)) : json();
  Send(res, Reply{200, body});
}

}  // namespace feliks::service
