/*
 * Drives the emulator's pseudo-terminal with raw reads and writes and no driver. Command runs one
 * exchange a byte at a time through Put and Get, and RunBareHost times a run of sale-item
 * commands, turning the emulator's byte counters into a wire-time floor. Get shares one buffer
 * (FPos, FLen) across every wait. Callers open a sale receipt with OpenSaleReceipt before sending
 * items.
 */
#include "bare_host.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "device/frame_codec.h"
#include "emulator/emulator.h"

namespace feliks::bench {

BareHost::BareHost(const std::string& path) {
  // If the open fails, FFd stays negative, Ok() is false and every Put and Get fails.
  FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (FFd >= 0 && tcgetattr(FFd, &tio) == 0) {
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;  // a read returns with the first byte, or empty after 2 s
    tio.c_cc[VTIME] = 20;
    tcsetattr(FFd, TCSANOW, &tio);
  }
}

BareHost::~BareHost() {
  if (FFd >= 0) ::close(FFd);
}

bool BareHost::Command(const std::string& message) {
  // The exchange: 0x05 answered by 0x06, the frame answered by 0x06, then 0x04 answered by 0x05
  // and acknowledged with 0x06. Any other byte, or a timeout, gives false.
  if (!Put("\x05") || Get() != 0x06) return false;
  if (!Put(device::BuildFrame(message)) || Get() != 0x06) return false;
  if (!Put("\x04") || Get() != 0x05 || !Put("\x06")) return false;
  device::FrameDecoder decoder;
  for (;;) {
    const auto b = Get();
    if (!b) return false;
    const auto status = decoder.Feed(*b);
    if (status == device::FrameDecoder::Status::kComplete) break;
    if (status == device::FrameDecoder::Status::kInvalid) return false;
  }
  // After the reply frame decodes, the host acknowledges it and expects 0x04 to close the
  // exchange.
  return Put("\x06") && Get() == 0x04;
}

bool BareHost::OpenSaleReceipt() {
  return Command(std::string("\x00\x00\x56\x01\x00\x00\x00\x30", 8)) &&
         Command(std::string("\x00\x00\x92\x00\x01", 5));
}

bool BareHost::Put(const std::string& bytes) {
  return ::write(FFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

std::optional<std::uint8_t> BareHost::Get() {
  // The port is read only once the buffer is drained; a read of 0 means the 2 s timeout passed
  // with no byte.
  if (FPos == FLen) {
    const ssize_t n = ::read(FFd, FBuffer, sizeof FBuffer);
    if (n <= 0) return std::nullopt;
    FPos = 0;
    FLen = static_cast<std::size_t>(n);
  }
  return FBuffer[FPos++];
}

std::string SaleItemMessage() {
  return std::string("\x00\x00\x48\x00\x00\x00\x00\x01\x00\x00\x00\x00\x10\x00\x01", 15);
}

double ThreadCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

bool RunBareHost(emu::Emulator& emu, BareHost& host, int baud, int commands, BareFigures& out) {
  constexpr int kFloorBaud = 115200;
  emu.Control("pace " + std::to_string(baud));
  emu.ResetCounters();
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (int i = 0; i < commands; ++i)
    if (!host.Command(SaleItemMessage())) return false;
  out.cpu = ThreadCpuSeconds() - cpuStart;
  out.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto c = emu.Counters();
  // Each byte takes 10 bits: 3000 bytes at 115200 baud gives a floor of about 0.26 s. Unpaced
  // (baud 0), the floor is taken at 115200 so the ratio stays finite.
  out.floor = static_cast<double>(c.hostToRegister + c.registerToHost) * 10.0 /
              (baud > 0 ? baud : kFloorBaud);
  out.commands = commands;
  return true;
}

bool MeasureBareHost(int baud, int commands, BareFigures& out) {
  emu::Emulator emu;
  std::string error;
  if (!emu.Start(&error)) {
    std::fprintf(stderr, "emulator: %s\n", error.c_str());
    return false;
  }
  bool ok = false;
  {
    BareHost host(emu.SlavePath());
    ok = host.Ok() && host.OpenSaleReceipt() && RunBareHost(emu, host, baud, commands, out);
  }
  emu.Stop();
  return ok;
}

}  // namespace feliks::bench
