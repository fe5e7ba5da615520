// The narrow face the link layer talks to: a byte stream with deadlines and a monotonic clock,
// and the line a command object connects and disconnects. TComm provides both over a serial
// port; tests provide them with a scripted register and a clock they advance themselves, so
// every time-out is exercised without real waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace feliks::device {

using Millis = std::chrono::milliseconds;

// Milliseconds since an arbitrary fixed point; never goes backwards, never wraps.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual Millis Now() const = 0;
  // Pauses the caller (the report waits poll the register at a fixed pace). A test clock
  // simply moves its time forward.
  virtual void Sleep(Millis duration) const = 0;
};

// The process's steady clock.
const MonotonicClock& SteadyClock();

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Writes all of `bytes`, giving up at `deadline` (a time on Clock()). True only when every
  // byte was accepted.
  virtual bool WriteBytes(std::string_view bytes, Millis deadline) = 0;
  // Blocks until at least one byte is available or `deadline` passes, then takes up to `max`
  // bytes. Returns how many were read: 0 means nothing arrived in time (or the read failed).
  virtual std::size_t ReadSome(char* buffer, std::size_t max, Millis deadline) = 0;
  // Discards received bytes not read yet (and a read in progress). Bytes written are left to
  // go out: on a real line they may still be in the output queue, like the EOT that ends a
  // transmission the next command follows at once.
  virtual bool PurgeBuffers() = 0;
  // Bytes received and not read yet.
  virtual std::size_t BytesWaiting() = 0;
  virtual const MonotonicClock& Clock() const = 0;
};

// A ByteStream that is connected to COM `port` before use and disconnected after: the serial
// port itself, or a stand-in (a scripted register, an emulator in the same process).
class SerialLine : public ByteStream {
 public:
  // 0, or the result code of the failure (1011: no such port, 1012: held by another program).
  virtual int Connect(int port, int baud) = 0;
  virtual void Disconnect() = 0;
  virtual bool IsConnected() const = 0;
  // Right after a failed Connect: what a person needs to know (the device and the operating
  // system's reason); empty when the line has nothing to add.
  virtual std::string ConnectFailure() const { return {}; }
};

}  // namespace feliks::device
