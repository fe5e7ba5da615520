// A tiny host for tests: opens the emulator's pty slave and runs one command the way the
// driver does (ENQ attempts, frame, ACK, EOT, then the register's answer), with the shared
// frame codec. Every wait has a deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/bcd.h"

namespace feliks::emu::testing {

struct HostResult {
  int code = 0;  // 0, 1007 (no answer) or 1014 (protocol error)
  Bytes answer;
  int enqsSent = 0;
};

class ScriptedHost {
 public:
  ScriptedHost() = default;
  ~ScriptedHost();
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  bool Open(const std::string& path);
  HostResult Command(const Bytes& message,
                     std::chrono::milliseconds answerTimeout = std::chrono::milliseconds(3000));
  std::uint64_t BytesWritten() const { return FWritten; }
  std::uint64_t BytesRead() const { return FRead; }

 private:
  bool Write(const Bytes& bytes);
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds timeout);
  void Purge();
  int Transmit(const Bytes& message, int& enqsSent);
  int Receive(Bytes& answer, std::chrono::milliseconds timeout);

  int FFd = -1;
  std::uint64_t FWritten = 0;
  std::uint64_t FRead = 0;
};

}  // namespace feliks::emu::testing
