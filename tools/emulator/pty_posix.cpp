/*
 * Sets up a pseudo-terminal whose slave end stands in for the register's serial port, and does all
 * the register's I/O on its master end. Open creates the master, the slave (raw, 115200) and a
 * nonblocking self-pipe. Read waits on both the master and the pipe until a deadline, and
 * Interrupt writes to the pipe to cut such a wait short. Write pushes bytes to the master within a
 * 2 s limit, and DiscardInput drains what the host has sent. The slave is only held open, never
 * read or written. When a line speed is set, Read drops host bytes unless the host's input speed
 * matches it.
 */
#include "pty_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace feliks::emu {
namespace {

using namespace std::chrono;

constexpr milliseconds kWriteTimeout{2000};  // a host that never reads cannot stall us longer

std::string SystemError(const char* call) {
  return std::string(call) + ": " + std::strerror(errno);
}

// Rounds up and caps the wait. duration_cast truncates, so 1.4 ms left gives 1, returned as 2, and
// poll does not wake just short of the deadline. A past deadline gives 0, a non-blocking poll.
// Waits over a minute return 60000; the callers loop and poll again until the deadline is reached.
int MillisUntil(SteadyTime deadline) {
  const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > 60000 ? 60000 : static_cast<int>(left) + 1;
}

// Only the speeds in the table map to a baud rate; any other termios code gives 0, which never
// equals a nonzero line speed.
int SpeedToBaud(speed_t speed) {
  static const struct {
    speed_t code;
    int baud;
  } kSpeeds[] = {{B300, 300},     {B600, 600},       {B1200, 1200},    {B2400, 2400},
                 {B4800, 4800},   {B9600, 9600},     {B19200, 19200},  {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  for (const auto& s : kSpeeds)
    if (s.code == speed) return s.baud;
  return 0;
}

}  // namespace

// PR_SET_TIMERSLACK acts on the calling thread only, so this must run on the thread whose timed
// waits pace the line.
void TightenTimerSlack() {
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

std::unique_ptr<PtyPort> PtyPort::Open(std::string* error) {
  auto fail = [error](std::string why) -> std::unique_ptr<PtyPort> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  // From here on, a failure returns through fail and the unique_ptr destroys the port, whose
  // destructor closes every descriptor opened so far.
  std::unique_ptr<PtyPort> port(new PtyPort());
  port->FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port->FMaster < 0) return fail(SystemError("posix_openpt"));
  if (grantpt(port->FMaster) != 0) return fail(SystemError("grantpt"));
  if (unlockpt(port->FMaster) != 0) return fail(SystemError("unlockpt"));
  char name[256];
  if (ptsname_r(port->FMaster, name, sizeof name) != 0) return fail(SystemError("ptsname_r"));
  port->FSlavePath = name;
  port->FSlave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (port->FSlave < 0) return fail(SystemError("open slave"));
  termios tio{};
  if (tcgetattr(port->FSlave, &tio) != 0) return fail(SystemError("tcgetattr"));
  // Raw mode is set on the slave so the host starts with a line that passes bytes untouched; the
  // host may still change it later.
  cfmakeraw(&tio);
  cfsetispeed(&tio, B115200);
  cfsetospeed(&tio, B115200);
  if (tcsetattr(port->FSlave, TCSANOW, &tio) != 0) return fail(SystemError("tcsetattr"));
  if (pipe2(port->FWake, O_CLOEXEC | O_NONBLOCK) != 0) return fail(SystemError("pipe2"));
  const int flags = fcntl(port->FMaster, F_GETFL);
  // The master is made nonblocking so that DiscardInput stops when input runs dry and Write can
  // fall back to poll instead of blocking.
  if (flags < 0 || fcntl(port->FMaster, F_SETFL, flags | O_NONBLOCK) != 0)
    return fail(SystemError("fcntl"));
  return port;
}

PtyPort::~PtyPort() {
  // Descriptors never opened still hold -1 and are skipped.
  for (int fd : {FMaster, FSlave, FWake[0], FWake[1]})
    if (fd >= 0) ::close(fd);
}

std::size_t PtyPort::Read(std::uint8_t* buffer, std::size_t max, SteadyTime deadline) {
  for (;;) {
    pollfd fds[2] = {{FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, MillisUntil(deadline));
    if (ready < 0 && errno != EINTR) return 0;
    // A wake-up takes precedence over pending data. Every queued wake byte is drained, so several
    // Interrupt calls end only one Read.
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(FWake[0], drain, sizeof drain) > 0) {
      }
      return 0;
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      const ssize_t n = ::read(FMaster, buffer, max);
      // Bytes read while the host is at another speed are consumed and dropped, and the loop waits
      // again for the rest of the deadline.
      if (n > 0 && HostAtLineSpeed()) return static_cast<std::size_t>(n);
    }
    if (steady_clock::now() >= deadline) return 0;
    // POLLHUP with nothing to read cannot happen while we hold the slave open; a spurious
    // wake-up just waits again.
  }
}

// The master reads the line settings the host gave its end (the slave).
bool PtyPort::HostAtLineSpeed() const {
  if (FLineSpeed == 0) return true;
  termios tio{};
  // If the settings cannot be read, the host's bytes are accepted rather than dropped.
  if (tcgetattr(FMaster, &tio) != 0) return true;
  return SpeedToBaud(cfgetispeed(&tio)) == FLineSpeed;
}

bool PtyPort::Write(std::span<const std::uint8_t> bytes) {
  // The 2 s limit covers the whole call, not each chunk, so a stalled host costs at most that long
  // per Write.
  const SteadyTime deadline = steady_clock::now() + kWriteTimeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(FMaster, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // EAGAIN and EINTR mean wait for room; any other error, or a zero-byte write, ends in false
    // once the poll below gives up.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd fd{FMaster, POLLOUT, 0};
    if (::poll(&fd, 1, MillisUntil(deadline)) <= 0 && steady_clock::now() >= deadline) return false;
  }
  return true;
}

void PtyPort::DiscardInput() {
  std::uint8_t drain[256];
  while (::read(FMaster, drain, sizeof drain) > 0) {
  }
}

void PtyPort::Interrupt() {
  const char b = 1;
  // The pipe is nonblocking, so a full pipe makes this write fail silently; the bytes already
  // queued still wake Read.
  [[maybe_unused]] const ssize_t n = ::write(FWake[1], &b, 1);
}

}  // namespace feliks::emu
