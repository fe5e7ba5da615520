// The register's side of the line is untrusted (a wrong device on the port, line noise, a
// register answering out of turn). This target feeds arbitrary bytes to the driver's receiving
// side three ways:
//   0: the frame decoder alone; a frame it accepts must survive a rebuild and a second decode;
//   1: a raw byte stream: every read of the link takes the next bytes of the input, silence when
//      it runs out (the fake clock jumps to the deadline), under a run of register commands;
//   2: a register that keeps the handshake but answers every message with a body from the input
//      and link faults chosen by the input, under the same commands.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "device/feliks_rmk.h"
#include "device/frame_codec.h"
#include "support/scripted_peer.h"

namespace {

using namespace feliks;
using namespace feliks::device;
using testing::FakeClock;
using testing::Reply;
using testing::ScriptedPeer;

// Reads take the input's bytes, a few at a time as a port delivers them; writes always succeed.
class RawLine final : public SerialLine {
 public:
  explicit RawLine(FuzzedDataProvider& in) : in_(in) {}

  bool WriteBytes(std::string_view, Millis) override { return true; }
  std::size_t ReadSome(char* buffer, std::size_t max, Millis deadline) override {
    const std::size_t chunk = std::min<std::size_t>(
        max, in_.remaining_bytes() > 0 ? in_.ConsumeIntegralInRange<std::size_t>(0, 16) : 0);
    const std::string bytes = in_.ConsumeBytesAsString(chunk);
    if (bytes.empty()) {
      clock_.Advance(std::max(Millis(0), deadline - clock_.Now()));
      return 0;
    }
    std::copy(bytes.begin(), bytes.end(), buffer);
    return bytes.size();
  }
  bool PurgeBuffers() override { return true; }
  std::size_t BytesWaiting() override { return 0; }
  const MonotonicClock& Clock() const override { return clock_; }
  int Connect(int, int) override {
    connected_ = true;
    return 0;
  }
  void Disconnect() override { connected_ = false; }
  bool IsConnected() const override { return connected_; }

 private:
  FuzzedDataProvider& in_;
  FakeClock clock_;
  bool connected_ = true;
};

void DecodeFrames(FuzzedDataProvider& in) {
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  FrameDecoder decoder;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::size_t consumed = 0;
    const FrameDecoder::Status status = decoder.Feed(rest, consumed);
    if (consumed == 0 || consumed > rest.size()) std::abort();
    rest.remove_prefix(consumed);
    if (status == FrameDecoder::Status::kComplete) {
      const ByteString message = decoder.Message();
      if (message.size() > kMaxMessageBytes) std::abort();
      ByteString again;
      if (!DecodeFrame(BuildFrame(message), again) || again != message) std::abort();
    }
    if (status != FrameDecoder::Status::kNeedMore) decoder.Reset();
  }
}

