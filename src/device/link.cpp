#include "device/link.h"

#include <algorithm>

#include "core/result_codes.h"
#include "device/protocol.h"

namespace feliks::device {

Millis Link::Deadline(Millis timeout) const {
  const Millis now = stream_.Clock().Now();
  return limit_ - now < timeout ? limit_ : now + timeout;
}

bool Link::ReadByte(std::uint8_t& value, Millis timeout) {
  if (pendingPos_ == pendingLen_) {
    pendingPos_ = 0;
    pendingLen_ = stream_.ReadSome(pending_, sizeof pending_, Deadline(timeout));
    if (pendingLen_ == 0) return false;
  }
  value = static_cast<std::uint8_t>(pending_[pendingPos_++]);
  return true;
}

bool Link::WriteBytes(std::string_view bytes) {
  return stream_.WriteBytes(bytes, Deadline(kWriteTimeout));
}

bool Link::WriteControl(std::uint8_t control) {
  const char c = static_cast<char>(control);
  return WriteBytes(std::string_view(&c, 1));
}

void Link::Purge() {
  stream_.PurgeBuffers();
  pendingPos_ = pendingLen_ = 0;
}

int Link::Handshake() {
  for (int attempt = 0; attempt < kEnqAttempts; ++attempt) {
    if (stream_.Clock().Now() >= limit_) break;
    if (!WriteControl(Byte(Ctl::kEnq))) return rc::kNoAnswer;
    // A byte other than ACK is a refusal, unless more follow: then they are stray, what the
    // register still offers to a host that is gone (its ENQ crossing ours, the rest of an answer
    // frame). The register drops such an answer when it hears our ENQ and acknowledges that
    // ENQ, so an ACK among them, inside this ENQ's window, is the reply to it. Sending the next
    // ENQ before the line is quiet would leave that ACK to be taken for the reply to the next
    // ENQ, and every ACK after it would answer the wrong byte.
    const Millis windowEnd = stream_.Clock().Now() + kEnqAckTimeout;
    Millis wait = kEnqAckTimeout;
    std::uint8_t reply = 0;
    while (ReadByte(reply, wait)) {
      if (reply == Byte(Ctl::kAck)) return 0;
      ++strayBytes_;
      const Millis left = windowEnd - stream_.Clock().Now();
      if (left <= Millis(0)) break;
      wait = std::min(kStrayQuiet, left);
    }
  }
  return rc::kNoAnswer;
}

int Link::TransmitData(std::string_view message) {
  const ByteString frame = BuildFrame(message);  // ready before the register says go
  Purge();
  strayBytes_ = 0;
  int result = Handshake();
  if (result == 0) {
    if (!WriteBytes(frame)) {
      result = rc::kNoAnswer;
    } else {
      std::uint8_t reply = 0;
      if (!ReadByte(reply, kFrameAckTimeout)) {
        result = rc::kNoAnswer;
      } else if (reply != Byte(Ctl::kAck)) {
        result = rc::kProtocolError;
      }
    }
  }
  WriteControl(Byte(Ctl::kEot));  // ends the transmission whatever happened
  return result;
}

int Link::ReadFrame(ByteString& body) {
  std::uint8_t b = 0;
  if (!ReadByte(b, kFrameStartTimeout)) return rc::kNoAnswer;
  FrameDecoder decoder;
  if (decoder.Feed(b) != FrameDecoder::Status::kNeedMore) return rc::kProtocolError;
  for (;;) {
    if (!ReadByte(b, kByteTimeout)) return rc::kNoAnswer;
    switch (decoder.Feed(b)) {
      case FrameDecoder::Status::kNeedMore:
        continue;
      case FrameDecoder::Status::kComplete:
        body = decoder.Message();
        return 0;
      case FrameDecoder::Status::kInvalid:
        return rc::kProtocolError;
    }
  }
}

int Link::ReceiveData(ByteString& body, Millis timeout) {
  body.clear();
  std::uint8_t b = 0;
  if (!ReadByte(b, timeout)) return rc::kNoAnswer;
  if (b != Byte(Ctl::kEnq)) {
    Purge();
    return rc::kProtocolError;
  }
  if (!WriteControl(Byte(Ctl::kAck))) return rc::kNoAnswer;
  int result = ReadFrame(body);
  Purge();
  if (result != rc::kNoAnswer) {
    // A whole frame arrived (good or bad check byte): acknowledge it and expect EOT.
    WriteControl(Byte(Ctl::kAck));
    if (ReadByte(b, kEotTimeout) && b != Byte(Ctl::kEot)) result = rc::kProtocolError;
  }
  if (result != 0) body.clear();
  return result;
}

}  // namespace feliks::device
