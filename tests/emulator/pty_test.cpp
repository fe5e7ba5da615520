// The emulator over a real pseudo-terminal, driven by a scripted host: the handshake byte for
// byte, each injected fault seen as the driver sees it, and the byte counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "model_fixture.h"
#include "scripted_host_posix.h"

namespace feliks::emu::testing {
namespace {

using std::chrono::milliseconds;

class PtyTest : public ::testing::Test {
 public:
  void SetUp() override { StartWith({}); }

  void StartWith(EmulatorOptions options) {
    emu = std::make_unique<Emulator>(std::move(options));
    std::string error;
    if (!emu->Start(&error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
    ASSERT_TRUE(host.Open(emu->SlavePath())) << emu->SlavePath();
  }

  std::unique_ptr<Emulator> emu;
  ScriptedHost host;
};

const Bytes kGetStateCode = B({0x00, 0x00, 0x45});

TEST_F(PtyTest, HandshakeAndAnswerByteForByte) {
  const HostResult r = host.Command(B({0x00, 0x00, 0x45}));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Hex(r.answer), "55 00 00");
  const std::vector<std::string> expected = {
      "> 05 ENQ", "< 06 ACK", "> 02 ** ** 45 03 46", "< 06 ACK", "> 04 EOT",
      "< 05 ENQ", "> 06 ACK", "< 02 55 00 00 03 56", "> 06 ACK", "< 04 EOT",
  };
  EXPECT_EQ(emu->Transcript(), expected);
  const ByteCounters c = emu->Counters();
  EXPECT_EQ(c.hostToRegister, host.BytesWritten());
  EXPECT_EQ(c.registerToHost, host.BytesRead());
  EXPECT_EQ(c.hostToRegister, 10u);  // ENQ, 6-byte frame, EOT, ACK, ACK
  EXPECT_EQ(c.registerToHost, 10u);  // ACK, ACK, ENQ, 6-byte frame, EOT
}

TEST_F(PtyTest, EscapedBytesTravelBothWays) {
  ASSERT_EQ(host.Command(B({0x00, 0x00, 0x56, 0x01, 0x00, 0x00, 0x00, 0x30})).code, 0);
  // Cash in of 10.03: the amount bytes 10 and 03 are escaped on the way in; the cash in the
  // drawer comes back with the same bytes escaped on the way out.
  const HostResult in = host.Command(B({0x00, 0x00, 0x49, 0x00, 0x00, 0x00, 0x00, 0x10, 0x03}));
  ASSERT_EQ(in.code, 0);
  EXPECT_EQ(Hex(in.answer), "55 00");
  EXPECT_EQ(Hex(host.Command(B({0x00, 0x00, 0x4D})).answer), "55 00 00 00 00 00 10 03");
  bool sawEscapedAnswer = false;
  for (const std::string& line : emu->Transcript())
    sawEscapedAnswer |= line == "< 02 55 00 00 00 00 00 10 10 10 03 03 45";
  EXPECT_TRUE(sawEscapedAnswer);
}

struct FaultCase {
  const char* control;
  int code;      // what the host sees
  int enqsSent;  // ENQs the host had to send
};

TEST_F(PtyTest, EachFaultReachesTheHostAndTheNextCommandWorks) {
  const FaultCase cases[] =
      {
          {"fault refuse-enq 3", 0, 4}, {"fault refuse-enq 6", 1007, 6},
          {"fault wrong-ack", 1014, 1}, {"fault bad-check", 1014, 1},
          {"fault no-eot", 0, 1},  // the host waits for the EOT in vain; the answer stands
          {"fault no-answer", 1007, 1}, {"fault silence", 1007, 6},
      };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(emu->Control(c.control).ok);
    const HostResult r = host.Command(kGetStateCode, milliseconds(1500));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.enqsSent, c.enqsSent);
    ASSERT_TRUE(emu->Control("fault clear").ok);
    const HostResult next = host.Command(kGetStateCode);
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(Hex(next.answer), "55 00 00");
  }
}

TEST_F(PtyTest, PasswordsNeverReachTheTranscript) {
  // Connection password 1003 travels escaped (10 10 10 03); operator 30's password is written,
  // used for a mode entry and read back.
  ASSERT_TRUE(emu->Control("state connect-password 1003").ok);
  const Bytes pwd = B({0x10, 0x03});
  ASSERT_EQ(host.Command(Cat(pwd, B({0x56, 0x04, 0x00, 0x00, 0x00, 0x30}))).code, 0);
  ASSERT_EQ(host.Command(Cat(pwd, B({0x50, 0x03, 0x00, 0x1E, 0x01, 0x12, 0x34, 0x56, 0x78}))).code,
            0);
  const HostResult read = host.Command(Cat(pwd, B({0x46, 0x03, 0x00, 0x1E, 0x01})));
  EXPECT_EQ(Hex(read.answer), "55 00 12 34 56 78");
  ASSERT_EQ(host.Command(Cat(pwd, B({0x52}))).code, 0);
  ASSERT_EQ(host.Command(Cat(pwd, B({0x56, 0x01, 0x12, 0x34, 0x56, 0x78}))).code, 0);
  const std::vector<std::string> lines = emu->Transcript();
  const std::vector<std::string> frames = {
      "> 02 ** ** ** ** 56 04 ** ** ** ** 03 72",
      "> 02 ** ** ** ** 50 10 03 00 1E 01 ** ** ** ** 03 44",
      "< 02 55 00 ** ** ** ** 03 5E",
  };
  for (const std::string& frame : frames)
    EXPECT_NE(std::find(lines.begin(), lines.end(), frame), lines.end()) << frame;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("12 34"), std::string::npos) << line;
    EXPECT_EQ(line.find("10 10 10 03"), std::string::npos) << line;
  }
}

TEST_F(PtyTest, InjectedRegisterErrorComesBackInTheAnswer) {
  ASSERT_TRUE(emu->Control("fault error 0x45 0x67").ok);
  EXPECT_EQ(Hex(host.Command(kGetStateCode).answer), "55 67");
  EXPECT_EQ(Hex(host.Command(kGetStateCode).answer), "55 00 00");
}

TEST_F(PtyTest, PacedLineCountsEveryByteBothWays) {
  ASSERT_TRUE(emu->Control("pace 9600").ok);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(host.Command(B({0x00, 0x00, 0x3F})).code, 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const ByteCounters c = emu->Counters();
  EXPECT_EQ(c.hostToRegister, host.BytesWritten());
  EXPECT_EQ(c.registerToHost, host.BytesRead());
  // Reported, not asserted: elapsed time against the wire floor.
  const double floorSeconds = (c.hostToRegister + c.registerToHost) * 10.0 / 9600;
  RecordProperty("elapsed_over_floor",
                 std::to_string(std::chrono::duration<double>(elapsed).count() / floorSeconds));
}

TEST(PtyLink, SymbolicLinkLivesAsLongAsTheEmulator) {
  const std::string link =
      (std::filesystem::temp_directory_path() / ("feliks-emu-test-" + std::to_string(::getpid())))
          .string();
  EmulatorOptions options;
  options.linkPath = link;
  {
    Emulator emu(options);
    std::string error;
    if (!emu.Start(&error)) GTEST_SKIP() << error;
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), emu.SlavePath());
    ScriptedHost host;
    ASSERT_TRUE(host.Open(link));
    EXPECT_EQ(host.Command(kGetStateCode).code, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

}  // namespace
}  // namespace feliks::emu::testing