// One register command with plausible arguments; each reads and checks its answer.
int RunCommand(TFeliksRMK& rmk, int which) {
  std::uint16_t u16a = 0, u16b = 0;
  std::uint8_t u8a = 0, u8b = 0, u8c = 0;
  std::string text, text2;
  int ia = 0, ib = 0, ic = 0;
  OleDate date;
  Currency money, change;
  bool flag = false;
  TECRState state;
  switch (which) {
    case 0:
      return rmk.Enable(1, 9600);
    case 1:
      return rmk.GetDevType(u16a, u16b, u8a, text);
    case 2:
      return rmk.GetVersion(u16a, u8a, u8b);
    case 3:
      return rmk.GetECRSerialNum(text);
    case 4:
      return rmk.GetECRStateCode(u8a, u8b);
    case 5:
      return rmk.GetECRState(state);
    case 6:
      return rmk.GetRecDayNums(ia, ib);
    case 7:
      return rmk.GetFiscalParams(ia, ib, ic, date);
    case 8:
      return rmk.GetCash(money);
    case 9:
      return rmk.GetRegAsDateTime(1, 0, 0, date);
    case 10:
      return rmk.GetRegAsTime(1, 0, 0, date);
    case 11:
      return rmk.GetFieldAsStr(2, 1, 1, text);
    case 12:
      return rmk.GetFieldAsHex(2, 1, 1, text);
    case 13:
      return rmk.GetFieldAsCurrency(2, 1, 1, money);
    case 14:
      return rmk.GetHeaderFooter(1, text);
    case 15:
      return rmk.GetOperator(1, text, text2);
    case 16:
      return rmk.GetSection(1, text, text2);
    case 17:
      return rmk.GetCommonValueBool(1, flag);
    case 18:
      return rmk.GetCommonValueByte(1, u8c);
    case 19:
      return rmk.EnterMode(1);
    case 20:
      return rmk.ExitMode();
    case 21:
      return rmk.OpenReceipt(1);
    case 22:
      return rmk.RegisterItem("Товар", Currency{1000000}, 1.5, 1);
    case 23:
      return rmk.PayReceipt(0, Currency{1000000}, money, change);
    case 24:
      return rmk.CloseReceipt(0, Currency{1000000});
    case 25:
      return rmk.CancelReceipt();
    case 26:
      return rmk.XReport(1);
    case 27:
      return rmk.ZReport();
    case 28:
      return rmk.PrintRepByDays(1, 2, true);
    case 29:
      return rmk.PrintBarcode(btQR, "https://example.org/check?n=1");
    case 30: {
      int value = 0;
      return rmk.GetRegAsInt(1, 0, 0, value, 4);
    }
    default: {
      Currency value;
      return rmk.GetRegAsCurr(1, 0, 0, value, 6);
    }
  }
}
constexpr int kCommands = 32;

void RunCommands(TFeliksRMK& rmk, FuzzedDataProvider& in, int count) {
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    TFeliksRMK::Operation operation(rmk);
    const int result = RunCommand(rmk, in.ConsumeIntegralInRange<int>(0, kCommands - 1));
    if (result < 0) std::abort();
  }
}

void RawStream(FuzzedDataProvider& in) {
  RawLine line(in);
  TFeliksRMK rmk(line);
  RunCommands(rmk, in, 64);
}

Reply ConsumeReply(FuzzedDataProvider& in) {
  return static_cast<Reply>(in.ConsumeIntegralInRange<int>(0, 2));
}

void ScriptedAnswers(FuzzedDataProvider& in) {
  ScriptedPeer peer;
  peer.answer = [&in](const ByteString&) -> std::optional<ByteString> {
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) return std::nullopt;
    ByteString body;
    if (in.ConsumeBool()) body = ByteString("\x55\x00", 2);
    body += in.ConsumeRandomLengthString(96);
    return body;
  };
  peer.onMessage = [&in, &peer](std::size_t, const ByteString&) {
    testing::PeerFaults f;
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
      for (int n = in.ConsumeIntegralInRange<int>(0, 7); n > 0; --n)
        f.enqReplies.push_back(ConsumeReply(in));
      f.frameReply = ConsumeReply(in);
      f.answerSilent = in.ConsumeIntegralInRange<int>(0, 7) == 0;
      f.answerStartByte = in.ConsumeBool() ? -1 : in.ConsumeIntegral<std::uint8_t>();
      f.frameStartSilent = in.ConsumeIntegralInRange<int>(0, 7) == 0;
      f.truncateFrame = in.ConsumeIntegralInRange<int>(0, 7) == 0;
      f.badCheck = in.ConsumeIntegralInRange<int>(0, 7) == 0;
      f.noEot = in.ConsumeIntegralInRange<int>(0, 7) == 0;
      f.eotByte = in.ConsumeBool() ? -1 : in.ConsumeIntegral<std::uint8_t>();
    }
    peer.faults = f;
  };
  TFeliksRMK rmk(peer);
  RunCommands(rmk, in, 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      DecodeFrames(in);
      break;
    case 1:
      RawStream(in);
      break;
    default:
      ScriptedAnswers(in);
      break;
  }
  return 0;
}
