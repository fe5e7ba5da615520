// The emulator's register model behind a line of its own, in the caller's thread: the check runs
// its battery against it to learn what the emulator answers for the same model, so every
// difference a real register shows is measured against the same commands. The line plays the
// register's side of the handshake synchronously; nothing on it ever waits, and the report waits
// pass on a clock of its own instead of sleeping.
#pragma once

#include <string>

#include "device/byte_stream.h"
#include "device/frame_codec.h"
#include "emulator/register_model.h"

namespace feliks::check {

class ModelLine final : public device::SerialLine {
 public:
  explicit ModelLine(emu::RegisterModel& model) : model_(model) {}

  int Connect(int port, int baud) override;
  void Disconnect() override { connected_ = false; }
  bool IsConnected() const override { return connected_; }

  bool WriteBytes(std::string_view bytes, device::Millis deadline) override;
  std::size_t ReadSome(char* buffer, std::size_t max, device::Millis deadline) override;
  bool PurgeBuffers() override;
  std::size_t BytesWaiting() override { return toHost_.size(); }
  const device::MonotonicClock& Clock() const override { return clock_; }

 private:
  // The steady clock plus the time the caller has slept on it, without sleeping.
  class SkippingClock final : public device::MonotonicClock {
   public:
    device::Millis Now() const override;
    void Sleep(device::Millis duration) const override { skipped_ += duration; }

   private:
    mutable device::Millis skipped_{0};
  };
  enum class Phase { kIdle, kFrame, kAwaitEot, kAwaitAnswerAck, kAwaitFrameAck };
  void Take(std::uint8_t byte);

  emu::RegisterModel& model_;
  SkippingClock clock_;
  bool connected_ = false;
  Phase phase_ = Phase::kIdle;
  device::FrameDecoder decoder_;
  device::ByteString message_;
  device::ByteString answer_;
  std::string toHost_;
};

}  // namespace feliks::check
