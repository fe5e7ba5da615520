// The register's end of the serial line, as the link session sees it. The pseudo-terminal
// implements it (pty_posix.cpp); tests may implement it with a scripted host.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace feliks::emu {

using SteadyTime = std::chrono::steady_clock::time_point;

class RegisterPort {
 public:
  virtual ~RegisterPort() = default;
  // Blocks until at least one byte arrives, `deadline` passes or Interrupt() is called; then
  // takes up to `max` bytes. Returns how many were read (0: none in time, or interrupted).
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t max, SteadyTime deadline) = 0;
  // Writes every byte; false when the line will not take them.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
  // Drops bytes received and not read yet.
  virtual void DiscardInput() = 0;
  // Wakes a blocked Read (used to stop the server); safe from any thread.
  virtual void Interrupt() = 0;
};

}  // namespace feliks::emu
