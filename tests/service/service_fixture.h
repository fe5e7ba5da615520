// The print service in this process against emulated registers on pseudo-terminals, talked to
// over HTTP on 127.0.0.1 with cpp-httplib's client.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulator.h"
#include "service/service.h"

namespace feliks::service::testing {

using nlohmann::json;

// An emulated register whose wire transcript can trigger an action when the host sends a frame
// with a given command code (the register has received it; it runs it after this returns).
class WatchedRegister {
 public:
  // `linkPath`: a symbolic link made there to the register's device while it runs.
  explicit WatchedRegister(const std::string& linkPath = {});
  bool Start(std::string& error) { return emu_->Start(&error); }
  emu::Emulator& Emu() { return *emu_; }
  std::string Path() const { return emu_->SlavePath(); }
  // Runs `action` once, on the emulator's thread, when the next frame with command `code`
  // arrives from the host.
  void OnCommand(std::uint8_t code, std::function<void()> action);
  // Arms link faults for the answer to the next frame with command `code`.
  void FaultAtCommand(std::uint8_t code, std::function<void(emu::LinkFaults&)> change);
  int Receipts();    // receipts in fiscal memory
  long long Cash();  // kopecks in the drawer
  std::string Tape() { return emu_->TapeText(); }

 private:
  void Seen(std::string_view line);
  std::mutex mutex_;
  int watched_ = -1;
  std::function<void()> action_;
  std::unique_ptr<emu::Emulator> emu_;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A service on an ephemeral port of 127.0.0.1, serving from its own thread.
class RunningService {
 public:
  explicit RunningService(ServiceConfig config, Log* log = nullptr);
  ~RunningService();
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }
  int Port() const { return service_->Port(); }

 private:
  std::unique_ptr<FiscalService> service_;
  std::thread thread_;
  bool ok_ = false;
  std::string error_;
};

class ServiceTest : public ::testing::Test {
 protected:
  // Starts `count` emulated registers "a", "b", ... (COM 41, 42, ...) and a service over them.
  void StartService(int count = 1, std::function<void(ServiceConfig&)> adjust = {});
  void TearDown() override;
  ServiceConfig BaseConfig(int count);

  // Calls with a JSON body (or none); answers the status and the parsed body.
  struct Answer {
    int status = 0;
    json body;
    std::string replayed;
    std::string contentType;
    std::string allow;
  };
  // Any method, for the routes' 405 answers.
  Answer Send(const std::string& method, const std::string& path, const std::string& body = {});
  Answer Post(const std::string& path, const std::string& body,
              const httplib::Headers& headers = {});
  Answer Post(const std::string& path, const json& body) { return Post(path, body.dump()); }
  Answer Get(const std::string& path, const httplib::Headers& headers = {});
  // Waits until every register's state has been read once after the start.
  void WaitReady();

  static json Sale(const std::string& key, const std::string& price = "52.90");

  std::string token_;   // the service's token, used by WaitReady
  Log* log_ = nullptr;  // given to the service StartService starts
  std::vector<std::unique_ptr<WatchedRegister>> registers_;
  std::unique_ptr<TempFolder> folder_;
  std::unique_ptr<RunningService> service_;
  std::unique_ptr<httplib::Client> client_;
};

// `feliks serve` as its own process, so that it can be killed; its error output goes to a file.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& configPath, const std::vector<std::string>& extra = {},
                 const std::string& errorFile = "/dev/null");
  ~ServiceProcess();
  // The port from the first line the service prints ("... http://127.0.0.1:PORT/"); -1 when
  // it printed none (it refused to start).
  int Port();
  pid_t Pid() const { return pid_; }
  // Waits for the process to end (killed, or refusing to start); answers its exit status.
  int Reap();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Answers a client connected to `port` on 127.0.0.1 with a generous read time-out.
std::unique_ptr<httplib::Client> MakeClient(int port);

}  // namespace feliks::service::testing
