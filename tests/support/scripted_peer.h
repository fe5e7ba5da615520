// A register on the other end of a SerialLine, reacting byte by byte to what the driver writes,
// with a clock that only moves when the driver waits. Faults are set per exchange, so a test
// states exactly which byte goes wrong and checks the code and the (simulated) time spent.
//
// The register's answers come from `answer`: a fixed script in the link and command tests, the
// emulator's register model in the driver tests (emulated_register.h).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/byte_stream.h"
#include "device/frame_codec.h"
#include "device/protocol.h"

namespace feliks::device::testing {

class FakeClock final : public MonotonicClock {
 public:
  Millis Now() const override { return now_; }
  void Sleep(Millis d) const override { now_ += d; }
  void Advance(Millis d) { now_ += d; }

 private:
  mutable Millis now_{1000000};
};

// What the register sends where the driver waits for ACK.
enum class Reply { kAck, kNak, kSilence };

struct PeerFaults {
  bool deaf = false;               // the register is off: takes no byte, sends nothing. Set
                                   // by onMessage: that message is run, then silence.
  std::deque<Reply> enqReplies;    // one per ENQ of the driver; ACK when empty
  Reply frameReply = Reply::kAck;  // after the driver's frame
  bool answerSilent = false;       // runs the command, never starts the answer
  int answerStartByte = -1;        // >= 0: sent instead of ENQ to start the answer
  bool frameStartSilent = false;   // ACKs nothing: no STX after the driver's ACK
  bool truncateFrame = false;      // stops in the middle of the answer frame
  bool badCheck = false;           // flips the check byte of the answer
  bool noEot = false;              // no EOT after the driver's final ACK
  int eotByte = -1;                // >= 0: sent instead of EOT
  // Sent once, just before the reply to the driver's next ENQ: what the register still offers
  // to a host that is gone (its ENQ crossing the driver's, the rest of an answer frame). Like
  // the emulator, the register then drops that answer and serves the driver.
  std::string strayBeforeEnqReply;
};

class ScriptedPeer final : public SerialLine {
 public:
  // Answer body for a received message; nothing: the register stays silent (beep).
  using Answerer = std::function<std::optional<ByteString>(const ByteString& message)>;
  // Called for each message the register accepts, before it runs the message: `number` counts
  // from 1. A test may change `faults` here; they apply from this message's answer on.
  using MessageHook = std::function<void(std::size_t number, const ByteString& message)>;

  ScriptedPeer();

  PeerFaults faults;                 // applies to the next exchanges until changed
  Answerer answer;                   // default: 55 00
  MessageHook onMessage;             // default: none
  std::vector<ByteString> messages;  // every message the register accepted
  std::string written;               // every byte the driver wrote
  int enqCount = 0;
  int ackToAnswer = 0;  // ACKs the driver sent after an answer frame
  FakeClock clock;
  // The line: a peer starts connected, so a test may run commands without Enable. Connect
  // answers `connectResult` (1011: no such port) and then stays as it was.
  bool connected = true;
  // The adapter is pulled out: every write fails at once, nothing arrives, and Connect answers
  // 1011 ("Порт недоступен") until it is back.
  bool unplugged = false;
  int connectResult = 0;
  int connectedPort = 0;

  // Data part of message i (after password and command code), in hex.
  std::string DataHex(std::size_t i) const;
  std::uint8_t CodeOf(std::size_t i) const { return static_cast<std::uint8_t>(messages.at(i)[2]); }

  bool WriteBytes(std::string_view bytes, Millis deadline) override;
  std::size_t ReadSome(char* buffer, std::size_t max, Millis deadline) override;
  bool PurgeBuffers() override;
  std::size_t BytesWaiting() override { return input_.size(); }
  const MonotonicClock& Clock() const override { return clock; }
  int Connect(int port, int baud) override;
  void Disconnect() override { connected = false; }
  bool IsConnected() const override { return connected; }

 private:
  enum class State { kIdle, kReceiving, kAwaitEot, kAnswerEnqSent, kAnswerFrameSent };
  void OnByte(std::uint8_t b);
  void Send(std::uint8_t b) { input_.push_back(static_cast<char>(b)); }
  void SendReply(Reply r);

  State state_ = State::kIdle;
  bool frameStarted_ = false;  // kReceiving: a byte of the driver's frame has come
  FrameDecoder decoder_;
  std::optional<ByteString> pendingAnswer_;
  std::string input_;  // bytes on their way to the driver
};

}  // namespace feliks::device::testing
