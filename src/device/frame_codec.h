// The frame: how one message travels on the wire. Pure functions over bytes, no I/O, no state
// beyond the decoder's own; the register emulator uses the same code.
//
//   +------+--------------------------------------+------+-------+
//   | STX  | body: the message, escaped           | ETX  | check |
//   | 0x02 | DLE (0x10) inserted before every     | 0x03 | 1 byte|
//   |      | message byte 0x10 (DLE) or 0x03 (ETX)|      |       |
//   +------+--------------------------------------+------+-------+
//   check = XOR of every byte after STX up to and including ETX, as sent (escapes included);
//           equivalently XOR of the escaped body, XOR 0x03.
//
// STX (0x02) inside the body is NOT escaped; only DLE and ETX are.
//
// Example (also a test vector): cash in of 10.00 with connection password 0000. Message
//   00 00 | 49 | 00 00 00 00 10 00          (password, command 0x49, 0x00 + amount 1000 BCD)
// Frame
//   02 | 00 00 49 00 00 00 00 10 10 00 | 03 | 4A
// where the amount byte 0x10 travels as 10 10 and 4A = 49 ^ 10 ^ 10 ^ 03.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace feliks::device {

// Byte strings (messages, frames, answers) are kept in std::string, one char per byte.
using ByteString = std::string;

// The longest message the decoder accepts; a longer run of bytes without ETX is garbage.
inline constexpr std::size_t kMaxMessageBytes = 4096;

// The body as sent: DLE before every 0x10 and 0x03.
ByteString EscapeBody(std::string_view message);
// XOR of the escaped body, XOR ETX.
std::uint8_t FrameCheckSum(std::string_view escapedBody);
// STX + escaped body + ETX + check byte.
ByteString BuildFrame(std::string_view message);

// Incremental decoder of one frame, fed byte by byte as they arrive.
class FrameDecoder {
 public:
  enum class Status {
    kNeedMore,  // frame not finished yet
    kComplete,  // Message() holds the unescaped message
    kInvalid,   // see Error(); the frame is rejected
  };
  enum class Error { kNone, kNotStx, kBadCheck, kTooLong };

  // Feeds one byte. After kComplete or kInvalid the next Feed starts a new frame.
  Status Feed(std::uint8_t byte);
  // Feeds bytes until the frame is complete or invalid; `consumed` gets how many were taken.
  Status Feed(std::string_view bytes, std::size_t& consumed);
  void Reset();

  Status status() const { return status_; }
  Error error() const { return error_; }
  // True once STX has been seen (the frame has begun).
  bool Started() const { return phase_ != Phase::kStart; }
  const ByteString& Message() const { return message_; }
  // The check byte computed over the bytes received so far (after STX).
  std::uint8_t RunningCheck() const { return check_; }

 private:
  enum class Phase { kStart, kBody, kEscaped, kCheck, kDone };
  Status Finish(Status status, Error error);

  Phase phase_ = Phase::kStart;
  Status status_ = Status::kNeedMore;
  Error error_ = Error::kNone;
  std::uint8_t check_ = 0;
  ByteString message_;
};

// Convenience for tests and tools: decodes a whole frame, true when it is complete and valid.
bool DecodeFrame(std::string_view frame, ByteString& message);

// Hex dump "02 00 3F" for logs and test failure messages.
std::string ToHex(std::string_view bytes);

}  // namespace feliks::device
