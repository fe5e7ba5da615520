// TComm on POSIX: termios, every wait ending at its deadline.
//
// The port's one descriptor is non-blocking: every wait is a poll() bounded by its deadline, so
// no device behind a COM number (the master side of a pseudo-terminal, a line whose driver
// ignores the termios timer) can hold a call. The five time-out values are kept in software
// with the serial-driver meaning (see TCommTimeouts). Exclusive use: TIOCEXCL keeps other
// openers out and an flock() lock catches a second process even when it runs as root. Only a
// serial device is opened (OpenSerialDevice, the same test as the port list's).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/result_codes.h"
#include "device/port_list.h"
#include "device/serial_device_posix.h"
#include "device/serial_port.h"

namespace feliks::device {

struct TComm::Impl {
  int fd = -1;  // non-blocking
};

namespace {

std::string OsText(int err) {
  return std::strerror(err);
}

// termios speed constant of a rate; 0 when this system has none (14400 and 56000 on Linux).
speed_t SpeedOf(int rate) {
  switch (rate) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return 0;
  }
}

tcflag_t DataBitsFlag(std::uint8_t bits) {
  switch (bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// Milliseconds left until `deadline` for poll(), rounded up so a wait never ends early.
int PollWait(Millis deadline, Millis now) {
  const auto left = (deadline - now).count();
  if (left <= 0) return 0;
  return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

}  // namespace

std::string PortDevicePath(int portNumber) {
  if (!IsComPortNumber(portNumber)) return {};
  const std::string var = "FELIKS_COM" + std::to_string(portNumber);
  if (const char* mapped = std::getenv(var.c_str()); mapped != nullptr && *mapped != '\0')
    return mapped;
  return "/dev/" + TtyOfComNumber(portNumber);
}

TComm::TComm() : FImpl(std::make_unique<Impl>()) {}

TComm::~TComm() {
  Close();
}

bool TComm::Opened() const {
  return FImpl->fd >= 0;
}

TComm::DeviceOpen TComm::OpenDevice(const std::string& path, std::string& osText) {
  PortCheck check = PortCheck::kMissing;
  int err = 0;
  const int fd = posix::OpenSerialDevice(path, check, err);
  if (fd < 0) {
    if (check == PortCheck::kNotSerial) return DeviceOpen::kNotSerial;
    osText = OsText(err);
    return err == EBUSY ? DeviceOpen::kBusy : DeviceOpen::kFailed;
  }
  if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockErr = errno;
    ::close(fd);
    osText = OsText(lockErr);
    return lockErr == EWOULDBLOCK || lockErr == EBUSY ? DeviceOpen::kBusy : DeviceOpen::kFailed;
  }
  FImpl->fd = fd;
  return DeviceOpen::kOpened;
}

void TComm::CloseDevice() {
  ::ioctl(FImpl->fd, TIOCNXCL);
  ::close(FImpl->fd);
  FImpl->fd = -1;
}

// The kernel's queues have a fixed size here.
bool TComm::ApplyBufferSizes() {
  return true;
}

bool TComm::Purge(bool /*abort: a non-blocking descriptor has no pending calls to abort*/) {
  if (!EnsureOpen()) return false;
  if (::tcflush(FImpl->fd, TCIOFLUSH) != 0) {
    Fail(rc::kPortUnavailable, OsText(errno));
    return false;
  }
  return true;
}

bool TComm::PurgeInput() {
  if (!Opened()) return false;
  if (::tcflush(FImpl->fd, TCIFLUSH) != 0) {
    Fail(rc::kPortUnavailable, OsText(errno));
    return false;
  }
  return true;
}

void TComm::SetCommDTR(bool value) {
  if (!EnsureOpen()) return;
  int bits = TIOCM_DTR;
  ::ioctl(FImpl->fd, value ? TIOCMBIS : TIOCMBIC, &bits);  // a pseudo-terminal has no lines
}

void TComm::SetCommRTS(bool value) {
  if (!EnsureOpen()) return;
  int bits = TIOCM_RTS;
  ::ioctl(FImpl->fd, value ? TIOCMBIS : TIOCMBIC, &bits);
}

bool TComm::ApplyLineSettings() {
  if (!Opened()) return true;
  termios t{};
  if (::tcgetattr(FImpl->fd, &t) != 0) {
    Fail(rc::kPortUnavailable, OsText(errno));
    return false;
  }
  const speed_t speed = SpeedOf(BaudRateAsInt());
  if (speed == 0) {
    Fail(rc::kPortUnavailable,
         "Скорость " + std::to_string(BaudRateAsInt()) + " не поддерживается этой системой");
    return false;
  }
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, speed);
  ::cfsetospeed(&t, speed);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
  t.c_cflag |= CLOCAL | CREAD | DataBitsFlag(FDataBits);
  if (FParity != prNone) t.c_cflag |= PARENB;
  if (FParity == prOdd || FParity == prMark) t.c_cflag |= PARODD;
  if (FParity == prMark || FParity == prSpace) t.c_cflag |= CMSPAR;
  if (FParity != prNone) t.c_iflag |= INPCK;
  if (FStopBits != sbOneStopBit) t.c_cflag |= CSTOPB;  // 1.5 stop bits: the nearest is 2
  if (FFlowControl.FOutCtsFlow || FFlowControl.FControlRts == rtsHandshake) t.c_cflag |= CRTSCTS;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (FFlowControl.FXonXoffOut) t.c_iflag |= IXON;
  if (FFlowControl.FXonXoffIn) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = 0x11;
  t.c_cc[VSTOP] = 0x13;
  t.c_cc[VMIN] = 0;  // reads take what is there; poll() does the waiting
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(FImpl->fd, TCSANOW, &t) != 0) {
    Fail(rc::kPortUnavailable, OsText(errno));
    return false;
  }
  return true;
}

