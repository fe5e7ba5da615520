// The local fiscal print service behind `feliks serve`: the HTTP JSON API (cpp-httplib) over one
// RegisterWorker per register and the journal. Every request is answered, whatever a register
// or a client does: JSON errors carry the driver's code, its text and a detail.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "service/config.h"
#include "service/journal.h"
#include "service/register_worker.h"

namespace httplib {
class Server;
}

namespace feliks::service {

class FiscalService {
 public:
  explicit FiscalService(ServiceConfig config);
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
  void Routes();
  RegisterWorker* Find(const std::string& id);

  ServiceConfig config_;
  Journal journal_;
  std::map<std::string, std::unique_ptr<RegisterWorker>> workers_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
};

// Every route the service serves, as "METHOD /path/{parameter}" (the API's description lists
// the same).
std::vector<std::string> ApiRoutes();

// The technician's page served at "/".
extern const char* const kTechnicianPage;

}  // namespace feliks::service
