// TFeliksRMK: connection, passwords, the command exchange and answer classification.
#include "device/feliks_rmk.h"

#include <string>
#include <vector>

#include "core/result_codes.h"
#include "core/text.h"
#include "device/bcd.h"
#include "device/protocol.h"

namespace feliks::device {

namespace {

// The port settings the register link runs with: one byte read waits at most 500 ms, a write
// at most 500 ms.
constexpr TCommTimeouts kLinkTimeouts{0, 500, 0, 0, 500};

// Offsets of secret bytes in a request message, for the debug trace.
struct SecretRange {
  std::size_t from = 0;
  std::size_t to = 0;  // exclusive
};

constexpr std::size_t kCodeOffset = 2;  // message: password (2), code (1), data
constexpr std::uint8_t kOperatorTable = 3;
constexpr std::uint8_t kOperatorPasswordField = 1;

bool IsOperatorPasswordField(std::string_view message) {
  return message.size() >= 7 && static_cast<std::uint8_t>(message[3]) == kOperatorTable &&
         static_cast<std::uint8_t>(message[6]) == kOperatorPasswordField;
}

}  // namespace

int DeviceErrorToResult(std::uint8_t code) {
  return code == 0 ? 0 : rc::kRegisterErrorBase + code;
}

std::string SanitizeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = text::DecodeOne(text, pos);
    if (cp == U'\t' || cp == U'\u00A0') {
      out.push_back(' ');
    } else if (cp >= 0x20) {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

TFeliksRMK::TFeliksRMK() : TFeliksRMK(nullptr) {}

TFeliksRMK::TFeliksRMK(SerialLine& line) : TFeliksRMK(&line) {}

// The base is made before FLine binds to it.
TFeliksRMK::TFeliksRMK(SerialLine* line)
    : FLine(line != nullptr ? *line : static_cast<SerialLine&>(*this)), FLink(FLine) {
  SetBaudRate(br115200);
  SetTimeouts(kLinkTimeouts);
  SetConnectPwd(kDefaultConnectPwd);
  SetOperatorPwd(kDefaultOperatorPwd);
}

TFeliksRMK::~TFeliksRMK() {
  Disable();
}

std::string TFeliksRMK::ConnectPwd() const {
  return BCDToStr(FConnectPwd, 2);
}
void TFeliksRMK::SetConnectPwd(std::string_view v) {
  FConnectPwd = StrToBCD(v, 2);
}
std::string TFeliksRMK::OperatorPwd() const {
  return BCDToStr(FOperatorPwd, 4);
}
void TFeliksRMK::SetOperatorPwd(std::string_view v) {
  FOperatorPwd = StrToBCD(v, 4);
}

bool TFeliksRMK::Connected() const {
  return FLine.IsConnected();
}

int TFeliksRMK::Enable(int port, int baud) {
  FLine.Disconnect();  // a previous connection is dropped without EOT
  FTriedPort = port;
  FTriedBaud = baud;
  FEnableFailure.clear();
  if (const int r = FLine.Connect(port, baud); r != 0) {
    FEnableFailure = FLine.ConnectFailure();
    return r;
  }
  int result = DetectModel();
  if (result == 0 && EnterMode(4) == 0) ReadLineLen();
  if (result == 0) result = Beep();
  if (result == 0) {
    ExitMode();
  } else {
    FLine.Disconnect();
  }
  return result;
}

void TFeliksRMK::Disable() {
  if (!Connected()) return;
  const char eot = static_cast<char>(Ctl::kEot);
  FLine.WriteBytes(std::string_view(&eot, 1), LinkClock().Now() + kWriteTimeout);
  FLine.Disconnect();
}

void TFeliksRMK::Trace(const char* direction, std::string_view message, bool request) const {
  if (!FTrace) return;
  std::vector<SecretRange> secrets;
  if (request) {
    secrets.push_back({0, 2});  // connection password
    const auto code = message.size() > kCodeOffset ? static_cast<std::uint8_t>(message[2]) : 0;
    if (code == Byte(Cmd::kEnterMode)) secrets.push_back({4, 8});
    if (code == Byte(Cmd::kWriteTableField) && IsOperatorPasswordField(message))
      secrets.push_back({7, message.size()});
  }
  std::string hex = ToHex(message);
  for (const auto& s : secrets) {
    for (std::size_t i = s.from; i < s.to && i < message.size(); ++i) {
      hex[3 * i] = '*';
      hex[3 * i + 1] = '*';
    }
  }
  FTrace(std::string(direction) + " " + hex);
}

int TFeliksRMK::RunCommand(std::uint8_t code, std::string_view data, Millis timeout) {
  FResponse.clear();
  // After Disable (or a connection test, which ends disconnected) nothing reaches the register
  // until the next Enable: the port's writes would reopen it silently, taking the port back
  // from whoever the host handed it to.
  if (!Connected()) return rc::kDeviceNotEnabled;
  if (timeout.count() == 0) timeout = kAnswerTimeout;
  // The operation's recovery budget is spent: give up without touching the line.
  if (FRecovery.Spent(LinkClock().Now())) return rc::kNoAnswer;
  FLink.SetLimit(FRecovery.Limit());
  ByteString message = FConnectPwd;
  message.push_back(static_cast<char>(code));
  message.append(data);
  Trace("->", message, true);
  int r = FLink.TransmitData(message);
  // Only the count: the bytes may be an answer meant for another host, passwords and all.
  if (FTrace && FLink.StrayBytes() > 0)
    FTrace("-- " + std::to_string(FLink.StrayBytes()) + " stray bytes skipped before the ACK");
  if (r == 0) r = FLink.ReceiveData(FResponse, timeout);
  FRecovery.Note(r, LinkClock().Now());
  if (r == 0) {
    // An answer to an operator password read carries the password: keep it out of the trace.
    const bool secret = code == Byte(Cmd::kReadTableField) && IsOperatorPasswordField(message);
    Trace("<-", secret ? std::string_view(FResponse).substr(0, 2) : FResponse, false);
  }
  return r;
}

int TFeliksRMK::CheckAnswer() const {
  if (FResponse.size() < 2 || static_cast<std::uint8_t>(FResponse[0]) != kAnswerPrefix)
    return rc::kProtocolError;
  return DeviceErrorToResult(static_cast<std::uint8_t>(FResponse[1]));
}

int TFeliksRMK::RunChecked(Cmd code, std::string_view data, Millis timeout) {
  const int r = RunCommand(code, data, timeout);
  return r != 0 ? r : CheckAnswer();
}

}  // namespace feliks::device