// The time-outs are applied per read and write call (ReadCall, WriteBytes).
bool TComm::ApplyTimeouts() {
  return true;
}

long TComm::ReadCall(char* buffer, std::size_t count) {
  if (!Opened()) {
    Fail(rc::kPortReadError, "Порт закрыт");
    return -1;
  }
  const Millis start = Now();
  const bool totalLimited = FTimeouts.ReadMultiplier != 0 || FTimeouts.ReadConstant != 0;
  const Millis totalDeadline =
      start + Millis(std::uint64_t{FTimeouts.ReadMultiplier} * count + FTimeouts.ReadConstant);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(FImpl->fd, buffer + got, count - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail(rc::kPortReadError, OsText(errno));
      return got > 0 ? static_cast<long>(got) : -1;
    }
    const Millis now = Now();
    // Without a total limit the read still ends, at the longest untimed read.
    int wait = PollWait(totalLimited ? totalDeadline : start + kLongestUntimedRead, now);
    if (got > 0 && FTimeouts.ReadInterval != 0) {
      const int interval =
          static_cast<int>(std::min<std::uint32_t>(FTimeouts.ReadInterval, 0x7FFFFFFF));
      wait = std::min(wait, interval);
    }
    if (wait == 0) break;
    pollfd p{FImpl->fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r == 0) break;
    if (r < 0 && errno != EINTR) {
      Fail(rc::kPortReadError, OsText(errno));
      return -1;
    }
  }
  return static_cast<long>(got);
}

std::size_t TComm::ReadSome(char* buffer, std::size_t max, Millis deadline) {
  if (!Opened() || max == 0) return 0;
  // The link reads right after it has written, so the answer is rarely there yet: wait first,
  // then read (two calls per arrival instead of three).
  for (;;) {
    pollfd p{FImpl->fd, POLLIN, 0};
    const int r = ::poll(&p, 1, PollWait(deadline, Now()));
    if (r < 0 && errno != EINTR) {
      Fail(rc::kPortReadError, "Ошибка при чтении данных из порта. " + OsText(errno));
      return 0;
    }
    if (r == 0) return 0;  // deadline
    const ssize_t n = ::read(FImpl->fd, buffer, max);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail(rc::kPortReadError, "Ошибка при чтении данных из порта. " + OsText(errno));
      return 0;
    }
    if (n == 0 && (p.revents & POLLHUP) != 0) {
      Fail(rc::kPortReadError, "Ошибка при чтении данных из порта. Линия разорвана");
      return 0;
    }
    if (Now() >= deadline) return 0;
  }
}

bool TComm::WriteBytes(std::string_view bytes, Millis deadline) {
  if (!Opened()) {
    Fail(rc::kPortWriteError, "Порт закрыт");
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(FImpl->fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      Fail(rc::kPortWriteError, OsText(errno));
      return false;
    }
    const int wait = PollWait(deadline, Now());
    pollfd p{FImpl->fd, POLLOUT, 0};
    if (wait == 0 || ::poll(&p, 1, wait) == 0) {
      Fail(rc::kPortWriteError, "Не удалось записать данные в порт");
      return false;
    }
  }
  return true;
}

std::size_t TComm::BytesWaiting() {
  int n = 0;
  if (!Opened() || ::ioctl(FImpl->fd, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<std::size_t>(n);
}

}  // namespace feliks::device
