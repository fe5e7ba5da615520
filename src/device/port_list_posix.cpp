// The port list on Linux: the serial devices that sysfs shows, and the probe.
//
// /sys/class/tty holds one entry per tty. A 16550-style ttyS entry exists for every slot the
// kernel reserved, with or without a chip behind it; its "type" attribute is 0 when there is no
// UART. USB adapters (ttyUSB: usb-serial drivers such as ftdi_sio, pl2303, ch341; ttyACM: CDC ACM
// modems and many registers' own USB ports) always stand for a device. The driver is the name of
// the "device/driver" link; the product string sits in the USB device's directory, a level or
// two above the tty's device.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "device/port_list.h"
#include "device/serial_device_posix.h"
#include "device/serial_port.h"

extern char** environ;

namespace feliks::device {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute, trimmed; empty when it cannot be read.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
    line.pop_back();
  return line;
}

// A ttyS slot with a UART behind it: "type" is the UART kind, 0 for none.
bool HasUart(const fs::path& ttyDir) {
  const std::string type = ReadAttribute(ttyDir / "type");
  return !type.empty() && std::strtol(type.c_str(), nullptr, 10) != 0;
}

// The driver of the tty's hardware. Since Linux 6.5 a UART's tty hangs off "port" and "ctrl"
// devices of the serial-base bus; the driver worth showing (serial, serial8250, a PCI card's) is
// the one of the device above them.
std::string DriverOf(const fs::path& ttyDir) {
  std::error_code ec;
  fs::path device = fs::canonical(ttyDir / "device", ec);
  if (ec) return {};
  std::string name;
  for (int level = 0; level < 3 && !device.empty(); ++level) {
    const fs::path driver = fs::canonical(device / "driver", ec);
    if (ec) return name;
    name = driver.filename().string();
    if (driver.parent_path().parent_path().filename() != "serial-base") break;
    device = device.parent_path();
  }
  return name;
}

