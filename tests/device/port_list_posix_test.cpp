// The Linux port list on a fake sysfs tree, the COM numbering it shares with TComm, and the
// probe on pseudo-terminals held by another open.
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "device/port_list.h"
#include "device/serial_port.h"

namespace feliks::device {
namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out, reduced to what the list reads:
//   class/tty/<tty> -> devices/.../<tty>  with "type" (ttyS) and the "device" link;
//   the device's "driver" link and, for USB, "product" in the USB device above the interface.
class FakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/feliks-sysfs.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    // Two on-board UART slots: ttyS0 has a chip, ttyS1 is an empty slot. Since Linux 6.5 the
    // tty hangs off the serial-base bus's "port" and "ctrl" devices below the UART's own.
    const fs::path platform = root / "devices/platform/serial8250";
    Driver(platform, "bus/platform/drivers/serial8250");
    Driver(platform / "serial8250:0", "bus/serial-base/drivers/ctrl");
    const fs::path port0 = platform / "serial8250:0/serial8250:0.0";
    Driver(port0, "bus/serial-base/drivers/port");
    Tty(port0 / "tty/ttyS0", port0, "4");
    Tty(platform / "tty/ttyS1", platform, "0");
    // An FTDI adapter: USB device 1-1 (product) -> interface 1-1:1.0 -> usb-serial port.
    const fs::path ftdi = root / "devices/pci0000:00/usb1/1-1";
    Write(ftdi / "product", "FT232R USB UART\n");
    const fs::path ftdiPort = ftdi / "1-1:1.0/ttyUSB0";
    Driver(ftdiPort, "bus/usb-serial/drivers/ftdi_sio");
    Tty(ftdiPort / "tty/ttyUSB0", ftdiPort, "");
    // A CDC ACM device: USB device 1-2 (product) -> interface 1-2:1.0 (driver cdc_acm).
    const fs::path acm = root / "devices/pci0000:00/usb1/1-2";
    Write(acm / "product", "Feliks RMK\n");
    Driver(acm / "1-2:1.0", "bus/usb/drivers/cdc_acm");
    Tty(acm / "1-2:1.0/tty/ttyACM0", acm / "1-2:1.0", "");
    // Not serial ports of a device: a virtual console and a tty without hardware.
    fs::create_directories(root / "devices/virtual/tty/tty1");
    fs::create_directory_symlink(root / "devices/virtual/tty/tty1", root / "class/tty/tty1");
    fs::create_directories(root / "devices/virtual/tty/ttyS5");
    Write(root / "devices/virtual/tty/ttyS5/type", "4\n");
    fs::create_directory_symlink(root / "devices/virtual/tty/ttyS5", root / "class/tty/ttyS5");
  }
  void TearDown() override { fs::remove_all(root); }

  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  void Driver(const fs::path& device, const std::string& driver) {
    fs::create_directories(root / driver);
    fs::create_directories(device);
    fs::create_directory_symlink(root / driver, device / "driver");
  }
  void Tty(const fs::path& dir, const fs::path& device, const std::string& type) {
    fs::create_directories(dir);
    if (!type.empty()) Write(dir / "type", type + "\n");
    fs::create_directory_symlink(device, dir / "device");
    fs::create_directories(root / "class/tty");
    fs::create_directory_symlink(dir, root / "class/tty" / dir.filename());
  }

  fs::path root;
};

TEST_F(FakeSysfs, RealSerialDevicesWithDriverAndProduct) {
  const auto list = ListSerialDevices(root.string(), {});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Path, "/dev/ttyS0");
  EXPECT_EQ(list[0].Number, 1);
  EXPECT_EQ(list[0].Driver, "serial8250");
  EXPECT_EQ(list[0].Product, "");
  EXPECT_EQ(list[1].Path, "/dev/ttyUSB0");
  EXPECT_EQ(list[1].Number, 101);
  EXPECT_EQ(list[1].Driver, "ftdi_sio");
  EXPECT_EQ(list[1].Product, "FT232R USB UART");
  EXPECT_EQ(list[2].Path, "/dev/ttyACM0");
  EXPECT_EQ(list[2].Number, 201);
  EXPECT_EQ(list[2].Driver, "cdc_acm");
  EXPECT_EQ(list[2].Product, "Feliks RMK");
}

TEST_F(FakeSysfs, EveryListedNumberOpensItsDevice) {
  for (int n : {1, 101, 201}) ::unsetenv(("FELIKS_COM" + std::to_string(n)).c_str());
  for (const TSerialDevice& device : ListSerialDevices(root.string(), {}))
    EXPECT_EQ(PortDevicePath(device.Number), device.Path) << device.Tty;
}

TEST_F(FakeSysfs, TheEnvironmentMapDecidesWhatANumberShows) {
  // COM101 is redirected to a pseudo-terminal: ttyUSB0 is no longer reached by 101 and goes;
  // COM5 leads to the ACM device, which keeps its own number as well.
  const std::map<int, std::string> mapped = {{101, "/dev/pts/9"}, {5, "/dev/ttyACM0"}};
  const auto list = ListSerialDevices(root.string(), mapped);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Number, 1);
  EXPECT_EQ(list[1].Number, 5);
  EXPECT_EQ(list[1].Path, "/dev/ttyACM0");
  EXPECT_EQ(list[1].Product, "Feliks RMK");
  EXPECT_EQ(list[2].Number, 101);
  EXPECT_EQ(list[2].Path, "/dev/pts/9");
  EXPECT_EQ(list[2].Driver, "");
  EXPECT_EQ(list[3].Number, 201);
}

