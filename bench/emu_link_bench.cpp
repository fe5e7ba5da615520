// The rig's own share of an exchange: a bare host (no driver, bare_host.h) runs sale-item
// commands against feliks::emu::Emulator over its pseudo-terminal, unpaced and paced at 115200
// baud, and prints microseconds per command, elapsed time over the wire-time floor and the host
// thread's CPU time per command. What it shows above 1.0 paced is the emulator's and the
// pseudo-terminal's latency, and its CPU time is what the kernel charges any host for the
// handshake's calls on this machine; the rest of a driver benchmark's figures is the driver's.
// Reports only; nothing is asserted.
//
//   emu_link_bench [commands]   (default 2000)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bare_host.h"
#include "emulator/emulator.h"

namespace {

constexpr int kBaud = 115200;

void Print(int baud, const feliks::bench::BareFigures& f) {
  std::printf(
      "%-18s %6d commands  %7.1f us/command  wire floor at %d baud %6.1f us/command"
      "  ratio %5.2f  host CPU %5.1f us/command\n",
      baud ? "paced 115200 baud" : "unpaced", f.commands, f.elapsed * 1e6 / f.commands, kBaud,
      f.floor * 1e6 / f.commands, f.Ratio(), f.cpu * 1e6 / f.commands);
}

}  // namespace

int main(int argc, char** argv) {
  const int commands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  feliks::emu::Emulator emu;
  std::string error;
  if (!emu.Start(&error)) {
    std::fprintf(stderr, "emulator: %s\n", error.c_str());
    return 1;
  }
  feliks::bench::BareHost host(emu.SlavePath());
  if (!host.Ok() || !host.OpenSaleReceipt()) {
    std::fprintf(stderr, "cannot open a receipt on the emulator\n");
    return 1;
  }
  for (int baud : {0, kBaud}) {
    feliks::bench::BareFigures f;
    if (!feliks::bench::RunBareHost(emu, host, baud, commands, f)) {
      std::fprintf(stderr, "an exchange failed\n");
      return 1;
    }
    Print(baud, f);
  }
  return 0;
}
