// TComm on a real pseudo-terminal: port mapping, exclusive open, reads that wake on data and
// end at their deadline, the end-symbol reads and exchanges.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/result_codes.h"
#include "device/feliks_rmk.h"
#include "device/serial_port.h"

namespace feliks::device {
namespace {

constexpr int kPort = 91;  // mapped to the pty through FELIKS_COM91

class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    termios t{};
    ::tcgetattr(master_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master_, TCSANOW, &t);
    ::setenv("FELIKS_COM91", name, 1);
    port.SetPortNumber(kPort);
    port.SetBaudRateAsInt(115200);
  }
  void TearDown() override {
    port.Close();
    ::close(slave_);
    if (master_ >= 0) ::close(master_);
    ::unsetenv("FELIKS_COM91");
  }
  void PeerWrite(std::string_view s) {
    ASSERT_EQ(::write(master_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  std::string PeerRead() {
    char buf[256];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
  }

  int master_ = -1, slave_ = -1;
  TComm port;
};

TEST(PortMapping, EnvironmentOrTtyS) {
  ::unsetenv("FELIKS_COM3");
  EXPECT_EQ(PortDevicePath(3), "/dev/ttyS2");
  ::setenv("FELIKS_COM3", "/dev/ttyUSB0", 1);
  EXPECT_EQ(PortDevicePath(3), "/dev/ttyUSB0");
  ::unsetenv("FELIKS_COM3");
}

TEST(PortMapping, MissingPortIsUnavailable) {
  ::setenv("FELIKS_COM92", "/nonexistent/tty", 1);
  TComm port;
  port.SetPortNumber(92);
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(port.LastError(), rc::kPortUnavailable);
  EXPECT_NE(port.ExtResultDescription().find("/nonexistent/tty"), std::string::npos);
  EXPECT_NE(port.ExtResultDescription().find("No such file"), std::string::npos);

  TFeliksRMK dev;
  EXPECT_EQ(dev.Enable(92, 115200), rc::kPortUnavailable);
  EXPECT_FALSE(dev.Opened());
  ::unsetenv("FELIKS_COM92");
}

TEST(PortSettings, BaudRateList) {
  TComm port;
  port.SetBaudRateAsInt(115200);
  EXPECT_EQ(port.BaudRate(), br115200);
  port.SetBaudRateAsInt(12345);
  EXPECT_EQ(port.BaudRate(), br115200);
  EXPECT_TRUE(port.WriteStr(""));  // empty data does not even open the port
  EXPECT_FALSE(port.Opened());
}

TEST_F(PtyPort, OpenIsExclusive) {
  ASSERT_TRUE(port.Open()) << port.ExtResultDescription();
  EXPECT_TRUE(port.Open());
  TComm second;
  second.SetPortNumber(kPort);
  EXPECT_FALSE(second.Open());
  EXPECT_EQ(second.LastError(), rc::kPortBusy);
  port.Close();
  EXPECT_TRUE(second.Open()) << second.ExtResultDescription();
}

// Every failed open names the port's device and why, under one code per cause, and leaves
// nothing open: a port that could not be set up opens again once its settings are right.
TEST_F(PtyPort, FailedOpenSaysWhereAndWhyAndKeepsNothingOpen) {
  const std::string pty = PortDevicePath(kPort);
  const std::string notSerial = ::testing::TempDir() + "feliks-not-a-port";
  {
    std::FILE* f = std::fopen(notSerial.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ::setenv("FELIKS_COM93", "/nonexistent/tty", 1);
  ::setenv("FELIKS_COM94", notSerial.c_str(), 1);
  TComm holder;
  holder.SetPortNumber(kPort);
  struct Case {
    const char* what;
    int port;
    int baud;
    int code;
    std::string text;  // the start of the text
  };
  const Case cases[] = {
      {"no such number", 257, 115200, rc::kPortUnavailable,
       "Ошибка открытия порта. Номер порта 257 не существует: порты нумеруются от 1 до 256"},
      {"no such device", 93, 115200, rc::kPortUnavailable,
       "Ошибка открытия порта. /nonexistent/tty: No such file"},
      {"not a serial device", 94, 115200, rc::kPortUnavailable,
       "Ошибка открытия порта. " + notSerial + ": это не последовательный порт"},
      {"held by another", kPort, 115200, rc::kPortBusy, "Ошибка открытия порта. " + pty + ": "},
      {"cannot be set up", kPort, 14400, rc::kPortUnavailable,
       "Ошибка открытия порта. " + pty + ": Скорость 14400 не поддерживается этой системой"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.code == rc::kPortBusy) {
      ASSERT_TRUE(holder.Open()) << holder.ExtResultDescription();
    }
    port.SetPortNumber(c.port);
    port.SetBaudRateAsInt(c.baud);
    EXPECT_FALSE(port.Open());
    EXPECT_FALSE(port.Opened());
    EXPECT_EQ(port.LastError(), c.code);
    EXPECT_EQ(port.ExtResultDescription().rfind(c.text, 0), 0u) << port.ExtResultDescription();
    holder.Close();
  }
  port.SetBaudRateAsInt(115200);
  // A descriptor or lock left behind by the failed set-up would make this one busy.
  EXPECT_TRUE(port.Open()) << port.ExtResultDescription();
  ::unsetenv("FELIKS_COM93");
  ::unsetenv("FELIKS_COM94");
  std::remove(notSerial.c_str());
}

TEST_F(PtyPort, TimedReadWakesOnDataAndEndsAtDeadline) {
  ASSERT_TRUE(port.Open());
  char c = 0;
  EXPECT_FALSE(port.ReadChar(c, 0));
  EXPECT_FALSE(port.ReadChar(c, 50));
  std::thread writer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PeerWrite("Z");
  });
  EXPECT_TRUE(port.ReadChar(c, 10000));
  writer.join();
  EXPECT_EQ(c, 'Z');
}

// Waits longer than the 100 ms termios timer round: a quiet round hands the rest of the wait
// to poll(), which still wakes on data, never ends early, and sees the line hang up.
TEST_F(PtyPort, LongWaitsSurviveQuietTimerRounds) {
  ASSERT_TRUE(port.Open());
  char c = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.ReadChar(c, 250));
  // Deadlines are kept in whole milliseconds of the link's clock.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(249));

  std::thread late([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(180));
    PeerWrite("L");
  });
  EXPECT_TRUE(port.ReadChar(c, 10000));
  late.join();
  EXPECT_EQ(c, 'L');

  std::thread hangUp([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::close(master_);
    master_ = -1;
  });
  EXPECT_FALSE(port.ReadChar(c, 10000));
  hangUp.join();
  EXPECT_NE(port.ExtResultDescription().find("Линия разорвана"), std::string::npos)
      << port.ExtResultDescription();
}

TEST_F(PtyPort, WritesReachThePeer) {
  ASSERT_TRUE(port.Open());
  EXPECT_TRUE(port.WriteStr("hello"));
  EXPECT_TRUE(port.WriteByte(0x10));
  std::string got;
  for (int i = 0; i < 10 && got.size() < 6; ++i) got += PeerRead();
  EXPECT_EQ(got, "hello\x10");
}

TEST_F(PtyPort, EndCharacterReads) {
  ASSERT_TRUE(port.Open());
  std::string data;
  PeerWrite("ab\r");
  EXPECT_EQ(port.ReadStr(data, '\r', 2000), 0);
  EXPECT_EQ(data, "ab\r");
  PeerWrite("ab\rc");  // the end character is not the last byte: keep reading to the deadline
  EXPECT_EQ(port.ReadStr(data, '\r', 100), rc::kProtocolError);
  EXPECT_EQ(port.ReadStr(data, '\r', 50), rc::kNoAnswer);
  EXPECT_EQ(port.ReadStr(data, 50u), rc::kNoAnswer);
}

TEST_F(PtyPort, RunCmdStopsAfterTheBytesFollowingTheEndSymbol) {
  ASSERT_TRUE(port.Open());
  PeerWrite("OK\rX");
  std::string out;
  EXPECT_EQ(port.RunCmd("Q", out, "\r", 255, 5000, 1), 0);
  EXPECT_EQ(out, "OK\rX");
  EXPECT_EQ(PeerRead(), "Q");
  EXPECT_EQ(port.RunCmd("Q", out, 0, 30, 0), 0);  // nothing may be read: 0 after the time-out
}

TEST_F(PtyPort, PurgeDropsUnreadInput) {
  ASSERT_TRUE(port.Open());
  PeerWrite("junk");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(port.BytesWaiting(), 4u);
  EXPECT_TRUE(port.Purge(true));
  EXPECT_EQ(port.BytesWaiting(), 0u);
}

TEST_F(PtyPort, LinkPurgeKeepsOurOutput) {
  ASSERT_TRUE(port.Open());
  PeerWrite("stale");
  ASSERT_TRUE(port.WriteStr("\x04"));  // the EOT of a transmission nobody answers (beep)
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(port.PurgeBuffers());
  EXPECT_EQ(port.BytesWaiting(), 0u);
  EXPECT_EQ(PeerRead(), "\x04");
}

TEST_F(PtyPort, LineSettingsReachTheDevice) {
  ASSERT_TRUE(port.Open());
  termios t{};
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
  port.SetBaudRate(br9600);  // applied at once on an open port
  ASSERT_EQ(::tcgetattr(slave_, &t), 0);
  EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);

