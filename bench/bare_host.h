// The bare host: the fewest system calls the handshake allows (one write per send, one blocking
// read per wait; no poll, no purge) and no driver, against feliks::emu::Emulator on its
// pseudo-terminal. Its paced ratio to the wire-time floor is what this machine's
// pseudo-terminal and scheduler cost any host; a driver benchmark divides its own ratio by the
// bare host's, measured in the same process just before, to show the driver's share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace feliks::emu {
class Emulator;
}

namespace feliks::bench {

struct BareFigures {
  int commands = 0;
  double elapsed = 0;  // seconds
  double floor = 0;    // seconds the counted bytes take on the wire
  double cpu = 0;      // seconds of the host thread, user and kernel
  double Ratio() const { return elapsed / floor; }
};

class BareHost {
 public:
  explicit BareHost(const std::string& path);
  ~BareHost();
  BareHost(const BareHost&) = delete;
  BareHost& operator=(const BareHost&) = delete;
  bool Ok() const { return FFd >= 0; }

  // One command the way the driver runs it; false on any deviation.
  bool Command(const std::string& message);
  // Registration mode with operator password 30, then a sale receipt: where sale items go.
  bool OpenSaleReceipt();

 private:
  bool Put(const std::string& bytes);
  std::optional<std::uint8_t> Get();
  int FFd = -1;
  std::uint8_t FBuffer[256] = {};
  std::size_t FPos = 0;
  std::size_t FLen = 0;
};

// A sale item of 1.00 x 1 in department 1, with the connection password 0000.
std::string SaleItemMessage();

// `commands` sale items in an open receipt against `emu` paced at `baud` (0: unpaced).
bool RunBareHost(emu::Emulator& emu, BareHost& host, int baud, int commands, BareFigures& out);

// The same on an emulator of its own, started and stopped here: the reference a driver
// benchmark takes before each of its own runs.
bool MeasureBareHost(int baud, int commands, BareFigures& out);

// CPU time of the calling thread, user and kernel, in seconds.
double ThreadCpuSeconds();

}  // namespace feliks::bench
