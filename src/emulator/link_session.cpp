#include "link_session.h"

#include <algorithm>
#include <thread>

#include "device/frame_codec.h"
#include "device/protocol.h"

namespace feliks::emu {
namespace {

using namespace std::chrono;
using device::Byte;
using device::Ctl;

constexpr milliseconds kIdleWake{1000};           // how often an idle session looks at Stop()
constexpr milliseconds kFrameStartTimeout{2000};  // STX after the ACK of an ENQ
constexpr milliseconds kByteTimeout{500};         // each further byte, each ACK and EOT
constexpr std::size_t kReadChunk = 256;
constexpr std::size_t kTranscriptCap = 200000;

const char* Mnemonic(std::uint8_t b) {
  switch (b) {
    case Byte(Ctl::kEnq):
      return "ENQ";
    case Byte(Ctl::kAck):
      return "ACK";
    case Byte(Ctl::kEot):
      return "EOT";
    case Byte(Ctl::kNak):
      return "NAK";
    default:
      return nullptr;
  }
}

std::string Hex(std::span<const std::uint8_t> bytes, const std::vector<bool>* masked) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ' ';
    if (masked && i < masked->size() && (*masked)[i]) {
      out += "**";
      continue;
    }
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Passwords never reach the transcript in clear: the connection password that opens every
// message, the operator password of a mode entry (0x56), and the password cell of the operators
// table (table 3, field 1) when it is written (0x50) or read back (0x46).
constexpr std::uint8_t kCmdEnterMode = 0x56;
constexpr std::uint8_t kCmdWriteField = 0x50;
constexpr std::uint8_t kCmdReadField = 0x46;

bool IsPasswordCell(std::span<const std::uint8_t> message) {
  return message.size() >= 7 && message[3] == 3 && message[6] == 1;
}

bool IsSecretRequestByte(std::span<const std::uint8_t> message, std::size_t index) {
  if (index < 2) return true;
  const std::uint8_t code = message.size() > 2 ? message[2] : 0;
  if (code == kCmdEnterMode) return index >= 4 && index < 8;
  if (code == kCmdWriteField) return IsPasswordCell(message) && index >= 7;
  return false;
}

// Marks the frame bytes (DLE escapes included) that carry secret message bytes.
template <class IsSecret>
std::vector<bool> MaskFrame(std::span<const std::uint8_t> frame, IsSecret isSecret) {
  std::vector<bool> mask(frame.size(), false);
  std::size_t index = 0;
  bool escaped = false;
  for (std::size_t i = 1; i < frame.size(); ++i) {
    const std::uint8_t b = frame[i];
    if (!escaped && b == Byte(Ctl::kDle)) {
      escaped = true;
      continue;
    }
    if (!escaped && b == Byte(Ctl::kEtx)) break;
    if (isSecret(index)) {
      mask[i] = true;
      if (escaped) mask[i - 1] = true;
    }
    escaped = false;
    ++index;
  }
  return mask;
}

}  // namespace

LinkSession::LinkSession(RegisterPort& port, Execute execute, TranscriptSink sink)
    : FPort(port), FExecute(std::move(execute)), FSink(std::move(sink)) {}

void LinkSession::Stop() {
  FStopping = true;
  FPort.Interrupt();
}

LinkFaults LinkSession::Faults() const {
  std::lock_guard lock(FMutex);
  return FFaults;
}

void LinkSession::SetFaults(const LinkFaults& faults) {
  std::lock_guard lock(FMutex);
  FFaults = faults;
}

ByteCounters LinkSession::Counters() const {
  std::lock_guard lock(FMutex);
  return FCounters;
}

void LinkSession::ResetCounters() {
  std::lock_guard lock(FMutex);
  FCounters = {};
}

std::vector<std::string> LinkSession::Transcript() const {
  std::lock_guard lock(FMutex);
  return FTranscript;
}

void LinkSession::ClearTranscript() {
  std::lock_guard lock(FMutex);
  FTranscript.clear();
}

bool LinkSession::TakeFault(int LinkFaults::*counter) {
  std::lock_guard lock(FMutex);
  if (FFaults.*counter <= 0) return false;
  --(FFaults.*counter);
  return true;
}

void LinkSession::Log(char direction, std::span<const std::uint8_t> bytes, std::string_view note,
                      const std::vector<bool>* masked) {
  std::string line(1, direction);
  if (!bytes.empty()) {
    line += ' ';
    line += Hex(bytes, masked);
  }
  if (bytes.size() == 1 && Mnemonic(bytes[0])) {
    line += ' ';
    line += Mnemonic(bytes[0]);
  }
  if (!note.empty()) {
    line += "  ; ";
    line += note;
  }
  if (FSink) FSink(line);
  std::lock_guard lock(FMutex);
  if (FTranscript.size() >= kTranscriptCap)
    FTranscript.erase(FTranscript.begin(), FTranscript.begin() + kTranscriptCap / 2);
  FTranscript.push_back(std::move(line));
}

// Pacing keeps a clock of the line: when the bytes sent so far would have finished travelling
// at the paced rate. The emulator stands in for a register that answers at once, so its own
// delays are taken out: a reply starts where the line fell free, and when the emulator wakes
// late from a pacing sleep, the host's next bytes are dated back by that lateness. What is left
// above the wire time is the host's own time (and the pseudo-terminal's).
void LinkSession::PaceRead(std::size_t count) {
  const int baud = PacedBaud();
  if (baud <= 0) return;
  const SteadyTime hostStart = steady_clock::now() - FLate;
  FLate = {};
  FWireFree = std::max(FWireFree, hostStart) + WireTime(count, baud);
}

void LinkSession::PaceWrite(std::size_t count) {
  const int baud = PacedBaud();
  if (baud <= 0) return;
  FWireFree += WireTime(count, baud);
  std::this_thread::sleep_until(FWireFree);
  FLate = std::max(steady_clock::duration{}, steady_clock::now() - FWireFree);
}

int LinkSession::PacedBaud() const {
  std::lock_guard lock(FMutex);
  return FFaults.baud;
}

steady_clock::duration LinkSession::WireTime(std::size_t count, int baud) {
  return duration_cast<steady_clock::duration>(
      duration<double>(static_cast<double>(count) * 10.0 / baud));
}

bool LinkSession::WriteBytes(std::span<const std::uint8_t> bytes, std::string_view note,
                             const std::vector<bool>* masked) {
  PaceWrite(bytes.size());
  // Counted and logged before the write, so that a host which has just read the bytes finds
  // them in the transcript and the counters.
  {
    std::lock_guard lock(FMutex);
    FCounters.registerToHost += bytes.size();
  }
  Log('<', bytes, note, masked);
  if (FPort.Write(bytes)) return true;
  {
    std::lock_guard lock(FMutex);
    FCounters.registerToHost -= bytes.size();
  }
  Log('<', {}, "write failed");
  return false;
}

std::optional<std::uint8_t> LinkSession::ReadByte(milliseconds timeout) {
  if (FInPos < FIn.size()) return FIn[FInPos++];
  const SteadyTime deadline = steady_clock::now() + timeout;
  std::uint8_t buffer[kReadChunk];
  while (!FStopping) {
    const std::size_t n = FPort.Read(buffer, sizeof buffer, deadline);
    if (n > 0) {
      {
        std::lock_guard lock(FMutex);
        FCounters.hostToRegister += n;
      }
      PaceRead(n);
      FIn.assign(buffer, buffer + n);
      FInPos = 1;
      return FIn[0];
    }
    if (steady_clock::now() >= deadline) break;
  }
  return std::nullopt;
}

void LinkSession::UnreadByte() {
  if (FInPos > 0) --FInPos;
}

void LinkSession::Serve() {
  Next next = Next::kIdle;
  while (!FStopping) {
    if (next == Next::kHostEnq) {
      next = HandleEnq();
      continue;
    }
    const auto b = ReadByte(kIdleWake);
    if (!b) continue;
    if (Faults().silent) {
      Log('>', std::span(&*b, 1), "ignored (silent)");
      continue;
    }
    if (*b == Byte(Ctl::kEnq)) {
      next = HandleEnq();
    } else {
      // A lone EOT is the host closing the link (Disable); anything else is noise.
      Log('>', std::span(&*b, 1), *b == Byte(Ctl::kEot) ? "" : "unexpected");
    }
  }
}

LinkSession::Next LinkSession::HandleEnq() {
  const std::uint8_t enq = Byte(Ctl::kEnq);
  Log('>', std::span(&enq, 1));
  if (TakeFault(&LinkFaults::refuseEnqs)) {
    const std::uint8_t nak = Byte(Ctl::kNak);
    WriteBytes(std::span(&nak, 1), "ENQ refused");
    return Next::kIdle;
  }
  const std::uint8_t ack = Byte(Ctl::kAck);
  WriteBytes(std::span(&ack, 1));

  device::FrameDecoder decoder;
  Bytes raw;
  auto first = ReadByte(kFrameStartTimeout);
  if (!first) {
    Log('>', {}, "no frame after ACK");
    return Next::kIdle;
  }
  if (*first == Byte(Ctl::kEnq)) return Next::kHostEnq;  // our ACK went astray; host retries
  for (std::optional<std::uint8_t> b = first;; b = ReadByte(kByteTimeout)) {
    if (!b) {
      LogHostFrame(raw, decoder.Message(), "frame cut short");
      return Next::kIdle;
    }
    raw.push_back(*b);
    const auto status = decoder.Feed(*b);
    if (status == device::FrameDecoder::Status::kNeedMore) continue;
    if (status == device::FrameDecoder::Status::kComplete) break;
    if (decoder.error() == device::FrameDecoder::Error::kBadCheck) {
      LogHostFrame(raw, decoder.Message(), "bad check byte");
      const std::uint8_t nak = Byte(Ctl::kNak);
      WriteBytes(std::span(&nak, 1));
      WaitForEot();
    } else {
      LogHostFrame(raw, decoder.Message(), "not a frame");
    }
    return Next::kIdle;
  }
  const std::string& message = decoder.Message();
  const Bytes bytes(message.begin(), message.end());
  LogHostFrame(raw, message, {});
  {
    std::uint8_t wrongAck = 0;
    {
      std::lock_guard lock(FMutex);
      wrongAck = FFaults.wrongAckByte;
    }
    if (TakeFault(&LinkFaults::wrongAcks)) {
      WriteBytes(std::span(&wrongAck, 1), "instead of ACK");
      WaitForEot();
      return Next::kIdle;
    }
  }
  WriteBytes(std::span(&ack, 1));
  WaitForEot();

  const std::optional<Bytes> answer = FExecute(bytes);
  if (!answer) return Next::kIdle;
  if (TakeFault(&LinkFaults::noAnswers)) {
    Log('<', {}, "answer withheld");
    return Next::kIdle;
  }
  const bool passwordAnswer =
      bytes.size() > 2 && bytes[2] == kCmdReadField && IsPasswordCell(bytes);
  return SendAnswer(*answer, passwordAnswer);
}

void LinkSession::LogHostFrame(std::span<const std::uint8_t> raw, std::string_view message,
                               std::string_view note) {
  const Bytes decoded(message.begin(), message.end());
  const std::vector<bool> masked =
      MaskFrame(raw, [&decoded](std::size_t i) { return IsSecretRequestByte(decoded, i); });
  Log('>', raw, note, &masked);
}

void LinkSession::WaitForEot() {
  const auto b = ReadByte(kByteTimeout);
  if (!b) {
    Log('>', {}, "no EOT");
  } else if (*b == Byte(Ctl::kEot)) {
    Log('>', std::span(&*b, 1));
  } else {
    UnreadByte();  // the host has moved on (an ENQ); serve it
  }
}

LinkSession::Next LinkSession::SendAnswer(const Bytes& answer, bool passwordAnswer) {
  const std::string frameText = device::BuildFrame(
      std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
  Bytes frame(frameText.begin(), frameText.end());
  std::string_view frameNote;
  if (TakeFault(&LinkFaults::badChecks)) {
    frame.back() ^= 0xFF;
    frameNote = "bad check byte (fault)";
  }
  const std::uint8_t enq = Byte(Ctl::kEnq);
  bool acknowledged = false;
  for (int attempt = 0; attempt < kAnswerEnqAttempts && !acknowledged && !FStopping; ++attempt) {
    if (!WriteBytes(std::span(&enq, 1))) return Next::kIdle;
    const auto b = ReadByte(kByteTimeout);
    if (!b) continue;
    if (*b == Byte(Ctl::kEnq)) {
      Log('<', {}, "answer dropped: host sent ENQ");
      return Next::kHostEnq;
    }
    Log('>', std::span(&*b, 1), *b == Byte(Ctl::kAck) ? "" : "unexpected");
    acknowledged = *b == Byte(Ctl::kAck);
  }
  if (!acknowledged) {
    Log('<', {}, "answer dropped: no ACK");
    return Next::kIdle;
  }
  // The answer to a read of the password cell carries the password after 0x55 and the error.
  const std::vector<bool> masked =
      MaskFrame(frame, [passwordAnswer](std::size_t i) { return passwordAnswer && i >= 2; });
  WriteBytes(frame, frameNote, &masked);
  const auto b = ReadByte(kByteTimeout);
  if (!b) {
    Log('>', {}, "no ACK for the answer");
  } else if (*b == Byte(Ctl::kEnq)) {
    return Next::kHostEnq;
  } else {
    Log('>', std::span(&*b, 1), *b == Byte(Ctl::kAck) ? "" : "unexpected");
  }
  if (TakeFault(&LinkFaults::noEots)) {
    Log('<', {}, "EOT withheld");
    return Next::kIdle;
  }
  const std::uint8_t eot = Byte(Ctl::kEot);
  WriteBytes(std::span(&eot, 1));
  return Next::kIdle;
}

}  // namespace feliks::emu