  port.Close();
  port.SetBaudRateAsInt(14400);  // in the list, but this system has no such speed
  EXPECT_FALSE(port.Open());
  EXPECT_EQ(port.LastError(), rc::kPortUnavailable);
  EXPECT_NE(port.ExtResultDescription().find("14400"), std::string::npos);
  EXPECT_FALSE(port.Opened());
}

TEST_F(PtyPort, UntimedReadsFollowThePortTimeouts) {
  port.SetTimeouts({0, 20, 0, 0, 500});  // 20 ms per byte, no interval limit
  ASSERT_TRUE(port.Open());
  std::uint8_t b = 0;
  EXPECT_FALSE(port.ReadByte(b));  // nothing within 20 ms
  EXPECT_EQ(port.iReadByte(b), rc::kPortReadError);
  EXPECT_EQ(port.ExtResultDescription(), "Ошибка при чтении данных из порта");
  PeerWrite("abc");
  std::string data;
  EXPECT_TRUE(port.ReadBytes(3, data));
  EXPECT_EQ(data, "abc");
  PeerWrite("xy");
  EXPECT_EQ(port.ReadStr(3, data, true), rc::kUnknownError);  // only two of three came
  EXPECT_EQ(data, "xy");
}

TEST_F(PtyPort, ReadsOnAClosedPortFailWithoutOpeningIt) {
  std::uint8_t b = 0;
  char c = 0;
  EXPECT_FALSE(port.ReadByte(b));
  EXPECT_FALSE(port.ReadChar(c, 10));
  EXPECT_FALSE(port.Opened());
}

}  // namespace
}  // namespace feliks::device
