// The print service's own cost per receipt: the same fiscal receipt printed by the driver called
// directly (HostSession, as the `feliks` host does) and through `feliks serve` over HTTP on
// 127.0.0.1, alternated in rounds in one run (the order swapped every round), each against its
// own emulated register paced at the line's speed. Each round gives the service's time over the
// driver's measured moments before or after it, so a slow moment of the machine shows in both;
// the median of the rounds is the service's share. The commands and bytes each side sent a
// receipt show where a difference comes from (a counter read is one more command).
//
// Then, on the same service, the status of the register is asked while another client's
// receipts print on it: on one kept-alive connection and on a new connection each time,
// alternately, with the latency's p50, p99 and maximum.
//
//   service_bench [receipts per round] [rounds] [baud ...]
//
// Default: 5 receipts a round, 15 rounds, at 115200 and then at 9600 baud (short rounds: on a
// loaded machine both sides of a round then see the same load). Baud 0 lets the emulators
// answer as fast as the pseudo-terminal goes (the service's CPU cost alone). Reports figures
// only.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string_view>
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

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

double Median(std::vector<double> v) {
  return Percentile(std::move(v), 0.5);
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An emulated register paced at `baud` that counts the command frames the host sends it.
class CountedRegister {
 public:
  explicit CountedRegister(int baud) {
    emu::EmulatorOptions options;
    options.faults.baud = baud;
    options.transcriptSink = [this](std::string_view line) {
      if (line.starts_with("> 02 ")) commands_.fetch_add(1, std::memory_order_relaxed);
    };
    emu_ = std::make_unique<emu::Emulator>(std::move(options));
  }
  bool Start(std::string& error) { return emu_->Start(&error); }
  std::string Path() const { return emu_->SlavePath(); }
  void Reset() {
    emu_->ResetCounters();
    emu_->ClearTranscript();
    commands_ = 0;
  }
  long Commands() const { return commands_.load(); }
  std::uint64_t Bytes() const {
    const auto c = emu_->Counters();
    return c.hostToRegister + c.registerToHost;
  }

 private:
  std::atomic<long> commands_{0};
  std::unique_ptr<emu::Emulator> emu_;
};

struct Half {
  double ms = 0;        // a receipt
  double commands = 0;  // a receipt
  double bytes = 0;     // a receipt
};

// The figures of one line speed; false when something did not start or a receipt failed.
bool RunAtSpeed(int baud, int perRound, int rounds) {
  const int lineBaud = baud > 0 ? baud : 115200;
  CountedRegister directRegister(baud), serviceRegister(baud);
  std::string error;
  if (!directRegister.Start(error) || !serviceRegister.Start(error)) {
    std::cerr << "no pseudo-terminal: " << error << "\n";
    return false;
  }
  host::MapComPort(61, directRegister.Path());
  host::MapComPort(62, serviceRegister.Path());

  // The driver called directly.
  std::ostream nowhere(nullptr);
  host::HostSession direct(fiscal::CreateDriver(), std::make_shared<host::HostEquipmentManager>(
                                                       host::ManagerOptions{}, nowhere));
  direct.Attach("bench");
  direct.ApplySettings({{"PortNumber", Variant(std::int32_t{61}), {}},
                        {"BaudRate", Variant(std::int32_t{lineBaud}), {}}});
  auto* driver = dynamic_cast<fiscal::TDriver*>(&direct.Object());
  std::string text;
  if (driver == nullptr || driver->Enable(text) != 0) {
    std::cerr << "the driver did not connect: " << text << "\n";
    return false;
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
  service::RegisterConfig reg;
  reg.id = "a";
  reg.port = 62;
  reg.baud = lineBaud;
  config.registers.push_back(reg);
  service::FiscalService svc(config);
  if (!svc.Start(error)) {
    std::cerr << error << "\n";
    return false;
  }
  std::thread serving([&svc] { svc.Serve(); });
  httplib::Client client("127.0.0.1", svc.Port());
  client.set_keep_alive(true);
  client.set_read_timeout(120, 0);
  while (true) {  // the worker's first connection
    auto res = client.Get("/api/registers/a/status");
    if (res && json::parse(res->body).value("state", "") != "starting") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::atomic<int> failures{0};
  int key = 0;
  auto runDirect = [&](int count) {
    directRegister.Reset();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (!direct.Call("PrintReceipt", {call.inData}).Succeeded()) ++failures;
    }
    return Half{MsSince(start) / count, double(directRegister.Commands()) / count,
                double(directRegister.Bytes()) / count};
  };
  auto post = [&](httplib::Client& c) {
    auto res = c.Post("/api/registers/a/receipts", Sale("bench-" + std::to_string(key++)).dump(),
                      "application/json");
    return res && res->status == 200;
  };
  auto runService = [&](int count) {
    serviceRegister.Reset();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      if (!post(client)) ++failures;
    }
    return Half{MsSince(start) / count, double(serviceRegister.Commands()) / count,
                double(serviceRegister.Bytes()) / count};
  };
  // The first document of each reads what a connection reads once.
  runDirect(1);
  runService(1);

  if (baud > 0) {
    std::printf("\n%d baud, paced: %d rounds of %d receipts (3 items, cash)\n", baud, rounds,
                perRound);
  } else {
    std::printf("\nunpaced: %d rounds of %d receipts (3 items, cash)\n", rounds, perRound);
  }
  std::printf("%5s %12s %12s %8s %16s %16s\n", "round", "direct ms", "service ms", "ratio",
              "commands d / s", "bytes d / s");
  std::vector<double> ratios, directMs, serviceMs;
  double directSum = 0, serviceSum = 0;
  Half d, s;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      d = runDirect(perRound);
      s = runService(perRound);
    } else {
      s = runService(perRound);
      d = runDirect(perRound);
    }
    directMs.push_back(d.ms);
    serviceMs.push_back(s.ms);
    ratios.push_back(s.ms / d.ms);
    directSum += d.ms;
    serviceSum += s.ms;
    std::printf("%5d %12.3f %12.3f %8.3f %7.1f / %6.1f %7.0f / %6.0f\n", r + 1, d.ms, s.ms,
                ratios.back(), d.commands, s.commands, d.bytes, s.bytes);
  }
  const double wireMs = baud > 0 ? d.bytes * 10.0 * 1000.0 / baud : 0;
  std::printf(
      "median: direct %.3f ms, service %.3f ms a receipt; service / direct: median %.3f, all "
      "rounds together %.3f (single rounds %.3f..%.3f)",
      Median(directMs), Median(serviceMs), Median(ratios), serviceSum / directSum,
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()));
  if (baud > 0) std::printf("; the direct receipt's wire floor %.3f ms", wireMs);
  std::printf("\n");

  // The status while another client's receipts print: one client posts them back to back,
  // another asks the status on a kept-alive connection and on a new one, alternately.
  const int statusReceipts = std::max(perRound, 10);
  std::atomic<bool> printing{true};
  std::thread printer([&] {
    httplib::Client c("127.0.0.1", svc.Port());
    c.set_keep_alive(true);
    c.set_read_timeout(120, 0);
    for (int i = 0; i < statusReceipts; ++i) {
      if (!post(c)) ++failures;
    }
    printing = false;
  });
  httplib::Client kept("127.0.0.1", svc.Port());
  kept.set_keep_alive(true);
  std::vector<double> keptMs, newMs;
  int busy = 0, samples = 0;
  while (printing) {
    for (bool keepAlive : {true, false}) {
      httplib::Client fresh("127.0.0.1", svc.Port());
      httplib::Client& c = keepAlive ? kept : fresh;
      const auto start = Clock::now();
      auto res = c.Get("/api/registers/a/status");
      const double ms = MsSince(start);
      if (!res || res->status != 200) {
        ++failures;
        continue;
      }
      ++samples;
      if (json::parse(res->body, nullptr, false).value("busy", false)) ++busy;
      (keepAlive ? keptMs : newMs).push_back(ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  printer.join();
  std::printf(
      "status while %d receipts print (%d of %d answers said busy):\n"
      "  kept-alive connection: p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu)\n"
      "  new connection each:   p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu)\n",
      statusReceipts, busy, samples, Percentile(keptMs, 0.5), Percentile(keptMs, 0.99),
      Percentile(keptMs, 1.0), keptMs.size(), Percentile(newMs, 0.5), Percentile(newMs, 0.99),
      Percentile(newMs, 1.0), newMs.size());
  if (failures != 0) std::printf("%d failures\n", failures.load());

  svc.Stop();
  serving.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int perRound = argc > 1 ? std::atoi(argv[1]) : 5;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  std::vector<int> bauds;
  for (int i = 3; i < argc; ++i) bauds.push_back(std::atoi(argv[i]));
  if (bauds.empty()) bauds = {115200, 9600};
  if (perRound <= 0 || rounds <= 0 ||
      std::any_of(bauds.begin(), bauds.end(), [](int b) { return b < 0; })) {
    std::fprintf(stderr, "usage: service_bench [receipts per round] [rounds] [baud ...]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a file
  std::printf("target: service / direct <= 1.02 paced; status p99 <= 50 ms while printing\n");
  bool ok = true;
  for (int baud : bauds) ok = RunAtSpeed(baud, perRound, rounds) && ok;
  return ok ? 0 : 1;
}
