/*
 * Test fixture for the fiscal service: emulated registers that can run a one-shot action when a
 * chosen command crosses their link, a temporary folder for the journal, the service run either on
 * a thread in this process or as a spawned child that prints its port, and helpers that send HTTP
 * requests and parse JSON answers. StartService must come before the request helpers: it creates
 * the folder and registers, builds the config from them, starts the service and waits until no
 * register reports "starting". TearDown releases client, service, registers and folder in the
 * reverse order of creation.
 */
#include "service_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>

#include "feliks/emulator_link.h"

extern char** environ;

namespace feliks::service::testing {

WatchedRegister::WatchedRegister(const std::string& linkPath) {
  emu::EmulatorOptions options;
  options.linkPath = linkPath;
  options.tapeSink = {};
  // Every transcript line goes to Seen, which is where watched commands are detected.
  options.transcriptSink = [this](std::string_view line) { Seen(line); };
  emu_ = std::make_unique<emu::Emulator>(std::move(options));
}

// Only one watch exists at a time; a new call replaces the previous code and action.
void WatchedRegister::OnCommand(std::uint8_t code, std::function<void()> action) {
  std::lock_guard lock(mutex_);
  watched_ = code;
  action_ = std::move(action);
}

void WatchedRegister::FaultAtCommand(std::uint8_t code,
                                     std::function<void(emu::LinkFaults&)> change) {
  // The current faults are read, changed and written back, so faults set earlier are kept.
  OnCommand(code, [this, change] {
    emu::LinkFaults faults = emu_->Faults();
    change(faults);
    emu_->SetFaults(faults);
  });
}

void WatchedRegister::Seen(std::string_view line) {
  // "> 02 ** ** 4A ...": a host frame, the connection password masked, then the command.
  if (!line.starts_with("> 02 ")) return;
  std::istringstream words{std::string(line)};
  std::string word;
  std::vector<std::string> w;
  while (words >> word && w.size() < 5) w.push_back(word);
  if (w.size() < 5) return;
  // The fifth word is the command byte in hex, e.g. "4A" gives 74.
  const int code = std::stoi(w[4], nullptr, 16);
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    if (code != watched_) return;
    // Resetting to -1 makes the action fire once; it is moved out under the lock and run after the
    // lock is released.
    watched_ = -1;
    action = std::move(action_);
  }
  if (action) action();
}

int WatchedRegister::Receipts() {
  // One less than the next receipt number, i.e. the last number handed out.
  return emu_->WithModel([](emu::RegisterModel& m) { return m.State().nextReceiptNumber - 1; });
}

long long WatchedRegister::Cash() {
  return emu_->WithModel(
      [](emu::RegisterModel& m) { return static_cast<long long>(m.State().cashInDrawer); });
}

