#include "check/model_line.h"

#include <algorithm>
#include <span>

#include "device/protocol.h"

namespace feliks::check {
namespace {

constexpr char kAck = static_cast<char>(device::Ctl::kAck);
constexpr char kEnq = static_cast<char>(device::Ctl::kEnq);
constexpr char kEot = static_cast<char>(device::Ctl::kEot);
constexpr char kNak = static_cast<char>(device::Ctl::kNak);

}  // namespace

device::Millis ModelLine::SkippingClock::Now() const {
  return device::SteadyClock().Now() + skipped_;
}

int ModelLine::Connect(int /*port*/, int /*baud*/) {
  connected_ = true;
  phase_ = Phase::kIdle;
  toHost_.clear();
  return 0;
}

bool ModelLine::WriteBytes(std::string_view bytes, device::Millis /*deadline*/) {
  if (!connected_) return false;
  for (const char c : bytes) Take(static_cast<std::uint8_t>(c));
  return true;
}

// The register's side: ACK an ENQ, take the frame, run it after the host's EOT, offer the answer
// with ENQ, send its frame after the host's ACK and end with EOT after the next.
void ModelLine::Take(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  switch (phase_) {
    case Phase::kIdle:
    case Phase::kAwaitAnswerAck:
      if (c == kEnq) {  // a new command (an answer still offered is dropped)
        toHost_ += kAck;
        decoder_.Reset();
        phase_ = Phase::kFrame;
      } else if (phase_ == Phase::kAwaitAnswerAck && c == kAck) {
        toHost_ += device::BuildFrame(answer_);
        phase_ = Phase::kAwaitFrameAck;
      }
      return;
    case Phase::kFrame:
      switch (decoder_.Feed(byte)) {
        case device::FrameDecoder::Status::kNeedMore:
          return;
        case device::FrameDecoder::Status::kComplete:
          message_ = decoder_.Message();
          toHost_ += kAck;
          phase_ = Phase::kAwaitEot;
          return;
        case device::FrameDecoder::Status::kInvalid:
          toHost_ += kNak;
          phase_ = Phase::kIdle;
          return;
      }
      return;
    case Phase::kAwaitEot: {
      if (c != kEot) return;
      const auto* data = reinterpret_cast<const std::uint8_t*>(message_.data());
      const auto answer = model_.Execute(std::span(data, message_.size()));
      if (!answer) {
        phase_ = Phase::kIdle;  // the beep: no answer
        return;
      }
      answer_.assign(answer->begin(), answer->end());
      toHost_ += kEnq;
      phase_ = Phase::kAwaitAnswerAck;
      return;
    }
    case Phase::kAwaitFrameAck:
      if (c == kAck) toHost_ += kEot;
      phase_ = Phase::kIdle;
      return;
  }
}

std::size_t ModelLine::ReadSome(char* buffer, std::size_t max, device::Millis /*deadline*/) {
  const std::size_t n = std::min(max, toHost_.size());
  std::copy_n(toHost_.data(), n, buffer);
  toHost_.erase(0, n);
  return n;
}

bool ModelLine::PurgeBuffers() {
  toHost_.clear();
  return true;
}

}  // namespace feliks::check
