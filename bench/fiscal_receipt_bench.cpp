// A fiscal receipt of 10, 100 and 1000 items against the emulator paced at 115200 baud:
// elapsed time against the wire-time floor (every byte both ways at 10 bits), the process's
// peak memory after each size, and the same with the debug log on. Reports only.
//
//   fiscal_receipt_bench [baud] [--unpaced]
//
// --unpaced lets the emulator answer as fast as the pseudo-terminal goes: elapsed time is then
// the driver's and the emulator's own time, the part that the paced ratio adds to 1.00.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "fiscal/driver.h"

namespace {

using feliks::Currency;
using feliks::Variant;
using feliks::VariantArray;

constexpr int kPort = 57;

Variant Call(feliks::fiscal::TDriver& driver, std::string_view method, Variant in = {}) {
  feliks::framework::InvokeResult r =
      driver.CallMethod(method, {std::move(in), Variant(), Variant(std::int32_t{0})});
  if (r.status != 0 || !r.result.AsBool()) {
    const Variant& out = r.params[1];
    std::fprintf(
        stderr, "%.*s failed: %s\n", static_cast<int>(method.size()), method.data(),
        out.IsArray() && out.AsArray().Size() > 1 ? out.AsArray().At(1).ToString().c_str() : "?");
    std::exit(1);
  }
  return r.params[1];
}

Variant SaleOf(int items) {
  VariantArray table = VariantArray::Make2D(11, items);
  for (int r = 0; r < items; ++r) {
    table.At(0, r) = Variant("Товар номер " + std::to_string(r + 1));
    table.At(3, r) = Variant(std::int32_t{1});
    table.At(4, r) = Variant(Currency::FromUnits(1));
    table.At(5, r) = Variant(1.0);
    for (int c : {7, 8, 9}) table.At(c, r) = Variant(Currency{});
  }
  VariantArray payments = VariantArray::Make2D(4, 1);
  payments.At(0, 0) = Variant(std::int32_t{1});
  payments.At(1, 0) = Variant(Currency::FromUnits(items));
  std::vector<Variant> common(14);
  common[0] = Variant(std::int32_t{0});
  common[1] = Variant(true);
  common[3] = Variant(Currency::FromUnits(items));
  common[4] = Variant(Currency::FromUnits(items));
  return Variant(VariantArray::FromList({Variant(std::move(table)), Variant(std::move(payments)),
                                         Variant(VariantArray::FromList(std::move(common)))}));
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Figures {
  double elapsed = 0;
  double floor = 0;
};

Figures RunOne(int items, bool debugLog, int baud, bool paced, const std::string& logFolder) {
  feliks::emu::EmulatorOptions options;
  options.faults.baud = paced ? baud : 0;
  feliks::emu::Emulator emu(options);
  std::string error;
  if (!emu.Start(&error)) {
    std::fprintf(stderr, "emulator: %s\n", error.c_str());
    std::exit(1);
  }
  ::setenv(("FELIKS_COM" + std::to_string(kPort)).c_str(), emu.SlavePath().c_str(), 1);
  auto driver = feliks::fiscal::CreateDriver();
  driver->DeviceFolder = logFolder;
  driver->SetSettingValue("PortNumber", Variant(std::int32_t{kPort}));
  driver->SetSettingValue("BaudRate", Variant(std::int32_t{baud}));
  driver->SetSettingValue("DebugLogEnabled", Variant(debugLog));
  Call(*driver, "Enable");
  Call(*driver, "OpenDay");
  const Variant sale = SaleOf(items);
  emu.ResetCounters();
  const auto start = std::chrono::steady_clock::now();
  Call(*driver, "PrintReceipt", sale);
  const auto end = std::chrono::steady_clock::now();
  const feliks::emu::ByteCounters bytes = emu.Counters();
  Figures f;
  f.elapsed = std::chrono::duration<double>(end - start).count();
  f.floor = static_cast<double>(bytes.hostToRegister + bytes.registerToHost) * 10.0 / baud;
  driver.reset();
  emu.Stop();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int baud = argc > 1 ? std::atoi(argv[1]) : 115200;
  const bool paced = !(argc > 2 && std::string(argv[2]) == "--unpaced");
  if (baud <= 0) {
    std::fprintf(stderr, "usage: fiscal_receipt_bench [baud] [--unpaced]\n");
    return 2;
  }
  const std::filesystem::path logFolder =
      std::filesystem::temp_directory_path() / ("fiscal_bench_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(logFolder);
  std::printf("fiscal receipt at %d baud%s (target: elapsed/floor <= 1.10; log on <= 1.05 x off)\n",
              baud, paced ? "" : ", emulator unpaced");
  std::printf("%6s %5s %10s %10s %8s %12s\n", "items", "log", "elapsed s", "floor s", "ratio",
              "peak RSS KB");
  std::vector<double> off;
  for (bool log : {false, true}) {
    int i = 0;
    for (int items : {10, 100, 1000}) {
      const Figures f = RunOne(items, log, baud, paced, logFolder.string() + "/");
      std::printf("%6d %5s %10.3f %10.3f %8.3f %12ld", items, log ? "on" : "off", f.elapsed,
                  f.floor, f.elapsed / f.floor, PeakKilobytes());
      if (log) std::printf("   log on / off: %.3f", f.elapsed / off[static_cast<std::size_t>(i)]);
      std::printf("\n");
      if (!log) off.push_back(f.elapsed);
      ++i;
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(logFolder, ec);
  return 0;
}