// The USB product string: the nearest "product" attribute at or above the tty's device, at most
// three levels up (usb-serial port -> interface -> USB device).
std::string ProductOf(const fs::path& ttyDir, const fs::path& root) {
  std::error_code ec;
  fs::path dir = fs::canonical(ttyDir / "device", ec);
  if (ec) return {};
  const fs::path top = fs::weakly_canonical(root, ec);
  for (int level = 0; level < 4 && !dir.empty(); ++level) {
    if (fs::is_regular_file(dir / "product", ec)) return ReadAttribute(dir / "product");
    if (dir == top || dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return {};
}

}  // namespace

std::vector<TSerialDevice> ListSerialDevices(const std::string& sysfsRoot,
                                             const std::map<int, std::string>& mapped) {
  std::map<std::string, TSerialDevice> found;  // by tty name
  const fs::path classDir = fs::path(sysfsRoot) / "class" / "tty";
  std::error_code ec;
  for (fs::directory_iterator it(classDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string tty = it->path().filename().string();
    const int number = ComNumberOfTty(tty);
    if (number == 0) continue;
    if (tty.rfind("ttyS", 0) == 0 && !HasUart(it->path())) continue;
    std::error_code linkEc;
    if (!fs::exists(it->path() / "device", linkEc)) continue;  // virtual, no hardware behind
    found[tty] = {tty, "/dev/" + tty, number, DriverOf(it->path()),
                  ProductOf(it->path(), sysfsRoot)};
  }

  std::map<int, TSerialDevice> byNumber;
  for (const auto& [tty, device] : found) {
    const auto remap = mapped.find(device.Number);
    if (remap != mapped.end() && remap->second != device.Path)
      continue;  // the number leads elsewhere
    byNumber[device.Number] = device;
  }
  for (const auto& [number, path] : mapped) {
    TSerialDevice device;
    device.Path = path;
    device.Number = number;
    std::error_code pathEc;
    device.Tty = fs::weakly_canonical(path, pathEc).filename().string();
    if (pathEc || device.Tty.empty()) device.Tty = fs::path(path).filename().string();
    if (const auto known = found.find(device.Tty); known != found.end()) {
      device.Driver = known->second.Driver;
      device.Product = known->second.Product;
    }
    byNumber[number] = device;
  }
  std::vector<TSerialDevice> list;
  for (auto& [number, device] : byNumber) list.push_back(std::move(device));
  return list;
}

std::map<int, std::string> ComMapFromEnvironment() {
  std::map<int, std::string> map;
  constexpr std::string_view kPrefix = "FELIKS_COM";
  for (char** var = environ; var != nullptr && *var != nullptr; ++var) {
    const std::string_view entry(*var);
    if (entry.substr(0, kPrefix.size()) != kPrefix) continue;
    const std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq == kPrefix.size() || eq + 1 == entry.size()) continue;
    const std::string_view digits = entry.substr(kPrefix.size(), eq - kPrefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
      continue;
    const int number = std::atoi(std::string(digits).c_str());
    // The same number as PortDevicePath() reads, so the list and the port always agree; a
    // number outside 1..256 (FELIKS_COM0 among them) names no port and is never offered.
    if (std::to_string(number) != digits || !IsComPortNumber(number)) continue;
    map[number] = std::string(entry.substr(eq + 1));
  }
  return map;
}

std::vector<TPortListEntry> GetPortList(int portType, bool shortNames, bool sorted) {
  std::vector<TPortListEntry> list;
  if (portType == kPortListLPT) return list;
  for (const TSerialDevice& device : ListSerialDevices("/sys", ComMapFromEnvironment()))
    list.push_back({shortNames ? device.Path : SerialDeviceName(device), device.Number});
  SortPortList(list, sorted);
  return list;
}

namespace posix {

int OpenSerialDevice(const std::string& path, PortCheck& check, int& err) {
  err = 0;
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    err = path.empty() ? ENOENT : errno;
    check = err == ENOENT || err == ENOTDIR ? PortCheck::kMissing : PortCheck::kBusy;
    return -1;
  }
  // A file, a FIFO or a directory is never opened: opening one may wait or change it.
  if (!S_ISCHR(info.st_mode)) {
    check = PortCheck::kNotSerial;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    check = err == ENOENT || err == ENXIO || err == ENODEV ? PortCheck::kMissing : PortCheck::kBusy;
    return -1;
  }
  bool serial = ::isatty(fd) != 0;  // /dev/null, /dev/zero and the like are not terminals
#ifdef TIOCGPTN
  unsigned int ptyNumber = 0;
  if (serial && ::ioctl(fd, TIOCGPTN, &ptyNumber) == 0) serial = false;  // a pty's master side
#endif
  if (!serial) {
    ::close(fd);
    check = PortCheck::kNotSerial;
    return -1;
  }
  check = PortCheck::kFree;
  return fd;
}

}  // namespace posix

PortCheck CheckPort(int number) {
  if (!IsComPortNumber(number)) return PortCheck::kMissing;
  PortCheck check = PortCheck::kMissing;
  int err = 0;
  const int fd = posix::OpenSerialDevice(PortDevicePath(number), check, err);
  if (fd < 0) return check;
  // No line settings are read or written, and TIOCEXCL is left alone: setting it on a line that
  // another program has open would shut that program's line to others after we close ours.
  bool busy = false;
#ifdef TIOCGEXCL
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) busy = true;  // root gets in
#endif
  // TComm holds its line with an flock() lock besides TIOCEXCL.
  if (!busy && ::flock(fd, LOCK_EX | LOCK_NB) != 0) busy = true;
  ::close(fd);  // also drops our lock
  return busy ? PortCheck::kBusy : PortCheck::kFree;
}

TPortState ProbePort(TPortType type, int number) {
  if (type != ptCOM) return psBusy;  // nothing else is opened by number here
  return CheckPort(number) == PortCheck::kFree ? psFree : psBusy;
}

// No USB printer interfaces here: the list stays empty.
TUSBPrintList::TUSBPrintList() = default;
TUSBPrintList::~TUSBPrintList() = default;

bool TUSBPrintList::Refresh() {
  Clear();
  return true;
}

}  // namespace feliks::device
