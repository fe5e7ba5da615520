/*
 * Runs one command the way the driver does. Command calls Transmit, which empties the line, sends
 * up to six ENQs waiting 700 ms each for an ACK, then the frame built by the shared codec and
 * waits for its ACK, and ends with EOT. Only when that returns 0 does Receive wait for the
 * register's ENQ, ACK it, decode the frame byte by byte, ACK it and check the closing EOT. Write
 * and ReadByte wait on the non-blocking descriptor with poll under deadlines and count only the
 * bytes that actually moved, which the tests compare with the emulator's counters.
 */
#include "scripted_host_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "device/frame_codec.h"

namespace feliks::emu::testing {
namespace {

using namespace std::chrono;
using Status = device::FrameDecoder::Status;

constexpr std::uint8_t kEnq = 0x05, kAck = 0x06, kEot = 0x04, kStx = 0x02;
constexpr int kEnqAttempts = 6;
constexpr milliseconds kEnqAckTimeout{700};
constexpr milliseconds kByteTimeout{500};
constexpr milliseconds kFrameStartTimeout{2000};
constexpr int kNoAnswer = 1007;
constexpr int kProtocolError = 1014;

}  // namespace

ScriptedHost::~ScriptedHost() {
  if (FFd >= 0) ::close(FFd);
}

bool ScriptedHost::Open(const std::string& path) {
  // O_NONBLOCK lets a read return at once when nothing is there, so every wait is a poll with a
  // deadline and never a blocking read.
  FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (FFd < 0) return false;
  termios tio{};
  if (tcgetattr(FFd, &tio) != 0) return false;
  // Raw mode keeps the line discipline from echoing or taking bytes such as 0x04 (EOT) or 0x03 as
  // control characters.
  cfmakeraw(&tio);
  return tcsetattr(FFd, TCSANOW, &tio) == 0;
}

bool ScriptedHost::Write(const Bytes& bytes) {
  std::size_t done = 0;
  const auto deadline = steady_clock::now() + milliseconds(1000);
  // Gives up after one second: a short write returns false, yet the bytes already written still
  // count in FWritten.
  while (done < bytes.size() && steady_clock::now() < deadline) {
    const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      // A failed or empty write waits up to 10 ms for room, then tries again.
      pollfd p{FFd, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
  FWritten += done;
  return done == bytes.size();
}

std::optional<std::uint8_t> ScriptedHost::ReadByte(milliseconds timeout) {
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    std::uint8_t b = 0;
    // Reads before polling, so a byte already waiting is taken even with a zero timeout.
    if (::read(FFd, &b, 1) == 1) {
      ++FRead;
      return b;
    }
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{FFd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

void ScriptedHost::Purge() {
  // Drops unread and unsent bytes, so a stray byte left from an earlier exchange cannot be read as
  // this exchange's ACK.
  tcflush(FFd, TCIOFLUSH);
}

int ScriptedHost::Transmit(const Bytes& message, int& enqsSent) {
  Purge();
  bool acknowledged = false;
  for (int i = 0; i < kEnqAttempts && !acknowledged; ++i) {
    Write({kEnq});
    ++enqsSent;
    const auto b = ReadByte(kEnqAckTimeout);
    // Any byte but ACK counts as a refusal, and another ENQ goes out.
    acknowledged = b && *b == kAck;
  }
  int code = kNoAnswer;
  if (acknowledged) {
    const std::string frame = device::BuildFrame(std::string(message.begin(), message.end()));
    Write(Bytes(frame.begin(), frame.end()));
    const auto b = ReadByte(kByteTimeout);
    // No byte gives 1007, ACK gives 0, any other byte gives 1014.
    code = !b ? kNoAnswer : *b == kAck ? 0 : kProtocolError;
  }
  // EOT goes out even when no ENQ was acknowledged.
  Write({kEot});
  return code;
}

int ScriptedHost::Receive(Bytes& answer, milliseconds timeout) {
  const auto enq = ReadByte(timeout);
  if (!enq) return kNoAnswer;
  if (*enq != kEnq) return kProtocolError;
  Write({kAck});
  const auto stx = ReadByte(kFrameStartTimeout);
  if (!stx) return kNoAnswer;
  if (*stx != kStx) return kProtocolError;
  device::FrameDecoder decoder;
  // The STX is fed to the decoder too, so it sees the whole frame from its start.
  decoder.Feed(*stx);
  int code = kNoAnswer;
  for (;;) {
    const auto b = ReadByte(kByteTimeout);
    if (!b) return kNoAnswer;
    const Status s = decoder.Feed(*b);
    if (s == Status::kNeedMore) continue;
    code = s == Status::kComplete ? 0 : kProtocolError;
    break;
  }
  // The answer is filled even when the frame ended in a protocol error.
  const std::string& body = decoder.Message();
  answer.assign(body.begin(), body.end());
  Purge();
  Write({kAck});
  const auto eot = ReadByte(kByteTimeout);
  // A missing EOT leaves the code as it was, so an answer already received still counts.
  if (eot && *eot != kEot) code = kProtocolError;
  return code;
}

HostResult ScriptedHost::Command(const Bytes& message, milliseconds answerTimeout) {
  HostResult r;
  r.code = Transmit(message, r.enqsSent);
  if (r.code == 0) r.code = Receive(r.answer, answerTimeout);
  return r;
}

}  // namespace feliks::emu::testing
