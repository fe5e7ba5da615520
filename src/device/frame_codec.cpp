/*
 * Turns messages into wire frames and back. EscapeBody and FrameCheckSum build the body and check
 * byte that BuildFrame wraps in STX and ETX. FrameDecoder is a byte-by-byte state machine: STX,
 * then body with DLE escapes, then ETX, then the check byte, ending in kDone. The next Feed after
 * kDone resets the decoder.
 */
#include "device/frame_codec.h"

#include "device/protocol.h"

namespace feliks::device {

namespace {
bool NeedsEscape(std::uint8_t b) {
  return b == Byte(Ctl::kDle) || b == Byte(Ctl::kEtx);
}
}  // namespace

ByteString EscapeBody(std::string_view message) {
  ByteString out;
  out.reserve(message.size() + 4);
  for (char c : message) {
    if (NeedsEscape(static_cast<std::uint8_t>(c))) out.push_back(static_cast<char>(Ctl::kDle));
    out.push_back(c);
  }
  return out;
}

std::uint8_t FrameCheckSum(std::string_view escapedBody) {
  // Starting from ETX gives the same result as XORing it in last. For example, the body 00 00 49
  // 00 00 00 00 10 10 00 gives 49^10^10^03 = 4A.
  std::uint8_t x = Byte(Ctl::kEtx);
  for (char c : escapedBody) x ^= static_cast<std::uint8_t>(c);
  return x;
}

ByteString BuildFrame(std::string_view message) {
  const ByteString body = EscapeBody(message);
  ByteString frame;
  frame.reserve(body.size() + 3);
  frame.push_back(static_cast<char>(Ctl::kStx));
  frame += body;
  frame.push_back(static_cast<char>(Ctl::kEtx));
  frame.push_back(static_cast<char>(FrameCheckSum(body)));
  return frame;
}

void FrameDecoder::Reset() {
  phase_ = Phase::kStart;
  status_ = Status::kNeedMore;
  error_ = Error::kNone;
  check_ = 0;
  message_.clear();
}

FrameDecoder::Status FrameDecoder::Finish(Status status, Error error) {
  phase_ = Phase::kDone;
  status_ = status;
  error_ = error;
  return status;
}

FrameDecoder::Status FrameDecoder::Feed(std::uint8_t byte) {
  // A finished frame, good or bad, is discarded here, so a caller can keep feeding without calling
  // Reset.
  if (phase_ == Phase::kDone) Reset();
  switch (phase_) {
    case Phase::kStart:
      // A first byte other than STX is not skipped: the frame fails at once.
      if (byte != Byte(Ctl::kStx)) return Finish(Status::kInvalid, Error::kNotStx);
      phase_ = Phase::kBody;
      return status_;
    case Phase::kCheck:
      return byte == check_ ? Finish(Status::kComplete, Error::kNone)
                            : Finish(Status::kInvalid, Error::kBadCheck);
    case Phase::kEscaped:
      // The escaped byte is stored as data even when it is DLE or ETX, and it still enters the
      // check because the check covers the bytes as sent.
      check_ ^= byte;
      message_.push_back(static_cast<char>(byte));
      phase_ = Phase::kBody;
      break;
    case Phase::kBody:
      // DLE and ETX enter the check but not the message.
      check_ ^= byte;
      if (byte == Byte(Ctl::kDle)) {
        phase_ = Phase::kEscaped;
      } else if (byte == Byte(Ctl::kEtx)) {
        phase_ = Phase::kCheck;
      } else {
        message_.push_back(static_cast<char>(byte));
      }
      break;
    case Phase::kDone:
      break;
  }
  // The check runs after each body byte, so a run without ETX stops just past kMaxMessageBytes
  // instead of growing without bound.
  if (message_.size() > kMaxMessageBytes) return Finish(Status::kInvalid, Error::kTooLong);
  return status_;
}

FrameDecoder::Status FrameDecoder::Feed(std::string_view bytes, std::size_t& consumed) {
  consumed = 0;
  Status s = status_;
  if (bytes.empty() && phase_ == Phase::kDone) Reset();
  while (consumed < bytes.size()) {
    s = Feed(static_cast<std::uint8_t>(bytes[consumed++]));
    if (s != Status::kNeedMore) break;
  }
  return s;
}

bool DecodeFrame(std::string_view frame, ByteString& message) {
  FrameDecoder decoder;
  std::size_t consumed = 0;
  const bool ok =
      decoder.Feed(frame, consumed) == FrameDecoder::Status::kComplete && consumed == frame.size();
  message = ok ? decoder.Message() : ByteString{};
  return ok;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace feliks::device
