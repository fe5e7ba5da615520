// The register's side of the link: answers the host's ENQ, takes its frame, acknowledges it,
// runs the message and sends the answer in a handshake of its own.
//
//   host                         register
//   ENQ  ---------------------->
//        <----------------------  ACK
//   STX body ETX check -------->                 (frame_codec.h)
//        <----------------------  ACK            (any other byte: refused)
//   EOT  ---------------------->
//        <----------------------  ENQ            (the answer)
//   ACK  ---------------------->
//        <----------------------  STX body ETX check
//   ACK  ---------------------->
//        <----------------------  EOT
//
// Time-outs of the register side: 2 s for STX after the ACK of an ENQ, 500 ms between the
// bytes of a frame and for each ACK and EOT; an unanswered ENQ of the register is repeated up to
// kAnswerEnqAttempts times. An ENQ from the host while the register waits for an ACK means the
// host has given up on the answer and starts a new command: the register drops its answer.
//
// Faults are injected here on demand; pacing holds every byte for 10 bit times of the given
// baud rate so that an exchange lasts as long as on the wire.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bcd.h"
#include "register_port.h"

namespace feliks::emu {

struct LinkFaults {
  bool silent = false;  // ignore every byte from the host
  int refuseEnqs = 0;   // answer NAK to this many host ENQs
  int wrongAcks = 0;    // acknowledge this many host frames with wrongAckByte
  std::uint8_t wrongAckByte = 0x15;
  int badChecks = 0;  // send this many answers with a wrong check byte
  int noEots = 0;     // end this many answers without EOT
  int noAnswers = 0;  // run this many commands but never answer them
  int baud = 0;       // pacing: 0 = as fast as the line goes
};

struct ByteCounters {
  std::uint64_t hostToRegister = 0;
  std::uint64_t registerToHost = 0;
};

class LinkSession {
 public:
  // Runs one message; nothing when the command has no answer.
  using Execute = std::function<std::optional<Bytes>(std::span<const std::uint8_t> message)>;
  // Receives each transcript line as it is written ("> 05 ENQ", "< 06 ACK", ...).
  using TranscriptSink = std::function<void(std::string_view line)>;

  static constexpr int kAnswerEnqAttempts = 5;

  LinkSession(RegisterPort& port, Execute execute, TranscriptSink sink = {});

  // Serves the host until Stop(); returns within one read time-out of Stop().
  void Serve();
  void Stop();

  LinkFaults Faults() const;
  void SetFaults(const LinkFaults& faults);
  // Changes the faults in place, atomically with respect to the serving thread.
  template <class F>
  void UpdateFaults(F&& change) {
    std::lock_guard lock(FMutex);
    change(FFaults);
  }
  ByteCounters Counters() const;
  void ResetCounters();
  std::vector<std::string> Transcript() const;
  void ClearTranscript();

 private:
  enum class Next { kIdle, kHostEnq };
  Next HandleEnq();
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds timeout);
  bool WriteBytes(std::span<const std::uint8_t> bytes, std::string_view note = {},
                  const std::vector<bool>* masked = nullptr);
  Next SendAnswer(const Bytes& answer, bool passwordAnswer);
  void UnreadByte();
  // Logs a frame from the host with its passwords masked.
  void LogHostFrame(std::span<const std::uint8_t> raw, std::string_view message,
                    std::string_view note);
  void WaitForEot();
  // `masked` marks bytes shown as "**" (passwords).
  void Log(char direction, std::span<const std::uint8_t> bytes, std::string_view note = {},
           const std::vector<bool>* masked = nullptr);
  void PaceRead(std::size_t count);
  void PaceWrite(std::size_t count);
  int PacedBaud() const;
  static SteadyTime::duration WireTime(std::size_t count, int baud);
  // Takes one from a fault counter; true when the fault applies now.
  bool TakeFault(int LinkFaults::*counter);

  RegisterPort& FPort;
  Execute FExecute;
  TranscriptSink FSink;
  std::atomic<bool> FStopping{false};
  mutable std::mutex FMutex;  // faults, counters, transcript
  LinkFaults FFaults;
  ByteCounters FCounters;
  std::vector<std::string> FTranscript;
  SteadyTime FWireFree{};        // when the paced line is free again
  SteadyTime::duration FLate{};  // how late the last pacing sleep woke
  Bytes FIn;                     // last chunk read from the port
  std::size_t FInPos = 0;        // next unread byte of FIn
};

}  // namespace feliks::emu
