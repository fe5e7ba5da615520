// A pseudo-terminal whose slave end is the register's serial port as the host sees it.
#pragma once

#include <memory>
#include <string>

#include "emulator/register_port.h"

namespace feliks::emu {

// Asks the system to wake the calling thread on time rather than up to 50 us late, so that a
// paced line keeps to its baud rate.
void TightenTimerSlack();

class PtyPort : public RegisterPort {
 public:
  // Opens a new pseudo-terminal with its slave in raw mode (bytes pass untouched, no echo);
  // nothing and a reason in `error` when the system has none to give.
  static std::unique_ptr<PtyPort> Open(std::string* error);
  ~PtyPort() override;

  const std::string& SlavePath() const { return FSlavePath; }
  // The register's own line speed: bytes the host sends while its end of the line is set to
  // another speed are noise the register never understands, so they are dropped. 0: any speed.
  void SetLineSpeed(int baud) { FLineSpeed = baud; }

  std::size_t Read(std::uint8_t* buffer, std::size_t max, SteadyTime deadline) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void DiscardInput() override;
  void Interrupt() override;

 private:
  PtyPort() = default;

  int FMaster = -1;
  // Kept open so the line does not hang up between two host sessions and keeps raw mode.
  int FSlave = -1;
  int FWake[2] = {-1, -1};  // self-pipe that wakes a blocked Read
  int FLineSpeed = 0;
  bool HostAtLineSpeed() const;
  std::string FSlavePath;
};

}  // namespace feliks::emu