TEST(PortListPosix, NoSysfsMeansNoPorts) {
  EXPECT_TRUE(ListSerialDevices("/nonexistent/sysfs", {}).empty());
  EXPECT_TRUE(GetPortList(kPortListLPT, false, true).empty());
}

TEST(PortListPosix, EnvironmentMap) {
  ::setenv("FELIKS_COM77", "/dev/pts/77", 1);
  ::setenv("FELIKS_COM078", "/dev/pts/78", 1);  // PortDevicePath never reads this name
  ::setenv("FELIKS_COM79", "", 1);              // empty: not a mapping
  const auto map = ComMapFromEnvironment();
  EXPECT_EQ(map.count(77), 1u);
  EXPECT_EQ(map.at(77), "/dev/pts/77");
  EXPECT_EQ(map.count(78), 0u);
  EXPECT_EQ(map.count(79), 0u);
  // The machine's own list carries the mapping, under its number.
  bool seen = false;
  for (const TPortListEntry& entry : GetPortList(kPortListCOM, false, true))
    seen = seen || (entry.Number == 77 && entry.Name == "/dev/pts/77");
  EXPECT_TRUE(seen);
  for (const char* var : {"FELIKS_COM77", "FELIKS_COM078", "FELIKS_COM79"}) ::unsetenv(var);
}

TEST(PortMapping, UsbAndAcmNumbersAndTheEnvironmentFirst) {
  struct Case {
    int number;
    const char* path;
  };
  const Case cases[] = {{1, "/dev/ttyS0"},
                        {100, "/dev/ttyS99"},
                        {101, "/dev/ttyUSB0"},
                        {150, "/dev/ttyUSB49"},
                        {201, "/dev/ttyACM0"},
                        {256, "/dev/ttyACM55"},
                        {300, ""}};
  for (const Case& c : cases) {
    ::unsetenv(("FELIKS_COM" + std::to_string(c.number)).c_str());
    EXPECT_EQ(PortDevicePath(c.number), c.path) << c.number;
  }
  ::setenv("FELIKS_COM101", "/dev/pts/4", 1);
  EXPECT_EQ(PortDevicePath(101), "/dev/pts/4");
  ::unsetenv("FELIKS_COM101");
}

// A pseudo-terminal standing behind COM93.
class ProbePty : public ::testing::Test {
 protected:
  static constexpr int kPort = 93;
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    ::setenv("FELIKS_COM93", name, 1);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
    ::unsetenv("FELIKS_COM93");
  }
  bool Exclusive() const {
    int on = 0;
    return ::ioctl(slave_, TIOCGEXCL, &on) == 0 && on != 0;
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
};

TEST_F(ProbePty, FreePortIsGreenAndLeftAsItWas) {
  EXPECT_EQ(ProbePort(ptCOM, kPort), psFree);
  EXPECT_FALSE(Exclusive());  // the probe did not shut the line to others
  TComm port;                 // and the driver can take it afterwards
  port.SetPortNumber(kPort);
  EXPECT_TRUE(port.Open());
}

TEST_F(ProbePty, PortHeldByTheDriverIsBusyAndUndisturbed) {
  TComm holder;
  holder.SetPortNumber(kPort);
  holder.SetBaudRateAsInt(19200);
  ASSERT_TRUE(holder.Open());
  termios before{};
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);

  EXPECT_EQ(ProbePort(ptCOM, kPort), psBusy);

  termios after{};
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_TRUE(Exclusive());
  // The holder still owns the line: a second driver is refused, and the holder still talks.
  TComm second;
  second.SetPortNumber(kPort);
  EXPECT_FALSE(second.Open());
  EXPECT_TRUE(holder.WriteStr("ok"));
  char buf[8] = {};
  EXPECT_EQ(::read(master_, buf, sizeof buf), 2);

  holder.Close();
  EXPECT_EQ(ProbePort(ptCOM, kPort), psFree);
}

TEST_F(ProbePty, PortHeldExclusivelyByAnotherProgramIsBusy) {
  ASSERT_EQ(::ioctl(slave_, TIOCEXCL), 0);  // a terminal program's exclusive open, no lock
  EXPECT_EQ(ProbePort(ptCOM, kPort), psBusy);
  EXPECT_TRUE(Exclusive());
}

TEST(ProbePort, MissingDeviceAndOtherKindsAreBusy) {
  ::setenv("FELIKS_COM94", "/nonexistent/tty", 1);
  EXPECT_EQ(ProbePort(ptCOM, 94), psBusy);
  EXPECT_EQ(ProbePort(ptLPT, 94), psBusy);
  ::unsetenv("FELIKS_COM94");
}

}  // namespace
}  // namespace feliks::device
