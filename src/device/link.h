// The link layer: one message out, one answer in, over a ByteStream.
//
// Driver to register (TransmitData):
//   purge; ENQ ->, <- ACK (up to 6 ENQs, 700 ms each, one outstanding at a time);
//   frame ->, <- ACK (500 ms); EOT ->.
// Register to driver (ReceiveData):
//   <- ENQ (answer time-out); ACK ->; <- frame (STX within 2000 ms, then 500 ms per byte);
//   purge; ACK ->; <- EOT (500 ms).
//
// Recovery policy of the handshake (the constants are below; what an operation does after a
// link failure is in link_recovery.h):
// - The handshake sends up to kEnqAttempts ENQs, one outstanding at a time: after a byte other
//   than ACK the next ENQ waits for kStrayQuiet of silence (within kEnqAckTimeout), skipping
//   stray bytes and taking an ACK among them, so a register still offering an answer to a host
//   that is gone (a killed process) falls in step with the first ENQ it hears. Silence anywhere
//   gives 1007, a wrong byte or a bad check byte gives 1014. The sender always ends with EOT and
//   the receiver purges after each frame, so the next exchange starts clean. A failed command is
//   reported to the caller.
// - Every wait of an exchange ends at the limit its command object sets (SetLimit), so an
//   operation whose recovery budget is spent sends no further ENQ.
//
// Purging drops unread input only. Our own output is never thrown away: after a beep, which
// the register does not answer, the next command starts at once while the beep's EOT may still
// be in the port's output queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "device/byte_stream.h"
#include "device/frame_codec.h"

namespace feliks::device {

inline constexpr Millis kEnqAckTimeout{700};       // wait for ACK after each ENQ
inline constexpr int kEnqAttempts = 6;             // ENQs before the register counts as silent
inline constexpr Millis kFrameAckTimeout{500};     // wait for ACK after a sent frame
inline constexpr Millis kAnswerTimeout{15000};     // default wait for the ENQ of an answer
inline constexpr Millis kFrameStartTimeout{2000};  // wait for STX of an answer frame
inline constexpr Millis kByteTimeout{500};         // wait for each further byte of a frame
inline constexpr Millis kEotTimeout{500};          // wait for EOT after the final ACK
inline constexpr Millis kZReportTimeout{40000};    // answer wait of the Z report
inline constexpr Millis kWriteTimeout{500};        // bound of every write on the link
// After a byte other than ACK to an ENQ: the next ENQ waits until the line has been quiet this
// long (and at most until that ENQ's window ends), so no reply to it is left in flight.
inline constexpr Millis kStrayQuiet{100};
// No limit on the waits of an exchange beyond the protocol's own.
inline constexpr Millis kNoLimit = Millis::max();

class Link {
 public:
  explicit Link(ByteStream& stream) : stream_(stream) {}

  // Sends one message: 0, 1007 (silence, failed write) or 1014 (refused frame).
  [[nodiscard]] int TransmitData(std::string_view message);
  // Receives one answer into `body`: 0, 1007 or 1014.
  [[nodiscard]] int ReceiveData(ByteString& body, Millis timeout);
  // Every wait of the exchanges that follow ends by `limit` (a time on the stream's clock); the
  // handshake sends no ENQ after it. kNoLimit: the protocol's own waits.
  void SetLimit(Millis limit) { limit_ = limit; }
  // Bytes other than ACK that the last TransmitData skipped while waiting for the register to
  // take its ENQ.
  std::size_t StrayBytes() const { return strayBytes_; }

  ByteStream& stream() { return stream_; }

 private:
  bool ReadByte(std::uint8_t& value, Millis timeout);
  bool WriteBytes(std::string_view bytes);
  bool WriteControl(std::uint8_t control);
  int Handshake();
  int ReadFrame(ByteString& body);
  // Drops unread input, ours and the port's.
  void Purge();

  // The wait that ends at `timeout` from now, or at limit_ when that is sooner.
  Millis Deadline(Millis timeout) const;

  ByteStream& stream_;
  Millis limit_ = kNoLimit;
  std::size_t strayBytes_ = 0;
  // Bytes read from the stream and not consumed yet (one read may bring several bytes).
  char pending_[256] = {};
  std::size_t pendingPos_ = 0;
  std::size_t pendingLen_ = 0;
};

}  // namespace feliks::device
