// TComm: the portable part (settings, the generic reads and exchanges). The OS calls are in
// serial_port_posix.cpp / serial_port_win32.cpp.
#include <algorithm>
#include <thread>

#include "core/result_codes.h"
#include "device/serial_port.h"

namespace feliks::device {

namespace {

// Indexed by TBaudRate value, so this order must match the enum; for example, index 6 is 9600.
constexpr int kRates[] = {110,   300,   600,   1200,  2400,  4800,  9600,
                          14400, 19200, 38400, 56000, 57600, 115200};
// The start of every text of a failed open.
constexpr std::string_view kOpenFailed = "Ошибка открытия порта. ";
// Size of the stack buffer used by both timed ReadStr overloads for each ReadSome.
constexpr std::size_t kChunkBytes = 255;  // one chunk read of the generic exchanges
// A write whose time-outs are both 0 has no bound of its own; it still ends some day.
constexpr Millis kUnboundedWrite{24LL * 3600 * 1000};

// Deadlines come from steady_clock, so changes to the wall clock do not move them. Sleep ignores
// zero and negative durations.
class SystemSteadyClock final : public MonotonicClock {
 public:
  Millis Now() const override {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void Sleep(Millis duration) const override {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
};

}  // namespace

// A function-local static, so it is created once, on first use, and shared by every caller.
const MonotonicClock& SteadyClock() {
  static const SystemSteadyClock clock;
  return clock;
}

int BaudRateToInt(TBaudRate rate) {
  const auto i = static_cast<std::size_t>(rate);
  // An enum value past the table gives 0.
  return i < std::size(kRates) ? kRates[i] : 0;
}

// A value not in the table, such as 9601, returns false and leaves `rate` as it was.
bool BaudRateFromInt(int value, TBaudRate& rate) {
  const auto* it = std::find(std::begin(kRates), std::end(kRates), value);
  if (it == std::end(kRates)) return false;
  rate = static_cast<TBaudRate>(it - std::begin(kRates));
  return true;
}

std::string NoSuchComPortText(int portNumber) {
  return std::string(kOpenFailed) + "Номер порта " + std::to_string(portNumber) +
         " не существует: порты нумеруются от " + std::to_string(kFirstComPort) + " до " +
         std::to_string(kLastComPort);
}

void TComm::Fail(int code, std::string text) {
  FLastError = code;
  FExtResultDescription = std::move(text);
}

bool TComm::FailOpen(int code, const std::string& path, std::string_view reason) {
  Fail(code, std::string(kOpenFailed) + path + ": " + std::string(reason));
  return false;
}

// Checks the number, opens the device, then applies buffer sizes, a purge, line settings and
// time-outs in that order. The first step that fails stops the rest.
bool TComm::Open() {
  if (Opened()) return true;
  if (!IsComPortNumber(FPortNumber)) {
    Fail(rc::kPortUnavailable, NoSuchComPortText(FPortNumber));
    return false;
  }
  const std::string path = PortDevicePath(FPortNumber);
  std::string osText;
  switch (OpenDevice(path, osText)) {
    case DeviceOpen::kOpened:
      break;
    case DeviceOpen::kNotSerial:
      return FailOpen(rc::kPortUnavailable, path, "это не последовательный порт");
    case DeviceOpen::kBusy:
      return FailOpen(rc::kPortBusy, path, osText);
    case DeviceOpen::kFailed:
      return FailOpen(rc::kPortUnavailable, path, osText);
  }
  if (!ApplyBufferSizes() || !Purge(true) || !ApplyLineSettings() || !ApplyTimeouts()) {
    // A port that cannot be set up is not kept half open.
    const std::string why = FExtResultDescription;
    CloseDevice();
    return FailOpen(rc::kPortUnavailable, path, why);
  }
  return true;
}

// Drops DTR and discards pending data before the device is closed. Closing a port that is not open
// succeeds.
bool TComm::Close() {
  if (!Opened()) return true;
  SetCommDTR(false);
  Purge(true);
  CloseDevice();
  return true;
}

void TComm::SetBaudRate(TBaudRate value) {
  // Setting the current rate again does nothing.
  if (value == FBaudRate) return;
  FBaudRate = value;
  ApplyLineSettings();
}

// Unlike SetBaudRate, this only stores the value. An unsupported rate leaves the stored one
// unchanged.
void TComm::SetBaudRateAsInt(int value) {
  BaudRateFromInt(value, FBaudRate);
}

int TComm::Connect(int port, int baud) {
  SetPortNumber(port);
  SetBaudRateAsInt(baud);
  if (Open()) return rc::kOk;
  // Open records its code in FLastError. kPortUnavailable stands in when none was set.
  return FLastError != 0 ? FLastError : rc::kPortUnavailable;
}

void TComm::SetTimeouts(const TCommTimeouts& value) {
  FTimeouts = value;
  if (Opened()) ApplyTimeouts();
}

bool TComm::WriteByte(std::uint8_t value) {
  const char c = static_cast<char>(value);
  return WriteStr(std::string_view(&c, 1));
}

bool TComm::WriteStr(std::string_view data, int sleepTime) {
  if (data.empty()) return true;
  if (!EnsureOpen()) return false;
  // The bound is computed in 64 bits, so a large size cannot overflow. For example, 10 ms per byte
  // and 50 ms constant give 250 ms for 20 bytes.
  const std::uint64_t bound =
      std::uint64_t{FTimeouts.WriteMultiplier} * data.size() + FTimeouts.WriteConstant;
  const Millis limit = bound == 0 ? kUnboundedWrite : Millis(bound);
  if (!WriteBytes(data, Now() + limit)) return false;
  if (sleepTime > 0) std::this_thread::sleep_for(Millis(sleepTime));
  return true;
}

int TComm::SendCmd(std::string_view data) {
  return WriteStr(data) ? 0 : rc::kUnknownError;
}

bool TComm::ReadByte(std::uint8_t& value) {
  char c = 0;
  // Waits as ReadCall's configured time-outs allow and succeeds only on exactly one byte.
  if (ReadCall(&c, 1) != 1) return false;
  value = static_cast<std::uint8_t>(c);
  return true;
}

bool TComm::ReadByte(std::uint8_t& value, std::uint32_t timeout) {
  char c = 0;
  // A zero timeout, or a closed port, fails at once without reading.
  if (timeout == 0 || !Opened() || ReadSome(&c, 1, Now() + Millis(timeout)) != 1) return false;
  value = static_cast<std::uint8_t>(c);
  return true;
}

bool TComm::ReadChar(char& value) {
  std::uint8_t b = 0;
  if (!ReadByte(b)) return false;
  value = static_cast<char>(b);
  return true;
}

bool TComm::ReadChar(char& value, std::uint32_t timeout) {
  std::uint8_t b = 0;
  if (!ReadByte(b, timeout)) return false;
  value = static_cast<char>(b);
  return true;
}

// Returns 0 on success with the earlier description restored. Otherwise returns kPortReadError,
// with a message that carries only this read's system text.
int TComm::iReadByte(std::uint8_t& value) {
  // Only the system text of this read belongs in the message, not an older one.
  std::string earlier = std::move(FExtResultDescription);
  FExtResultDescription.clear();
  if (ReadByte(value)) {
    FExtResultDescription = std::move(earlier);
    return 0;
  }
  const std::string osText = FExtResultDescription;  // empty when the read only timed out
  Fail(rc::kPortReadError,
       "Ошибка при чтении данных из порта" + (osText.empty() ? "" : ". " + osText));
  return rc::kPortReadError;
}

// Succeeds only if every requested byte arrived. The buffer is trimmed to what was read, and to
// empty on a negative result.
bool TComm::ReadBytes(std::uint32_t count, std::string& buffer) {
  buffer.assign(count, '\0');
  const long n = ReadCall(buffer.data(), count);
  buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return n == static_cast<long>(count);
}

// Accepts a short read; only a negative result fails.
bool TComm::ReadString(std::uint32_t count, std::string& buffer) {
  buffer.assign(count, '\0');
  const long n = ReadCall(buffer.data(), count);
  buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return n >= 0;
}

int TComm::ReadStr(std::uint32_t count, std::string& data, bool controlLength) {
  if (!ReadString(count, data)) return rc::kUnknownError;
  return controlLength && data.size() != count ? rc::kUnknownError : 0;
}

int TComm::ReadStr(std::uint32_t count, std::string& data, std::string_view endSymb) {
  // Stores the end symbol in FEndSymbol, which the first RunCmd overload later uses to stop
  // reading.
  FEndSymbol = endSymb;
  if (const int r = ReadStr(count, data, false); r != 0) return r;
  return data.find(endSymb) == std::string::npos ? rc::kProtocolError : 0;
}

// Collects chunks until the deadline. It succeeds only when the first `endSymb` is the last byte
// received: "OK\n" returns 0, while "A\nB" keeps reading and then gives kProtocolError. Nothing
// received gives kNoAnswer.
int TComm::ReadStr(std::string& data, char endSymb, std::uint32_t timeout) {
  data.clear();
  const Millis deadline = Now() + Millis(timeout);
  char chunk[kChunkBytes];
  while (Opened() && Now() < deadline) {
    const std::size_t n = ReadSome(chunk, sizeof chunk, deadline);
    if (n == 0) break;  // deadline reached or the port failed
    data.append(chunk, n);
    const auto first = data.find(endSymb);
    if (first != std::string::npos && first + 1 == data.size()) return 0;
  }
  return data.empty() ? rc::kNoAnswer : rc::kProtocolError;
}

int TComm::ReadStr(std::string& data, std::uint32_t timeout) {
  data.clear();
  char chunk[kChunkBytes];
  // One ReadSome call up to the deadline. Any bytes at all count as an answer.
  const std::size_t n = Opened() ? ReadSome(chunk, sizeof chunk, Now() + Millis(timeout)) : 0;
  data.assign(chunk, n);
  return n > 0 ? 0 : rc::kNoAnswer;
}

// The deadline is taken before the write, so writing time counts against `timeout`. maxLen sizes
// each read, not the total kept in outData.
int TComm::RunCmd(std::string_view inData, std::string& outData, int maxLen, std::uint32_t timeout,
                  std::uint8_t countAfterEnd) {
  outData.clear();
  const Millis deadline = Now() + Millis(timeout);
  if (!WriteStr(inData)) return rc::kNoAnswer;
  // With no read allowed, the call sleeps out the rest of the timeout and returns 0.
  if (maxLen <= 0) {
    // Nothing may be read: the exchange is only the write plus the agreed pause.
    std::this_thread::sleep_for(std::max(Millis(0), deadline - Now()));
    return 0;
  }
  std::string chunk(static_cast<std::size_t>(maxLen), '\0');
  while (Now() < deadline) {
    const std::size_t n = ReadSome(chunk.data(), chunk.size(), deadline);
    if (n == 0) break;  // deadline reached or the port failed
    outData.append(chunk.data(), n);
    if (FEndSymbol.empty()) continue;
    // With countAfterEnd 0, the end symbol anywhere in the latest chunk stops reading. Otherwise
    // reading stops once exactly countAfterEnd bytes follow the first end symbol; for example,
    // with end ETX and a count of 1, it stops when one check byte has followed ETX.
    if (countAfterEnd == 0 &&
        std::string_view(chunk.data(), n).find(FEndSymbol) != std::string::npos)
      break;
    const auto first = outData.find(FEndSymbol);
    if (first != std::string::npos && first + 1 + countAfterEnd == outData.size()) break;
  }
  return outData.empty() ? rc::kNoAnswer : 0;
}

// A negative timeout is treated as 0. A read that otherwise succeeds still returns kProtocolError
// unless `endSymb` appears somewhere in outData.
int TComm::RunCmd(std::string_view inData, std::string& outData, std::string_view endSymb,
                  int maxLen, int timeout, std::uint8_t countAfterEnd) {
  FEndSymbol = endSymb;
  const int r = RunCmd(inData, outData, maxLen, static_cast<std::uint32_t>(std::max(timeout, 0)),
                       countAfterEnd);
  if (r == 0 && outData.find(endSymb) == std::string::npos) return rc::kProtocolError;
  return r;
}

}  // namespace feliks::device
