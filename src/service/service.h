// The local fiscal print service behind `feliks serve`: the HTTP JSON API (libmicrohttpd) over one
// RegisterWorker per register and the journal. Every request is answered, whatever a register
// or a client does: JSON errors carry the driver's code, its text and a detail.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/config.h"
#include "service/journal.h"
#include "service/log.h"
#include "service/register_worker.h"

namespace feliks::service::http {
class Server;
struct Request;
struct Response;
}  // namespace feliks::service::http

namespace feliks::service {

// A route of the API as its description and the help write it: "GET", "/api/registers/{id}/status".
struct ApiRoute {
  const char* method;
  const char* path;
  const char* summary;
};

class FiscalService {
 public:
  // `log` (kept by the caller, outliving the service) hears of documents, registers and refused
  // requests; none: nothing is logged.
  explicit FiscalService(ServiceConfig config, Log* log = nullptr);
  ~FiscalService();
  FiscalService(const FiscalService&) = delete;
  FiscalService& operator=(const FiscalService&) = delete;

  // Opens the journal, starts the registers' workers and binds the address. False with a reason.
  bool Start(std::string& error);
  // The bound port (the configured one, or the one chosen for port 0).
  int Port() const { return port_; }
  // Serves until Stop(); returns false when serving failed.
  bool Serve();
  // Safe from any thread, also before Serve().
  void Stop();

 private:
  struct RouteSpec;
  static const RouteSpec kRoutes[];
  friend std::vector<ApiRoute> ApiRoutes();

  void Routes();
  // The handlers of the routes; `kind` is a document route's document kind.
  void Page(const http::Request& req, http::Response& res, const char* kind);
  void VersionRoute(const http::Request& req, http::Response& res, const char* kind);
  void HealthRoute(const http::Request& req, http::Response& res, const char* kind);
  void RegisterList(const http::Request& req, http::Response& res, const char* kind);
  void RegisterStatus(const http::Request& req, http::Response& res, const char* kind);
  void Document(const http::Request& req, http::Response& res, const char* kind);
  void Table(const http::Request& req, http::Response& res, const char* kind);
  void RequestEntry(const http::Request& req, http::Response& res, const char* kind);
  void Resolve(const http::Request& req, http::Response& res, const char* kind);
  void JournalPage(const http::Request& req, http::Response& res, const char* kind);
  // The register `id`, or nothing with 404 answered.
  RegisterWorker* FindOrAnswer(const std::string& id, http::Response& res);
  // The journal's entry of the route's key (on the register "?register=" names, if any), or
  // nothing with 404 (no such key) or 409 (the key is used on several registers) answered.
  std::optional<JournalEntry> EntryOrAnswer(const http::Request& req, http::Response& res);
  bool Gate(const http::Request& req, http::Response& res) const;
  bool AllowedOrigin(const std::string& origin) const;
  RegisterWorker* Find(const std::string& id);
  nlohmann::json Health(bool& healthy);

  ServiceConfig config_;
  Log silent_;
  Log& log_;
  Journal journal_;
  std::map<std::string, std::unique_ptr<RegisterWorker>> workers_;
  std::unique_ptr<http::Server> server_;
  std::vector<std::string> ownNames_;  // the names a request's Host may carry
  int port_ = 0;
};

// The version of the service's API (the description's "info.version").
extern const char* const kApiVersion;
// The driver's version, as the build numbers it.
extern const char* const kDriverVersion;

// Every route the service serves (the API's description lists the same).
std::vector<ApiRoute> ApiRoutes();
// The routes as `feliks serve --help` lists them, a line each.
std::string ApiHelp();

// The technician's page served at "/".
extern const char* const kTechnicianPage;

}  // namespace feliks::service
