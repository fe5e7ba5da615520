// `feliks detect` against registers on pseudo-terminals mapped to COM numbers: each register is
// found at its own line speed with its model and serial number, a port another program holds is
// reported busy without being tried, and the search stops at the first register unless asked
// for all.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "device/serial_port.h"
#include "emulator/emulator.h"
#include "feliks/detect_command.h"
#include "feliks/emulator_link.h"
#include "feliks/ports_command.h"

namespace feliks::host {
namespace {

using Verdict = DetectResult::Verdict;

class DetectTest : public testing::Test {
 protected:
  // Port numbers of their own, so tests running side by side never share a mapping.
  static constexpr int kBusyPort = 71;
  static constexpr int kFastPort = 72;
  static constexpr int kSlowPort = 73;

  void SetUp() override {
    Start(fast_, emu::ModelKind::kFeliksRMK, 115200, "11112222", kFastPort);
    Start(slow_, emu::ModelKind::kFeliks80K, 9600, "33334444", kSlowPort);
    Start(held_, emu::ModelKind::kFeliksRMK, 0, "55556666", kBusyPort);
    if (IsSkipped()) return;
    // The busy port: open in this process, as another program would hold it.
    ASSERT_EQ(holder_.Connect(kBusyPort, 115200), 0);
  }
  void TearDown() override { holder_.Disconnect(); }

  void Start(std::unique_ptr<emu::Emulator>& emulator, emu::ModelKind model, int speed,
             const char* serial, int port) {
    emu::EmulatorOptions options;
    options.model = model;
    options.lineSpeed = speed;
    emulator = std::make_unique<emu::Emulator>(options);
    std::string error;
    if (!emulator->Start(&error)) GTEST_SKIP() << error;
    emulator->WithModel([serial](emu::RegisterModel& m) { m.State().serialNumber = serial; });
    MapComPort(port, emulator->SlavePath());
  }

  const std::vector<device::TPortListEntry> ports_ = {
      {"held by another program", kBusyPort}, {"fast", kFastPort}, {"slow", kSlowPort}};
  std::unique_ptr<emu::Emulator> fast_, slow_, held_;
  device::TComm holder_;
};

TEST_F(DetectTest, EveryPortAtItsSpeedWithModelAndSerialNumber) {
  const auto results = DetectRegisters(ports_, "0000", true);
  struct Expected {
    int port;
    Verdict verdict;
    int baud;
    const char* model;
    const char* serial;
  };
  const Expected expected[] = {
      {kBusyPort, Verdict::kBusy, 0, "", ""},
      {kFastPort, Verdict::kFound, 115200, "ФЕЛИКС РМК", "11112222"},
      {kSlowPort, Verdict::kFound, 9600, "ФЕЛИКС - 80К", "33334444"},
  };
  ASSERT_EQ(results.size(), std::size(expected));
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE("COM" + std::to_string(expected[i].port));
    EXPECT_EQ(results[i].port, expected[i].port);
    EXPECT_EQ(results[i].verdict, expected[i].verdict);
    EXPECT_EQ(results[i].baud, expected[i].baud);
    EXPECT_EQ(results[i].model, expected[i].model);
    EXPECT_EQ(results[i].serialNumber, expected[i].serial);
  }
  // The busy port was never written to: its register saw no byte.
  EXPECT_TRUE(held_->Transcript().empty());

  const std::string text = FormatDetectResults(results, true);
  for (const char* part :
       {"COM71  busy", "COM72  register at 115200 baud: ФЕЛИКС РМК, serial number 11112222",
        "COM73  register at 9600 baud: ФЕЛИКС - 80К, serial number 33334444"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

TEST_F(DetectTest, StopsAtTheFirstRegisterUnlessAskedForAll) {
  const auto results = DetectRegisters(ports_, "0000", false);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].port, kFastPort);
  EXPECT_EQ(results[1].verdict, Verdict::kFound);
  EXPECT_NE(FormatDetectResults(results, false).find("--all"), std::string::npos);
}

TEST_F(DetectTest, AWrongConnectionPasswordIsAnAnsweringRegisterThatRefuses) {
  const auto results = DetectRegisters({{"slow", kSlowPort}}, "1234", false);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].verdict, Verdict::kRefused);
  EXPECT_EQ(results[0].baud, 9600);
  EXPECT_GT(results[0].code, 3500);
  EXPECT_NE(FormatDetectResults(results, false).find("connection password"), std::string::npos);
}

