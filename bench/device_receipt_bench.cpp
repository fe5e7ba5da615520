// The register link end to end: a receipt of 100 items with name lines against the emulator on a
// pseudo-terminal, unpaced and paced at 115200 baud. Prints commands per second, elapsed time
// over the wire-time floor (bytes both ways x 10 bits / baud, as the emulator counts them) and
// the driver thread's CPU time per command. Paced, the bare host (bare_host.h) runs just before
// each of three driver runs, and the median of the driver's ratio over the bare host's is the
// driver's own share. Reports only; nothing is asserted.
//
//   device_receipt_bench [receipts]   (default 3 receipts per run)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_host.h"
#include "device/feliks_rmk.h"
#include "emulator/emulator.h"

namespace {

using feliks::Currency;
using feliks::device::TFeliksRMK;

constexpr int kComPort = 38;
constexpr int kItems = 100;
constexpr int kBaud = 115200;

// CPU time of the calling (driver) thread, user and kernel; the emulator runs on its own thread.
struct CpuTime {
  double user = 0;
  double kernel = 0;
};
CpuTime ThreadCpu() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

// One receipt: open, 100 x (name line + item), payment, close. Returns commands sent or -1.
int RunReceipt(TFeliksRMK& dev) {
  int commands = 0;
  auto step = [&commands](int result, int count) {
    commands += count;
    return result == 0;
  };
  if (!step(dev.OpenReceipt(1), 1)) return -1;
  for (int i = 0; i < kItems; ++i) {
    const std::string name = "Товар номер " + std::to_string(i + 1);
    if (!step(dev.RegisterItem(name, Currency::FromUnits(1), 1.0, 1), 2)) return -1;
  }
  Currency balance, change;
  if (!step(dev.PayReceipt(1, Currency::FromUnits(kItems), balance, change), 1)) return -1;
  if (!step(dev.CloseReceipt(1, Currency{}), 1)) return -1;
  return commands;
}

struct Figures {
  int commands = 0;
  double elapsed = 0;
  CpuTime cpu;
  std::uint64_t wireBytes = 0;
  double Floor(int baud) const { return static_cast<double>(wireBytes) * 10.0 / baud; }
  double Ratio(int baud) const { return elapsed / Floor(baud); }
};

bool Run(feliks::emu::Emulator& emu, TFeliksRMK& dev, int baud, int receipts, Figures& f) {
  emu.Control("pace " + std::to_string(baud));
  emu.ResetCounters();
  const auto start = std::chrono::steady_clock::now();
  const CpuTime cpuStart = ThreadCpu();
  for (int r = 0; r < receipts; ++r) {
    const int n = RunReceipt(dev);
    if (n < 0) return false;
    f.commands += n;
  }
  const CpuTime cpuEnd = ThreadCpu();
  f.cpu = {cpuEnd.user - cpuStart.user, cpuEnd.kernel - cpuStart.kernel};
  f.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto counters = emu.Counters();
  f.wireBytes = counters.hostToRegister + counters.registerToHost;
  return true;
}

void Print(const char* label, int baud, const Figures& f) {
  const double perCommand = 1e6 / f.commands;
  std::printf(
      "%s: %d commands, %.0f commands/s, elapsed %.3f s, wire floor at %d baud %.3f s, "
      "ratio %.2f, driver CPU %.1f us/command (user %.1f, kernel %.1f)\n",
      label, f.commands, f.commands / f.elapsed, f.elapsed, baud, f.Floor(baud), f.Ratio(baud),
      (f.cpu.user + f.cpu.kernel) * perCommand, f.cpu.user * perCommand, f.cpu.kernel * perCommand);
}

}  // namespace

int main(int argc, char** argv) {
  const int receipts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  feliks::emu::Emulator emu;
  std::string error;
  if (!emu.Start(&error)) {
    std::fprintf(stderr, "emulator: %s\n", error.c_str());
    return 1;
  }
  ::setenv(("FELIKS_COM" + std::to_string(kComPort)).c_str(), emu.SlavePath().c_str(), 1);
  TFeliksRMK dev;
  dev.SetConnectPwd("0000");
  dev.SetOperatorPwd("00000030");
  if (dev.Enable(kComPort, kBaud) != 0 || dev.EnterMode(1) != 0 || dev.OpenDay() != 0) {
    std::fprintf(stderr, "cannot connect to the emulator\n");
    return 1;
  }
  std::printf("receipt of %d items with name lines, %d receipt(s) per run\n", kItems, receipts);
  Figures unpaced;
  if (!Run(emu, dev, 0, receipts, unpaced)) {
    std::fprintf(stderr, "a receipt failed\n");
    return 1;
  }
  Print("unpaced", kBaud, unpaced);
  // Bare host, then driver, three times: both see the machine as it is at that moment.
  std::vector<double> shares;
  for (int round = 1; round <= 3; ++round) {
    feliks::bench::BareFigures bare;
    Figures paced;
    if (!feliks::bench::MeasureBareHost(kBaud, unpaced.commands, bare)) {
      std::fprintf(stderr, "the bare host failed\n");
      return 1;
    }
    if (!Run(emu, dev, kBaud, receipts, paced)) {
      std::fprintf(stderr, "a receipt failed\n");
      return 1;
    }
    const double driverRatio = paced.Ratio(kBaud);
    std::printf("round %d: bare host ratio %.3f (CPU %.1f us/command)\n", round, bare.Ratio(),
                bare.cpu * 1e6 / bare.commands);
    Print("  paced 115200 baud", kBaud, paced);
    std::printf("  driver / bare host %.3f\n", driverRatio / bare.Ratio());
    shares.push_back(driverRatio / bare.Ratio());
  }
  std::sort(shares.begin(), shares.end());
  std::printf("median driver / bare host, paced: %.3f (target <= 1.03)\n", shares[1]);
  std::printf("target: driver CPU <= 50 us/command\n");
  dev.ExitMode();
  dev.Disable();
  emu.Stop();
  return 0;
}
