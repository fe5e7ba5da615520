// Exactly once: a document whose answer is lost on the link, or whose service is killed while
// the register prints it, is printed once however often its request is repeated with its key.
#include <signal.h>

#include <fstream>
#include <future>

#include "device/protocol.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

using Faults = std::function<void(emu::LinkFaults&)>;

struct LinkFault {
  const char* name;
  Faults arm;
};

// Faults at the document's last command: the command lost before the register takes it, the
// register doing it while its answer is lost, and the line refusing what follows.
const LinkFault kFaults[] = {
    {"the command refused (wrong acknowledgement)", [](emu::LinkFaults& f) { f.wrongAcks = 1; }},
    {"the answer with a bad check byte", [](emu::LinkFaults& f) { f.badChecks = 3; }},
    {"the answer without its end", [](emu::LinkFaults& f) { f.noEots = 1; }},
    {"the line refusing what follows", [](emu::LinkFaults& f) { f.refuseEnqs = 12; }},
    {"the register falling silent after it", [](emu::LinkFaults& f) { f.silent = true; }},
};

class ExactlyOnce : public ServiceTest {
 protected:
  // Runs `request` with the fault armed at command `code`, clears the faults, repeats it with
  // the same key until it is answered 200 (at most 3 times), and answers every status seen.
  std::vector<int> FaultThenRepeat(std::uint8_t code, const LinkFault& fault,
                                   const std::string& path, const json& request) {
    WatchedRegister& reg = *registers_[0];
    reg.FaultAtCommand(code, fault.arm);
    std::vector<int> statuses;
    statuses.push_back(Post(path, request).status);
    reg.OnCommand(0, {});
    reg.Emu().Control("fault clear");
    reg.Emu().Control("fault silence off");
    for (int i = 0; i < 3 && statuses.back() != 200; ++i)
      statuses.push_back(Post(path, request).status);
    statuses.push_back(Post(path, request).status);  // and once more after success
    return statuses;
  }
};

TEST_F(ExactlyOnce, AReceiptUnderEachLinkFaultAtItsClosingCommand) {
  StartService();
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];
  int expected = 0;
  for (const LinkFault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    const std::string key = std::string("receipt-") + std::to_string(expected);
    const auto statuses = FaultThenRepeat(static_cast<std::uint8_t>(device::Cmd::kCloseReceipt),
                                          fault, "/api/registers/a/receipts", Sale(key));
    ++expected;
    EXPECT_EQ(statuses.back(), 200);
    EXPECT_EQ(reg.Receipts(), expected) << ::testing::PrintToString(statuses);
    const Answer entry = Get("/api/requests/" + key);
    EXPECT_EQ(entry.body["state"], "done");
    EXPECT_EQ(entry.body["outcome"]["result"]["receipt"], expected);
  }
  // A new sale of the same items is a new receipt, not a retry of one settled before.
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("same-items")).status, 200);
  EXPECT_EQ(reg.Receipts(), expected + 1);
}

TEST_F(ExactlyOnce, ACashOperationUnderEachLinkFault) {
  StartService();
  if (IsSkipped()) return;
  WatchedRegister& reg = *registers_[0];
  long long expected = reg.Cash();
  int n = 0;
  for (const LinkFault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    const json request = {
        {"key", "cash-" + std::to_string(n++)}, {"direction", "in"}, {"amount", "10.00"}};
    const auto statuses = FaultThenRepeat(static_cast<std::uint8_t>(device::Cmd::kCashIn), fault,
                                          "/api/registers/a/cash", request);
    expected += 1000;
    EXPECT_EQ(statuses.back(), 200);
    EXPECT_EQ(reg.Cash(), expected) << ::testing::PrintToString(statuses);
  }
}

// A host that comes back while the register still offers its answer to the killed one finds
// the line out of step (a driver matter, not the service's): the tests start the next service
// once the register has given up on the answer.
void WaitUntilTheAnswerIsDropped(WatchedRegister& reg) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto t = reg.Emu().Transcript();
    if (!t.empty() && t.back().find("answer dropped") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "the register did not finish the killed host's command";
}

TEST_F(ExactlyOnce, TheServiceKilledWhileTheRegisterClosesTheReceipt) {
  folder_ = std::make_unique<TempFolder>();
  registers_.push_back(std::make_unique<WatchedRegister>());
  WatchedRegister& reg = *registers_[0];
  std::string error;
  if (!reg.Start(error)) GTEST_SKIP() << error;
  const std::string configPath = (folder_->Path() / "serve.json").string();
  {
    std::ofstream config(configPath);
    config << json{{"port", 0},
                   {"journal", (folder_->Path() / "journal.db").string()},
                   {"registers", {{{"id", "a"}, {"port", 45}, {"path", reg.Path()}}}}}
                  .dump();
  }
  const json sale = Sale("killed-1");
  {
    ServiceProcess first(configPath, {"--init-journal"});
    const int port = first.Port();
    ASSERT_GT(port, 0);
    client_ = MakeClient(port);
    WaitReady();
    const pid_t pid = first.Pid();
    reg.OnCommand(static_cast<std::uint8_t>(device::Cmd::kCloseReceipt),
                  [pid] { kill(pid, SIGKILL); });
    const Answer lost = Post("/api/registers/a/receipts", sale);
    EXPECT_EQ(lost.status, 0);  // no answer: the service died
    first.Reap();
  }
  // The register finishes the command on its own and gives up offering its answer.
  WaitUntilTheAnswerIsDropped(reg);
  EXPECT_EQ(reg.Receipts(), 1);  // the register printed it

  ServiceProcess second(configPath);
  const int port = second.Port();
  ASSERT_GT(port, 0);
  client_ = MakeClient(port);
  WaitReady();
  const Answer entry = Get("/api/requests/killed-1");
  EXPECT_EQ(entry.body["state"], "done") << entry.body << Get("/api/registers/a/status").body;
  Answer again = Post("/api/registers/a/receipts", sale);
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(again.body["result"]["receipt"], 1);
  EXPECT_EQ(again.replayed, "true");
  again = Post("/api/registers/a/receipts", sale);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(reg.Receipts(), 1);  // in fiscal memory once

  // A receipt killed before its closing command reached the register was never printed: the
  // restart settles it so, and its repeat prints it.
  const pid_t pid = second.Pid();
  reg.OnCommand(static_cast<std::uint8_t>(device::Cmd::kOpenReceipt),
                [pid] { kill(pid, SIGKILL); });
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("killed-2")).status, 0);
  second.Reap();
  WaitUntilTheAnswerIsDropped(reg);
  ServiceProcess third(configPath);
  const int port3 = third.Port();
  ASSERT_GT(port3, 0);
  client_ = MakeClient(port3);
  WaitReady();
  EXPECT_EQ(Get("/api/requests/killed-2").body["state"], "failed")
      << Get("/api/registers/a/status").body;
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("killed-2")).status, 200);
  EXPECT_EQ(Post("/api/registers/a/receipts", Sale("killed-2")).status, 200);
  EXPECT_EQ(reg.Receipts(), 2);
  if (HasFailure()) {
    const auto t = reg.Emu().Transcript();
    for (std::size_t i = t.size() > 80 ? t.size() - 80 : 0; i < t.size(); ++i)
      std::cerr << t[i] << "\n";
  }
}

}  // namespace
}  // namespace feliks::service::testing
