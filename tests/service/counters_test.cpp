// The counters a document is settled against: read from the register after a connection, a
// failure, an unknown outcome or another kind of document, and otherwise carried over from the
// previous receipt's own answer, so a stream of receipts costs the line nothing the driver
// alone would not send.
#include <map>

#include "device/protocol.h"
#include "feliks/emulator_link.h"
#include "fiscal/driver.h"
#include "host/equipment_manager.h"
#include "host/host_session.h"
#include "service/requests.h"
#include "service_fixture.h"

namespace feliks::service::testing {
namespace {

constexpr int kStateRead = static_cast<int>(device::Cmd::kGetState);
constexpr int kCloseReceipt = static_cast<int>(device::Cmd::kCloseReceipt);

// The command frames the register received since the last call, by command code (a frame sent
// again after a refusal counts again).
std::map<int, int> Received(WatchedRegister& reg) {
  std::map<int, int> codes;
  for (const std::string& line : reg.Emu().Transcript()) {
    // "> 02 ** ** 4A ...": a host frame, the connection password masked, then the command.
    if (!line.starts_with("> 02 ") || line.size() < 13) continue;
    ++codes[std::stoi(line.substr(11, 2), nullptr, 16)];
  }
  reg.Emu().ClearTranscript();
  return codes;
}

class Counters : public ServiceTest {
 protected:
  void SetUp() override {
    // No state refresh between the documents: every command counted is a document's.
    StartService(1, [](ServiceConfig& c) { c.statusRefreshMs = 600000; });
  }
  WatchedRegister& Reg() { return *registers_[0]; }
  // A receipt with a fresh key; answers its status.
  int Receipt() {
    return Post("/api/registers/a/receipts", Sale("r-" + std::to_string(n_++))).status;
  }
  // The state reads of one more receipt, which must be printed.
  int StateReadsOfAReceipt() {
    Received(Reg());
    EXPECT_EQ(Receipt(), 200);
    return Received(Reg())[kStateRead];
  }
  int n_ = 0;
};

TEST_F(Counters, AStreamOfReceiptsSendsWhatTheDriverAloneSends) {
  if (IsSkipped()) return;
  ASSERT_EQ(Receipt(), 200);  // the first one after the connection reads the counters
  Received(Reg());
  std::vector<std::map<int, int>> service;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Receipt(), 200);
    service.push_back(Received(Reg()));
  }
  // The same sale through the driver called directly, on a register of its own.
  WatchedRegister alone;
  std::string error;
  ASSERT_TRUE(alone.Start(error)) << error;
  host::MapComPort(49, alone.Path());
  std::ostream nowhere(nullptr);
  host::HostSession direct(fiscal::CreateDriver(), std::make_shared<host::HostEquipmentManager>(
                                                       host::ManagerOptions{}, nowhere));
  direct.Attach("counters-test");
  direct.ApplySettings({{"PortNumber", Variant(std::int32_t{49}), {}}});
  auto* driver = dynamic_cast<fiscal::TDriver*>(&direct.Object());
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->Enable(error), 0) << error;
  const DocumentCall call = MapDocument("receipt", Sale("x"));
  ASSERT_TRUE(direct.Call("PrintReceipt", {call.inData}).Succeeded());
  Received(alone);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(direct.Call("PrintReceipt", {call.inData}).Succeeded());
    EXPECT_EQ(service[static_cast<std::size_t>(i)], Received(alone));
  }
  EXPECT_EQ(Reg().Receipts(), 4);
}

