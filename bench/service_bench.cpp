// The print service's own cost per receipt: the same fiscal receipt printed by the driver called
// directly (HostSession, as the `feliks` host does) and through `feliks serve` over HTTP on
// 127.0.0.1, alternated in rounds in one run, each against its own emulated register at full
// speed. The service's share includes the counter read and the two journal writes that make a
// receipt exactly-once. Reports figures only.
//
//   service_bench [receipts per round] [rounds]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "emulator/emulator.h"
#include "feliks/emulator_link.h"
#include "fiscal/driver.h"
#include "host/equipment_manager.h"
#include "host/host_session.h"
#include "service/requests.h"
#include "service/service.h"

namespace {

using namespace feliks;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

json Sale(const std::string& key) {
  return {{"key", key},
          {"items",
           {{{"name", "Хлеб Бородинский"}, {"price", "52.90"}, {"quantity", 2}},
            {{"name", "Молоко 3,2% 1 л"}, {"price", "89.90"}, {"quantity", 3}},
            {{"name", "Сыр Российский, кг"}, {"price", "749.00"}, {"quantity", 0.45}}}},
          {"payments", {{{"type", 1}, {"amount", "1000.00"}}}}};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int perRound = argc > 1 ? std::atoi(argv[1]) : 50;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  emu::Emulator directRegister, serviceRegister;
  std::string error;
  if (!directRegister.Start(&error) || !serviceRegister.Start(&error)) {
    std::cerr << "no pseudo-terminal: " << error << "\n";
    return 1;
  }
  host::MapComPort(61, directRegister.SlavePath());
  host::MapComPort(62, serviceRegister.SlavePath());

  // The driver called directly.
  std::ostream nowhere(nullptr);
  host::HostSession direct(fiscal::CreateDriver(), std::make_shared<host::HostEquipmentManager>(
                                                       host::ManagerOptions{}, nowhere));
  direct.Attach("bench");
  direct.ApplySettings({{"PortNumber", Variant(std::int32_t{61}), {}}});
  auto* driver = dynamic_cast<fiscal::TDriver*>(&direct.Object());
  std::string text;
  if (driver == nullptr || driver->Enable(text) != 0) {
    std::cerr << "the driver did not connect: " << text << "\n";
    return 1;
  }
  const service::DocumentCall call = service::MapDocument("receipt", Sale("x"));

  // The service.
  std::random_device random;
  const auto folder =
      std::filesystem::temp_directory_path() / ("feliks-service-bench-" + std::to_string(random()));
  std::filesystem::create_directories(folder);
  service::ServiceConfig config;
  config.port = 0;
  config.journal = (folder / "journal.db").string();
  config.initJournal = true;
  config.statusRefreshMs = 60000;
  service::RegisterConfig reg;
  reg.id = "a";
  reg.port = 62;
  config.registers.push_back(reg);
  service::FiscalService svc(config);
  if (!svc.Start(error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::thread serving([&svc] { svc.Serve(); });
  httplib::Client client("127.0.0.1", svc.Port());
  client.set_read_timeout(60, 0);
  while (true) {  // the worker's first connection
    auto res = client.Get("/api/registers/a/status");
    if (res && json::parse(res->body).value("state", "") != "starting") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::vector<double> directMs, serviceMs;
  int failures = 0, key = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (int i = 0; i < perRound; ++i) {
      if (!direct.Call("PrintReceipt", {call.inData}).Succeeded()) ++failures;
    }
    directMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                       perRound);
    start = Clock::now();
    for (int i = 0; i < perRound; ++i) {
      auto res = client.Post("/api/registers/a/receipts",
                             Sale("bench-" + std::to_string(key++)).dump(), "application/json");
      if (!res || res->status != 200) ++failures;
    }
    serviceMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                        perRound);
    std::printf("round %d: direct %.3f ms/receipt, service %.3f ms/receipt\n", r + 1,
                directMs.back(), serviceMs.back());
  }
  const double d = Median(directMs), s = Median(serviceMs);
  std::printf(
      "median of %d rounds of %d receipts: direct %.3f ms, service %.3f ms, overhead %.3f ms "
      "(%.1f %%) per receipt; %d failures\n",
      rounds, perRound, d, s, s - d, 100.0 * (s - d) / d, failures);
  svc.Stop();
  serving.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failures == 0 ? 0 : 1;
}