// Ports that cannot be tried: detect calls them what `feliks ports` calls them, by the same
// check, and never writes to them. A listed port whose device is gone has vanished.
TEST(DetectUntried, ThePortListsCheckDecidesAndAGonePortHasVanished) {
  const std::string fifo = "/tmp/feliks-detect-fifo-" + std::to_string(::getpid());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    int port;
    std::string path;
    Verdict verdict;
    const char* portsWord;
    const char* detectText;
  };
  const Case cases[] = {
      {81, "/dev/null", Verdict::kNotSerial, "not serial", "not a serial device"},
      {82, "/dev/ptmx", Verdict::kNotSerial, "not serial", "not a serial device"},
      {83, fifo, Verdict::kNotSerial, "not serial", "not a serial device"},
      {84, "/nonexistent/ttyUSB9", Verdict::kVanished, "vanished", "vanished"},
  };
  std::vector<device::TPortListEntry> ports;
  for (const Case& c : cases) {
    MapComPort(c.port, c.path);
    ports.push_back({c.path, c.port});
  }
  const auto results = DetectRegisters(ports, "0000", true);
  ASSERT_EQ(results.size(), std::size(cases));
  const std::string text = FormatDetectResults(results, true);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(results[i].verdict, c.verdict);
    EXPECT_EQ(PortCheckWord(device::CheckPort(c.port)), c.portsWord);
    EXPECT_NE(text.find("COM" + std::to_string(c.port) + "  " + c.detectText), std::string::npos)
        << text;
  }
  ::unlink(fifo.c_str());
}

TEST(DetectFormat, NothingFoundSaysSo) {
  const std::string none = FormatDetectResults({}, false);
  EXPECT_NE(none.find("No serial ports found"), std::string::npos);
  EXPECT_NE(none.find("No register found"), std::string::npos);
  DetectResult nothing;
  nothing.port = 5;
  nothing.name = "ttyS4";
  nothing.verdict = Verdict::kSilent;
  const std::string silent = FormatDetectResults({nothing}, true);
  EXPECT_NE(silent.find("COM5  no register at any speed  (ttyS4)"), std::string::npos) << silent;
}

// The example of docs/HOST.md is what the command prints for those ports: a serial port held by
// another program, and a register found on a pseudo-terminal mapped by FELIKS_COM5.
TEST(DetectFormat, TheHostGuideShowsWhatItPrints) {
  std::ifstream file(FELIKS_HOST_GUIDE, std::ios::binary);
  ASSERT_TRUE(file) << FELIKS_HOST_GUIDE;
  const std::string guide{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The command line may end with a comment for the reader.
  const std::size_t start = guide.find("$ FELIKS_COM5=/dev/pts/4 feliks --all detect");
  ASSERT_NE(start, std::string::npos);
  const std::size_t from = guide.find('\n', start) + 1;
  const std::string example = guide.substr(from, guide.find("```", from) - from);

  DetectResult busy;
  busy.port = 1;
  busy.name = device::SerialDeviceName({"ttyS0", "/dev/ttyS0", 1, "serial", ""});
  busy.verdict = Verdict::kBusy;
  DetectResult found;
  found.port = 5;
  // A mapped pseudo-terminal has no driver or product in sysfs.
  found.name = device::SerialDeviceName({"4", "/dev/pts/4", 5, "", ""});
  found.verdict = Verdict::kFound;
  found.baud = 9600;
  found.model = "ФЕЛИКС РМК";
  found.serialNumber = "00012345";
  EXPECT_EQ(example, FormatDetectResults({busy, found}, true));
}

}  // namespace
}  // namespace feliks::host
