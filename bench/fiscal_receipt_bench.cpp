// A fiscal receipt of 10, 100 and 1000 items against the emulator paced at 115200 baud:
// elapsed time against the wire-time floor (every byte both ways at 10 bits), the driver
// process's peak memory during the call (the receipt's input table, built before, included),
// and the same with the debug log on. Paced, the bare host (bare_host.h) runs just before each
// run, and "/bare" is the median of the driver's ratio over the bare host's: the driver's own
// share. Reports only.
//
//   fiscal_receipt_bench [baud] [--unpaced]
//
// The emulator runs in a child process, so that its paper tape and wire transcript, which grow
// with the receipt, are not counted as the driver's memory.
//
// --unpaced lets the emulator answer as fast as the pseudo-terminal goes: elapsed time is then
// the driver's and the emulator's own time, the part that the paced ratio adds to 1.00.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bare_host.h"
#include "emulator/emulator.h"
#include "fiscal/driver.h"

namespace {

using feliks::Currency;
using feliks::Variant;
using feliks::VariantArray;

constexpr int kPort = 57;
constexpr int kBareCommands = 200;  // the bare host's reference run before each driver run

Variant Call(feliks::fiscal::TDriver& driver, std::string_view method, Variant in = {}) {
  feliks::framework::ParamArray params;  // built by moving: the receipt's table is not copied
  params.reserve(3);
  params.push_back(std::move(in));
  params.emplace_back();
  params.emplace_back(std::int32_t{0});
  feliks::framework::InvokeResult r = driver.CallMethod(method, std::move(params));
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

// A field of /proc/self/status in kilobytes ("VmHWM"); -1 when unreadable.
long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  return -1;
}

// Starts the peak (VmHWM) again from the present resident size.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The emulator in a child process, driven over two pipes with one-line requests: "reset"
// clears the byte counters, "counters" answers "<host to register> <register to host>", end of
// input stops it.
class ChildEmulator {
 public:
  explicit ChildEmulator(int baud) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) Die("pipe");
    FPid = ::fork();
    if (FPid < 0) Die("fork");
    if (FPid == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      Serve(baud, toChild[0], fromChild[1]);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FOut = toChild[1];
    FIn = fromChild[0];
    FSlavePath = ReadLine();
    if (FSlavePath.empty()) Die("the emulator did not start");
  }
  ~ChildEmulator() {
    ::close(FOut);
    ::close(FIn);
    int status = 0;
    ::waitpid(FPid, &status, 0);
  }
  const std::string& SlavePath() const { return FSlavePath; }
  void ResetCounters() { Request("reset"); }
  std::uint64_t WireBytes() {
    unsigned long long toRegister = 0, toHost = 0;
    std::sscanf(Request("counters").c_str(), "%llu %llu", &toRegister, &toHost);
    return toRegister + toHost;
  }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::fprintf(stderr, "emulator: %s\n", what);
    std::exit(1);
  }
  [[noreturn]] static void Serve(int baud, int in, int out) {
    feliks::emu::EmulatorOptions options;
    options.faults.baud = baud;
    feliks::emu::Emulator emu(options);
    std::string error;
    const bool started = emu.Start(&error);
    if (!started) std::fprintf(stderr, "emulator: %s\n", error.c_str());
    auto reply = [out](const std::string& text) {
      const std::string line = text + "\n";
      [[maybe_unused]] const ssize_t n = ::write(out, line.data(), line.size());
    };
    reply(started ? emu.SlavePath() : "");
    std::string request;
    char c = 0;
    while (started && ::read(in, &c, 1) == 1) {
      if (c != '\n') {
        request += c;
        continue;
      }
      if (request == "reset") {
        emu.ResetCounters();
        reply("ok");
      } else {
        const auto counters = emu.Counters();
        reply(std::to_string(counters.hostToRegister) + " " +
              std::to_string(counters.registerToHost));
      }
      request.clear();
    }
    emu.Stop();
    std::_Exit(0);
  }
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (::read(FIn, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  std::string Request(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(FOut, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      Die("lost the emulator");
    return ReadLine();
  }

  pid_t FPid = -1;
  int FOut = -1;
  int FIn = -1;
  std::string FSlavePath;
};

struct Figures {
  double elapsed = 0;
  double floor = 0;
  long peakKb = 0;       // the process's peak resident size during the call
  double bareRatio = 0;  // the bare host's paced ratio just before (0 unpaced)
};

Figures RunOne(int items, bool debugLog, int baud, bool paced, const std::string& logFolder) {
  ChildEmulator emu(paced ? baud : 0);
  ::setenv(("FELIKS_COM" + std::to_string(kPort)).c_str(), emu.SlavePath().c_str(), 1);
  auto driver = feliks::fiscal::CreateDriver();
  driver->DeviceFolder = logFolder;
  driver->SetSettingValue("PortNumber", Variant(std::int32_t{kPort}));
  driver->SetSettingValue("BaudRate", Variant(std::int32_t{baud}));
  driver->SetSettingValue("DebugLogEnabled", Variant(debugLog));
  Call(*driver, "Enable");
  Call(*driver, "OpenDay");
  Variant sale = SaleOf(items);
  emu.ResetCounters();
  ResetPeak();
  const auto start = std::chrono::steady_clock::now();
  Call(*driver, "PrintReceipt", std::move(sale));
  const auto end = std::chrono::steady_clock::now();
  Figures f;
  f.peakKb = StatusKilobytes("VmHWM");
  f.elapsed = std::chrono::duration<double>(end - start).count();
  f.floor = static_cast<double>(emu.WireBytes()) * 10.0 / baud;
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
  std::printf(
      "fiscal receipt at %d baud%s (median of 3 runs; target: ratio / bare host <= 1.03; log on "
      "<= 1.05 x off)\n",
      baud, paced ? "" : ", emulator unpaced");
  std::printf("%6s %5s %10s %10s %8s %8s %12s\n", "items", "log", "elapsed s", "floor s", "ratio",
              "/bare", "peak RSS KB");
  std::vector<double> off;
  for (bool log : {false, true}) {
    int i = 0;
    for (int items : {10, 100, 1000}) {
      // The median of three runs by elapsed time: a single short run is at the mercy of one
      // slow wake-up of the machine.
      std::vector<Figures> runs;
      std::vector<double> shares;
      for (int k = 0; k < 3; ++k) {
        feliks::bench::BareFigures bare;
        if (paced && !feliks::bench::MeasureBareHost(baud, kBareCommands, bare)) {
          std::fprintf(stderr, "the bare host failed\n");
          return 1;
        }
        runs.push_back(RunOne(items, log, baud, paced, logFolder.string() + "/"));
        if (paced) shares.push_back(runs.back().elapsed / runs.back().floor / bare.Ratio());
      }
      std::sort(shares.begin(), shares.end());
      std::sort(runs.begin(), runs.end(),
                [](const Figures& a, const Figures& b) { return a.elapsed < b.elapsed; });
      const Figures& f = runs[1];
      std::printf("%6d %5s %10.3f %10.3f %8.3f %8.3f %12ld", items, log ? "on" : "off", f.elapsed,
                  f.floor, f.elapsed / f.floor, shares.empty() ? 0.0 : shares[1], f.peakKb);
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
