// What stands behind a COM number, as the port, the port list and the probe all judge it: only
// a serial device is opened, a number outside 1..256 names no port whatever the environment
// says, and nothing that is not a serial device can hold a call.
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/result_codes.h"
#include "device/feliks_rmk.h"
#include "device/port_list.h"
#include "device/serial_port.h"

namespace feliks::device {
namespace {

namespace fs = std::filesystem;

// Numbers that name no port: even a FELIKS_COM<N> mapping for them is never read, and
// arithmetic on them (the tty index, the variable's name) stays defined.
TEST(PortNumbers, OutsideOneTo256NameNoPortAndOpenNothing) {
  char name[256] = {};
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  for (const char* var : {"FELIKS_COM0", "FELIKS_COM257", "FELIKS_COM-1", "FELIKS_COM-2147483648"})
    ::setenv(var, name, 1);
  for (const int number : {0, -1, 257, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(PortDevicePath(number), "");
    EXPECT_EQ(CheckPort(number), PortCheck::kMissing);
    EXPECT_EQ(ProbePort(ptCOM, number), psBusy);
    TComm port;
    port.SetPortNumber(number);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.Opened());
    EXPECT_EQ(port.LastError(), rc::kPortUnavailable);
    EXPECT_NE(port.ExtResultDescription().find(std::to_string(number)), std::string::npos)
        << port.ExtResultDescription();
    TFeliksRMK dev;
    EXPECT_EQ(dev.Enable(number, 115200), rc::kPortUnavailable);
  }
  const auto map = ComMapFromEnvironment();
  EXPECT_EQ(map.count(0), 0u);
  EXPECT_EQ(map.count(257), 0u);
  for (const TPortListEntry& entry : GetPortList(kPortListCOM, false, true))
    EXPECT_TRUE(IsComPortNumber(entry.Number)) << entry.Name;
  for (const char* var : {"FELIKS_COM0", "FELIKS_COM257", "FELIKS_COM-1", "FELIKS_COM-2147483648"})
    ::unsetenv(var);
  ::close(slave);
  ::close(master);
}

// Every kind of thing a COM number can be mapped to, judged by the one check; the port opens
// only the serial device and refuses the rest at once, naming the path.
class PortKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/feliks-ports.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::ofstream(dir_ / "file") << "receipt";
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    pty_ = name;
  }
  void TearDown() override {
    for (int n = kFirst; n < kFirst + 8; ++n)
      ::unsetenv(("FELIKS_COM" + std::to_string(n)).c_str());
    ::close(slave_);
    ::close(master_);
    fs::remove_all(dir_);
  }
  static constexpr int kFirst = 95;
  fs::path dir_;
  std::string pty_;
  int master_ = -1, slave_ = -1;
};

TEST_F(PortKinds, OnlyASerialDeviceIsOpenedAndNothingElseIsTouched) {
  struct Case {
    std::string path;
    PortCheck check;
  };
  const Case cases[] = {
      {pty_, PortCheck::kFree},              // a terminal line (the emulator's kind)
      {"/dev/null", PortCheck::kNotSerial},  //
      {"/dev/zero", PortCheck::kNotSerial},  //
      {"/dev/ptmx", PortCheck::kNotSerial},  // would never answer a blocking read
      {(dir_ / "fifo").string(), PortCheck::kNotSerial},
      {(dir_ / "file").string(), PortCheck::kNotSerial},
      {dir_.string(), PortCheck::kNotSerial},  // a directory
      {(dir_ / "gone").string(), PortCheck::kMissing},
  };
  int number = kFirst;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::setenv(("FELIKS_COM" + std::to_string(number)).c_str(), c.path.c_str(), 1);
    EXPECT_EQ(CheckPort(number), c.check);
    EXPECT_EQ(ProbePort(ptCOM, number), c.check == PortCheck::kFree ? psFree : psBusy);
    TComm port;
    port.SetPortNumber(number);
    const bool opened = port.Open();
    EXPECT_EQ(opened, c.check == PortCheck::kFree) << port.ExtResultDescription();
    if (!opened) {
      EXPECT_EQ(port.LastError(), rc::kPortUnavailable);
      EXPECT_NE(port.ExtResultDescription().find(c.path), std::string::npos)
          << port.ExtResultDescription();
      if (c.check == PortCheck::kNotSerial) {
        EXPECT_NE(port.ExtResultDescription().find("не последовательный порт"), std::string::npos)
            << port.ExtResultDescription();
      }
      TFeliksRMK dev;  // "Enable" is refused at once instead of waiting in a read
      EXPECT_EQ(dev.Enable(number, 115200), rc::kPortUnavailable);
    } else {
      // Held by the port: the check now calls it busy.
      EXPECT_EQ(CheckPort(number), PortCheck::kBusy);
    }
    ++number;
  }
  // The file was neither truncated nor written.
  std::ifstream in(dir_ / "file");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "receipt");
}

}  // namespace
}  // namespace feliks::device
