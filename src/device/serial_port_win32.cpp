// TComm on Windows: "\\.\COMn" opened exclusively, DCB, COMMTIMEOUTS, PurgeComm,
// EscapeCommFunction, ClearCommError, ReadFile and WriteFile without overlapped input/output.
//
// Every read and write runs under time-outs set on the handle just before it, so none waits
// without end: untimed reads whose configured read time-outs are all 0 still end after
// kLongestUntimedRead. Only a device with a line state (a serial device) is kept open.
//
// Reads with a deadline take what is queued (interval MAXDWORD, no total: returns at once), and
// when nothing is, wait for one byte with the time left as the total time-out, then take the
// rest that is queued. The configured time-outs are restored for the untimed reads.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/result_codes.h"
#include "device/serial_port.h"

namespace feliks::device {

struct TComm::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  COMMTIMEOUTS applied{};  // what the port has now, to skip needless SetCommTimeouts calls
  bool appliedValid = false;

  bool Use(const COMMTIMEOUTS& t) {
    if (appliedValid && std::memcmp(&t, &applied, sizeof t) == 0) return true;
    COMMTIMEOUTS copy = t;
    if (!::SetCommTimeouts(handle, &copy)) return false;
    applied = t;
    appliedValid = true;
    return true;
  }
};

namespace {

std::string OsText(DWORD err) {
  wchar_t* buffer = nullptr;
  const DWORD len = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, err, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (len != 0 && buffer != nullptr) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(len), nullptr, 0,
                                        nullptr, nullptr);
    text.resize(static_cast<std::size_t>(n));
    ::WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(len), text.data(), n, nullptr,
                          nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
  }
  if (buffer != nullptr) ::LocalFree(buffer);
  if (text.empty()) text = "Системная ошибка " + std::to_string(err);
  return text;
}

std::string LastOsText() {
  return OsText(::GetLastError());
}

// The driver's input and output queues.
constexpr DWORD kQueueBytes = 4096;

DWORD TimeLeft(Millis deadline, Millis now) {
  const auto left = (deadline - now).count();
  if (left <= 0) return 0;
  return left >= 0x7FFFFFFE ? 0x7FFFFFFE : static_cast<DWORD>(left);
}

}  // namespace

std::string PortDevicePath(int portNumber) {
  if (!IsComPortNumber(portNumber)) return {};
  return "\\\\.\\COM" + std::to_string(portNumber);
}

TComm::TComm() : FImpl(std::make_unique<Impl>()) {}

TComm::~TComm() {
  Close();
}

bool TComm::Opened() const {
  return FImpl->handle != INVALID_HANDLE_VALUE;
}

TComm::DeviceOpen TComm::OpenDevice(const std::string& path, std::string& osText) {
  const std::wstring wide(path.begin(), path.end());  // "\\.\COMn": ASCII
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    osText = OsText(err);
    return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? DeviceOpen::kBusy
                                                                        : DeviceOpen::kFailed;
  }
  DCB state{};
  state.DCBlength = sizeof state;
  if (!::GetCommState(h, &state)) {  // only a serial device has a line state
    ::CloseHandle(h);
    return DeviceOpen::kNotSerial;
  }
  FImpl->handle = h;
  FImpl->appliedValid = false;
  return DeviceOpen::kOpened;
}

void TComm::CloseDevice() {
  ::CloseHandle(FImpl->handle);
  FImpl->handle = INVALID_HANDLE_VALUE;
  FImpl->appliedValid = false;
}

bool TComm::ApplyBufferSizes() {
  if (::SetupComm(FImpl->handle, kQueueBytes, kQueueBytes)) return true;
  Fail(rc::kPortUnavailable, LastOsText());
  return false;
}

bool TComm::Purge(bool abort) {
  if (!EnsureOpen()) return false;
  DWORD flags = PURGE_RXCLEAR | PURGE_TXCLEAR;
  if (abort) flags |= PURGE_RXABORT | PURGE_TXABORT;
  if (!::PurgeComm(FImpl->handle, flags)) {
    Fail(rc::kPortUnavailable, LastOsText());
    return false;
  }
  return true;
}

bool TComm::PurgeInput() {
  if (!Opened()) return false;
  if (!::PurgeComm(FImpl->handle, PURGE_RXCLEAR | PURGE_RXABORT)) {
    Fail(rc::kPortUnavailable, LastOsText());
    return false;
  }
  return true;
}

void TComm::SetCommDTR(bool value) {
  if (EnsureOpen()) ::EscapeCommFunction(FImpl->handle, value ? SETDTR : CLRDTR);
}

void TComm::SetCommRTS(bool value) {
  if (EnsureOpen()) ::EscapeCommFunction(FImpl->handle, value ? SETRTS : CLRRTS);
}