TempFolder::TempFolder() {
  std::random_device random;
  // Two random numbers make a clash between parallel runs unlikely.
  path_ = std::filesystem::temp_directory_path() /
          ("feliks-service-test-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed cleanup from throwing in the destructor.
  std::filesystem::remove_all(path_, ignored);
}

RunningService::RunningService(ServiceConfig config, Log* log)
    : service_(std::make_unique<FiscalService>(std::move(config), log)) {
  ok_ = service_->Start(error_);
  // Serve runs only after a successful Start; otherwise Ok is false and Error holds the message.
  if (ok_) thread_ = std::thread([this] { service_->Serve(); });
}

RunningService::~RunningService() {
  // Stop must come first so that Serve returns and the join finishes.
  service_->Stop();
  if (thread_.joinable()) thread_.join();
  service_.reset();
}

ServiceProcess::ServiceProcess(const std::string& configPath, const std::vector<std::string>& extra,
                               const std::string& errorFile) {
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes to the pipe, its stderr to errorFile, truncated; the child closes the
  // read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::string program = FELIKS_PROGRAM;
  std::vector<std::string> words{program, "serve", "--config", configPath};
  words.insert(words.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the write end so reads see end of file once the child exits.
  close(out[1]);
  out_ = out[0];
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

int ServiceProcess::Port() {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads until a newline arrives, the child closes stdout, or 20 s pass; the 200 ms poll lets the
  // deadline be checked.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  const auto colon = line.rfind(':');
  // The port is the number after the last colon read, e.g. "...:8123" gives 8123; -1 when no colon
  // came.
  return colon == std::string::npos ? -1 : std::atoi(line.c_str() + colon + 1);
}

int ServiceProcess::Reap() {
  int status = -1;
  // Returns the raw wait status, -1 with no child; clearing pid_ keeps the destructor from killing
  // and waiting again.
  if (pid_ > 0) waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

std::unique_ptr<httplib::Client> MakeClient(int port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_read_timeout(60, 0);
  client->set_connection_timeout(5, 0);
  return client;
}

ServiceConfig ServiceTest::BaseConfig(int count) {
  ServiceConfig config;
  // Port 0 leaves the choice to the service; the real port is read back through service_->Port().
  config.port = 0;
  config.journal = (folder_->Path() / "journal.db").string();
  config.initJournal = true;
  config.statusRefreshMs = 200;
  for (int i = 0; i < count; ++i) {
    RegisterConfig reg;
    // Registers get ids "a", "b", ... and COM port numbers 41, 42, ...; e.g. the second is "b" on
    // 42.
    reg.id = std::string(1, static_cast<char>('a' + i));
    reg.port = 41 + i;
    reg.path = registers_[static_cast<std::size_t>(i)]->Path();
    config.registers.push_back(reg);
  }
  return config;
}

void ServiceTest::StartService(int count, std::function<void(ServiceConfig&)> adjust) {
  folder_ = std::make_unique<TempFolder>();
  for (int i = 0; i < count; ++i) {
    auto reg = std::make_unique<WatchedRegister>();
    std::string error;
    // GTEST_SKIP returns from StartService, so the test is skipped where no pseudo-terminal can be
    // opened.
    if (!reg->Start(error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
    registers_.push_back(std::move(reg));
  }
  ServiceConfig config = BaseConfig(count);
  // adjust runs before the port mapping and the token capture, so its changes to both take effect.
  if (adjust) adjust(config);
  for (const auto& reg : config.registers) {
    if (!reg.isVirtual && !reg.path.empty()) host::MapComPort(reg.port, reg.path);
  }
  token_ = config.token;
  service_ = std::make_unique<RunningService>(config, log_);
  // ASSERT_TRUE returns from StartService on failure, before any client is made.
  ASSERT_TRUE(service_->Ok()) << service_->Error();
  client_ = MakeClient(service_->Port());
  WaitReady();
}

void ServiceTest::TearDown() {
  client_.reset();
  service_.reset();
  registers_.clear();
  folder_.reset();
}

void ServiceTest::WaitReady() {
  // Each register's first state read happens after its connection and the journal's settlement.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    httplib::Headers auth;
    if (!token_.empty()) auth.emplace("Authorization", "Bearer " + token_);
    const Answer a = Get("/api/registers", auth);
    bool all = a.status == 200;
    if (all) {
      // Ready only with status 200 and no register in state "starting"; otherwise retry every 20
      // ms.
      for (const auto& r : a.body["registers"]) all = all && r["state"] != "starting";
    }
    if (all) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FAIL() << "the registers were not read within 30 s";
}

ServiceTest::Answer ServiceTest::Post(const std::string& path, const std::string& body,
                                      const httplib::Headers& headers) {
  Answer a;
  auto res = client_->Post(path.c_str(), headers, body, "application/json");
  if (!res) return a;
  a.status = res->status;
  // Parsing without exceptions turns a non-JSON body into a discarded value instead of throwing.
  a.body = json::parse(res->body, nullptr, false);
  a.replayed = res->get_header_value("Idempotent-Replayed");
  a.contentType = res->get_header_value("Content-Type");
  return a;
}

ServiceTest::Answer ServiceTest::Get(const std::string& path, const httplib::Headers& headers) {
  Answer a;
  auto res = client_->Get(path.c_str(), headers);
  if (!res) return a;
  a.status = res->status;
  a.body = json::parse(res->body, nullptr, false);
  a.contentType = res->get_header_value("Content-Type");
  return a;
}

ServiceTest::Answer ServiceTest::Send(const std::string& method, const std::string& path,
                                      const std::string& body) {
  Answer a;
  httplib::Request req;
  req.method = method;
  req.path = path;
  req.body = body;
  // Content-Type is set only when there is a body; the Allow header of the answer is kept.
  if (!body.empty()) req.set_header("Content-Type", "application/json");
  auto res = client_->send(req);
  if (!res) return a;
  a.status = res->status;
  a.body = json::parse(res->body, nullptr, false);
  a.contentType = res->get_header_value("Content-Type");
  a.allow = res->get_header_value("Allow");
  return a;
}

json ServiceTest::Sale(const std::string& key, const std::string& price) {
  // One item of quantity 2 paid by a fixed 200.00 payment of type 1, whatever the price.
  return {{"key", key},
          {"items", {{{"name", "Хлеб"}, {"price", price}, {"quantity", 2}, {"department", 1}}}},
          {"payments", {{{"type", 1}, {"amount", "200.00"}}}}};
}

}  // namespace feliks::service::testing
