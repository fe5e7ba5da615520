/*
 * Plays the register's side of the link byte by byte. Each byte the driver writes moves a state
 * machine from the driver's ENQ, through its frame and EOT, to the register's own ENQ, answer
 * frame and closing EOT, and `faults` can bend each of these steps. Replies are queued in input_
 * for ReadSome to hand over. When that queue is empty, ReadSome advances the fake clock to the
 * deadline instead of waiting.
 */
#include "support/scripted_peer.h"

#include <algorithm>

namespace feliks::device::testing {

ScriptedPeer::ScriptedPeer() {
  // The length is given explicitly because the second byte is zero and would otherwise end the
  // literal.
  answer = [](const ByteString&) -> std::optional<ByteString> { return ByteString("\x55\x00", 2); };
}

std::string ScriptedPeer::DataHex(std::size_t i) const {
  // Skips the first three bytes of the message, which CodeOf reads up to; at() throws for an index
  // past the last message.
  return ToHex(std::string_view(messages.at(i)).substr(3));
}

void ScriptedPeer::SendReply(Reply r) {
  if (r == Reply::kAck) Send(Byte(Ctl::kAck));
  if (r == Reply::kNak) Send(Byte(Ctl::kNak));
}

bool ScriptedPeer::WriteBytes(std::string_view bytes, Millis) {
  if (unplugged) return false;
  written.append(bytes);
  for (char c : bytes) OnByte(static_cast<std::uint8_t>(c));
  return true;
}

int ScriptedPeer::Connect(int port, int) {
  if (unplugged) return 1011;
  if (connectResult != 0) return connectResult;
  connected = true;
  connectedPort = port;
  return 0;
}

void ScriptedPeer::OnByte(std::uint8_t b) {
  if (faults.deaf) return;
  // A new ENQ outside a frame starts over, whatever the last exchange left behind; one where
  // the frame should start means the driver missed our ACK and asks again.
  if (b == Byte(Ctl::kEnq) && (state_ != State::kReceiving || !frameStarted_))
    state_ = State::kIdle;
  switch (state_) {
    case State::kIdle:
      if (b != Byte(Ctl::kEnq)) return;
      ++enqCount;
      // Stray bytes are queued before the reply, so the driver reads them first.
      input_ += faults.strayBeforeEnqReply;
      faults.strayBeforeEnqReply.clear();
      {
        Reply r = Reply::kAck;
        if (!faults.enqReplies.empty()) {
          r = faults.enqReplies.front();
          faults.enqReplies.pop_front();
        }
        SendReply(r);
        // Only an ACK opens a frame. After a NAK or silence the peer stays idle, and the driver's
        // next ENQ takes the next queued reply.
        if (r == Reply::kAck) {
          decoder_.Reset();
          frameStarted_ = false;
          state_ = State::kReceiving;
        }
      }
      return;
    case State::kReceiving:
      frameStarted_ = true;
      switch (decoder_.Feed(b)) {
        case FrameDecoder::Status::kNeedMore:
          return;
        case FrameDecoder::Status::kComplete:
          messages.push_back(decoder_.Message());
          // The hook runs before the frame's reply goes out, so a fault it sets, frameReply
          // included, already applies to this message.
          if (onMessage) onMessage(messages.size(), messages.back());
          SendReply(faults.frameReply);
          state_ = faults.frameReply == Reply::kAck ? State::kAwaitEot : State::kIdle;
          // The answer is computed only for a frame that was ACKed, so a refused frame is never
          // run.
          if (state_ == State::kAwaitEot) pendingAnswer_ = answer(messages.back());
          return;
        case FrameDecoder::Status::kInvalid:
          // A broken frame is always NAKed, whatever frameReply says.
          Send(Byte(Ctl::kNak));
          state_ = State::kIdle;
          return;
      }
      return;
    case State::kAwaitEot:
      if (b != Byte(Ctl::kEot)) return;
      state_ = State::kIdle;
      // A nullopt answer leaves the register silent after the EOT.
      if (!pendingAnswer_ || faults.answerSilent) return;
      Send(faults.answerStartByte >= 0 ? static_cast<std::uint8_t>(faults.answerStartByte)
                                       : Byte(Ctl::kEnq));
      state_ = State::kAnswerEnqSent;
      return;
    case State::kAnswerEnqSent:
      if (b != Byte(Ctl::kAck)) return;
      state_ = State::kAnswerFrameSent;
      if (faults.frameStartSilent) return;
      {
        ByteString frame = BuildFrame(*pendingAnswer_);
        if (faults.badCheck) frame.back() = static_cast<char>(frame.back() ^ 0x5A);
        // Keeps the first half of the frame, for example 5 bytes of 10.
        if (faults.truncateFrame) frame.resize(frame.size() / 2);
        input_ += frame;
      }
      return;
    case State::kAnswerFrameSent:
      if (b != Byte(Ctl::kAck)) return;
      ++ackToAnswer;
      state_ = State::kIdle;
      if (faults.eotByte >= 0) {
        Send(static_cast<std::uint8_t>(faults.eotByte));
      } else if (!faults.noEot) {
        Send(Byte(Ctl::kEot));
      }
      return;
  }
}

std::size_t ScriptedPeer::ReadSome(char* buffer, std::size_t max, Millis deadline) {
  // An unplugged line loses whatever was queued.
  if (unplugged) input_.clear();
  if (input_.empty()) {
    // Nothing will come: the driver waits its whole time-out.
    if (deadline > clock.Now()) clock.Advance(deadline - clock.Now());
    return 0;
  }
  const std::size_t n = std::min(max, input_.size());
  std::copy_n(input_.begin(), n, buffer);
  input_.erase(0, n);
  return n;
}

bool ScriptedPeer::PurgeBuffers() {
  input_.clear();
  return true;
}

}  // namespace feliks::device::testing