bool TComm::ApplyLineSettings() {
  if (!Opened()) return true;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(FImpl->handle, &dcb)) {
    Fail(rc::kPortUnavailable, LastOsText());
    return false;
  }
  static const DWORD kDtr[] = {DTR_CONTROL_DISABLE, DTR_CONTROL_ENABLE, DTR_CONTROL_HANDSHAKE};
  static const DWORD kRts[] = {RTS_CONTROL_DISABLE, RTS_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE,
                               RTS_CONTROL_TOGGLE};
  // The flag word is rebuilt from zero: only the members below are set.
  const DCB reported = dcb;
  dcb = DCB{};
  dcb.DCBlength = sizeof dcb;
  dcb.wReserved = reported.wReserved;
  dcb.BaudRate = static_cast<DWORD>(BaudRateAsInt());
  dcb.ByteSize = FDataBits;
  dcb.Parity = static_cast<BYTE>(FParity);
  dcb.StopBits = static_cast<BYTE>(FStopBits);
  dcb.fBinary = TRUE;
  dcb.fParity = FParity != prNone;
  dcb.fOutxCtsFlow = FFlowControl.FOutCtsFlow;
  dcb.fOutxDsrFlow = FFlowControl.FOutDsrFlow;
  dcb.fDtrControl = kDtr[FFlowControl.FControlDtr % 3];
  dcb.fRtsControl = kRts[FFlowControl.FControlRts % 4];
  dcb.fOutX = FFlowControl.FXonXoffOut;
  dcb.fInX = FFlowControl.FXonXoffIn;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.XonLim = 256;
  dcb.XoffLim = 256;
  dcb.ErrorChar = reported.ErrorChar;
  dcb.EofChar = reported.EofChar;
  dcb.EvtChar = reported.EvtChar;
  if (!::SetCommState(FImpl->handle, &dcb)) {
    Fail(rc::kPortUnavailable, LastOsText());
    return false;
  }
  return true;
}

bool TComm::ApplyTimeouts() {
  if (!Opened()) return true;
  COMMTIMEOUTS t{FTimeouts.ReadInterval, FTimeouts.ReadMultiplier, FTimeouts.ReadConstant,
                 FTimeouts.WriteMultiplier, FTimeouts.WriteConstant};
  // All three read values 0 would let a read wait for ever.
  if (t.ReadIntervalTimeout == 0 && t.ReadTotalTimeoutMultiplier == 0 &&
      t.ReadTotalTimeoutConstant == 0)
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(kLongestUntimedRead.count());
  if (!FImpl->Use(t)) {
    Fail(rc::kPortUnavailable, LastOsText());
    return false;
  }
  return true;
}

long TComm::ReadCall(char* buffer, std::size_t count) {
  if (!Opened()) {
    Fail(rc::kPortReadError, "Порт закрыт");
    return -1;
  }
  DWORD read = 0;
  if (!ApplyTimeouts() ||
      !::ReadFile(FImpl->handle, buffer, static_cast<DWORD>(count), &read, nullptr)) {
    Fail(rc::kPortReadError, LastOsText());
    return -1;
  }
  return static_cast<long>(read);
}

std::size_t TComm::ReadSome(char* buffer, std::size_t max, Millis deadline) {
  if (!Opened() || max == 0) return 0;
  const auto readWith = [&](const COMMTIMEOUTS& t, char* into, std::size_t count, DWORD& read) {
    read = 0;
    if (FImpl->Use(t) &&
        ::ReadFile(FImpl->handle, into, static_cast<DWORD>(count), &read, nullptr)) {
      return true;
    }
    Fail(rc::kPortReadError, "Ошибка при чтении данных из порта. " + LastOsText());
    return false;
  };
  const COMMTIMEOUTS queuedOnly{MAXDWORD, 0, 0, 0, 0};
  DWORD read = 0;
  if (!readWith(queuedOnly, buffer, max, read) || read > 0) return read;
  for (;;) {
    const DWORD left = TimeLeft(deadline, Now());
    if (left == 0) return 0;
    // Wait for one byte only: a read of one byte ends the moment it arrives. (The documented
    // MAXDWORD/MAXDWORD/constant case would end a longer read at the first byte too, but Wine
    // does not implement it and holds such a read for the whole constant.)
    if (!readWith(COMMTIMEOUTS{0, 0, left, 0, 0}, buffer, 1, read)) return 0;
    if (read == 1) {
      DWORD more = 0;
      if (max > 1 && !readWith(queuedOnly, buffer + 1, max - 1, more)) return 1;
      return 1 + more;
    }
    if (Now() >= deadline) return 0;
  }
}

bool TComm::WriteBytes(std::string_view bytes, Millis deadline) {
  if (!Opened()) {
    Fail(rc::kPortWriteError, "Порт закрыт");
    return false;
  }
  COMMTIMEOUTS t = FImpl->appliedValid ? FImpl->applied : COMMTIMEOUTS{};
  t.WriteTotalTimeoutMultiplier = 0;
  t.WriteTotalTimeoutConstant = std::max<DWORD>(TimeLeft(deadline, Now()), 1);
  DWORD written = 0;
  if (!FImpl->Use(t) || !::WriteFile(FImpl->handle, bytes.data(), static_cast<DWORD>(bytes.size()),
                                     &written, nullptr)) {
    Fail(rc::kPortWriteError, LastOsText());
    return false;
  }
  if (written != bytes.size()) {
    Fail(rc::kPortWriteError, "Не удалось записать данные в порт");
    return false;
  }
  return true;
}

std::size_t TComm::BytesWaiting() {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!Opened() || !::ClearCommError(FImpl->handle, &errors, &stat)) return 0;
  return stat.cbInQue;
}

}  // namespace feliks::device