TEST_F(Counters, AreReadAgainAfterAnythingButAReceiptThatAnsweredTheNumbersForetold) {
  if (IsSkipped()) return;
  ASSERT_EQ(Receipt(), 200);
  const int steady = StateReadsOfAReceipt();
  EXPECT_EQ(StateReadsOfAReceipt(), steady);
  struct {
    const char* name;
    std::function<void()> happen;
  } cases[] = {
      {"a receipt the register refused",
       [&] {
         Reg().Emu().Control("state paper out");
         EXPECT_EQ(Receipt(), 422);
         Reg().Emu().Control("state paper in");
       }},
      {"a receipt whose outcome is unknown (the register answers nothing after its close)",
       [&] {
         Reg().FaultAtCommand(kCloseReceipt, [](emu::LinkFaults& f) { f.noAnswers = 1000; });
         EXPECT_EQ(Receipt(), 502);
         Reg().Emu().Control("fault clear");
       }},
      {"a receipt whose numbers were not read after it (the register fell silent)",
       [&] {
         Reg().FaultAtCommand(kCloseReceipt, [](emu::LinkFaults& f) { f.silent = true; });
         EXPECT_EQ(Receipt(), 200);
         Reg().Emu().Control("fault clear");
         Reg().Emu().Control("fault silence off");
       }},
      {"a line that failed before the receipt (the port is opened again)",
       [&] {
         Reg().FaultAtCommand(static_cast<std::uint8_t>(device::Cmd::kOpenReceipt),
                              [](emu::LinkFaults& f) { f.refuseEnqs = 12; });
         EXPECT_EQ(Receipt() / 100, 5);
         Reg().Emu().Control("fault clear");
       }},
      {"a cash operation",
       [&] {
         EXPECT_EQ(Post("/api/registers/a/cash", json{{"key", "c-" + std::to_string(n_++)},
                                                      {"direction", "in"},
                                                      {"amount", "10.00"}})
                       .status,
                   200);
       }},
      {"a receipt answered with another number than foretold (the register used meanwhile)",
       [&] {
         Reg().Emu().WithModel([](emu::RegisterModel& m) { ++m.State().nextReceiptNumber; });
         EXPECT_EQ(Receipt(), 200);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.happen();
    EXPECT_GT(StateReadsOfAReceipt(), steady);
    EXPECT_EQ(StateReadsOfAReceipt(), steady);  // and carried over again after that
  }
}

TEST_F(Counters, ReceiptsWhoseAnswersAreLostInAStreamArePrintedOnceWithTheirNumbers) {
  if (IsSkipped()) return;
  // Each receipt follows one whose numbers were carried over; its closing answer is lost after
  // the register printed it, or the close is refused before. The repeat with its key settles
  // it from the counters recorded before it.
  struct {
    const char* name;
    std::function<void(emu::LinkFaults&)> fault;
    bool printedByTheFirstRequest;  // false: either way, the driver may send it again
  } cases[] = {
      {"the answer without its end", [](emu::LinkFaults& f) { f.noEots = 1; }, true},
      {"the register falling silent after it", [](emu::LinkFaults& f) { f.silent = true; }, true},
      {"the close refused (wrong acknowledgement)", [](emu::LinkFaults& f) { f.wrongAcks = 1; },
       false},
      {"the answer without its end, again", [](emu::LinkFaults& f) { f.noEots = 1; }, true},
  };
  ASSERT_EQ(Receipt(), 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Receipt(), 200);  // the counters carried over to the next one
    const int before = Reg().Receipts();
    const json sale = Sale("lost-" + std::to_string(n_++));
    Reg().FaultAtCommand(kCloseReceipt, c.fault);
    const Answer first = Post("/api/registers/a/receipts", sale);
    Reg().OnCommand(0, {});
    Reg().Emu().Control("fault clear");
    Reg().Emu().Control("fault silence off");
    if (c.printedByTheFirstRequest) {
      EXPECT_EQ(Reg().Receipts(), before + 1) << first.body;
    }
    Answer again = first;
    for (int i = 0; i < 3 && again.status != 200; ++i)
      again = Post("/api/registers/a/receipts", sale);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(Reg().Receipts(), before + 1);
    EXPECT_EQ(again.body["result"]["receipt"], before + 1) << again.body;
    EXPECT_EQ(Get("/api/requests/" + sale["key"].get<std::string>()).body["state"], "done");
  }
  // The numbers carried on after the settlements are the register's.
  const Answer last = Post("/api/registers/a/receipts", Sale("last"));
  EXPECT_EQ(last.body["result"]["receipt"], Reg().Receipts()) << last.body;
}

}  // namespace
}  // namespace feliks::service::testing
