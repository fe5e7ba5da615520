// The rig's own share of an exchange: a bare host (no driver) runs sale-item commands against
// feliks::emu::Emulator over its pseudo-terminal, unpaced and paced at 115200 baud, and prints
// microseconds per command, elapsed time over the wire-time floor and the host thread's CPU time
// per command. The bare host makes the fewest system calls the handshake allows: one write per
// send and one blocking read per wait (no poll, no purge). What it shows above 1.0 paced is the
// emulator's and the pseudo-terminal's latency, and its CPU time is what the kernel charges any
// host for the handshake's calls on this machine; the rest of a driver benchmark's figures is the
// driver's. Reports only; nothing is asserted.
//
//   emu_link_bench [commands]   (default 2000)
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "device/frame_codec.h"
#include "emulator/emulator.h"

namespace {

using namespace std::chrono;

constexpr int kBaud = 115200;

class BareHost {
 public:
  explicit BareHost(const std::string& path) {
    FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (FFd >= 0 && tcgetattr(FFd, &tio) == 0) {
      cfmakeraw(&tio);
      tio.c_cc[VMIN] = 0;  // a read returns with the first byte, or empty after 2 s
      tio.c_cc[VTIME] = 20;
      tcsetattr(FFd, TCSANOW, &tio);
    }
  }
  ~BareHost() {
    if (FFd >= 0) ::close(FFd);
  }
  bool Ok() const { return FFd >= 0; }

  // One command the way the driver runs it; false on any deviation.
  bool Command(const std::string& message) {
    if (!Put("\x05") || Get() != 0x06) return false;
    if (!Put(feliks::device::BuildFrame(message)) || Get() != 0x06) return false;
    if (!Put("\x04") || Get() != 0x05 || !Put("\x06")) return false;
    feliks::device::FrameDecoder decoder;
    for (;;) {
      const auto b = Get();
      if (!b) return false;
      const auto status = decoder.Feed(*b);
      if (status == feliks::device::FrameDecoder::Status::kComplete) break;
      if (status == feliks::device::FrameDecoder::Status::kInvalid) return false;
    }
    return Put("\x06") && Get() == 0x04;
  }

 private:
  bool Put(const std::string& bytes) {
    return ::write(FFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::optional<std::uint8_t> Get() {
    if (FPos == FLen) {
      const ssize_t n = ::read(FFd, FBuffer, sizeof FBuffer);
      if (n <= 0) return std::nullopt;
      FPos = 0;
      FLen = static_cast<std::size_t>(n);
    }
    return FBuffer[FPos++];
  }
  int FFd = -1;
  std::uint8_t FBuffer[256] = {};
  std::size_t FPos = 0;
  std::size_t FLen = 0;
};

// A sale item of 1.00 x 1 in department 1, with the connection password 0000.
std::string ItemMessage() {
  return std::string("\x00\x00\x48\x00\x00\x00\x00\x01\x00\x00\x00\x00\x10\x00\x01", 15);
}

// CPU time of the calling thread, user and kernel; the emulator runs on a thread of its own.
double ThreadCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

bool Run(feliks::emu::Emulator& emu, BareHost& host, int baud, int commands) {
  emu.Control("pace " + std::to_string(baud));
  emu.ResetCounters();
  const auto start = steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (int i = 0; i < commands; ++i)
    if (!host.Command(ItemMessage())) return false;
  const double cpu = ThreadCpuSeconds() - cpuStart;
  const double elapsed = duration<double>(steady_clock::now() - start).count();
  const auto c = emu.Counters();
  const double floor = static_cast<double>(c.hostToRegister + c.registerToHost) * 10.0 / kBaud;
  std::printf(
      "%-18s %6d commands  %7.1f us/command  wire floor at %d baud %6.1f us/command"
      "  ratio %5.2f  host CPU %5.1f us/command\n",
      baud ? "paced 115200 baud" : "unpaced", commands, elapsed * 1e6 / commands, kBaud,
      floor * 1e6 / commands, elapsed / floor, cpu * 1e6 / commands);
  return true;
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
  BareHost host(emu.SlavePath());
  if (!host.Ok() || !host.Command(std::string("\x00\x00\x56\x01\x00\x00\x00\x30", 8)) ||
      !host.Command(std::string("\x00\x00\x92\x00\x01", 5))) {
    std::fprintf(stderr, "cannot open a receipt on the emulator\n");
    return 1;
  }
  if (!Run(emu, host, 0, commands) || !Run(emu, host, kBaud, commands)) {
    std::fprintf(stderr, "an exchange failed\n");
    return 1;
  }
  return 0;
}
