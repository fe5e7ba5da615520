// The feliks-emu program as people and scripts run it: the slave path as the first line of
// stdout, a working register behind it, control commands on stdin, a clean exit on "quit".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "model_fixture.h"
#include "scripted_host_posix.h"

namespace feliks::emu::testing {
namespace {

using namespace std::chrono;

// A child process with pipes to its stdin and stdout; killed by its pid if still running.
class Child {
 public:
  bool Start(const char* const argv[]) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return false;
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execv(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
    return FPid > 0;
  }
  ~Child() {
    if (FPid > 0 && !FReaped) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
    if (FIn >= 0) ::close(FIn);
    if (FOut >= 0) ::close(FOut);
  }
  // One line of stdout, or nothing by the deadline.
  std::optional<std::string> ReadLine(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    std::string line;
    for (;;) {
      const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
      pollfd p{FOut, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char c = 0;
      if (::read(FOut, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return line;
      line += c;
    }
  }
  void Send(const std::string& line) {
    [[maybe_unused]] const ssize_t n = ::write(FIn, line.data(), line.size());
  }
  // Exit status, or nothing when the child has not ended by the deadline.
  std::optional<int> Wait(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    while (steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(FPid, &status, WNOHANG) == FPid) {
        FReaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      ::poll(nullptr, 0, 10);
    }
    return std::nullopt;
  }

 private:
  pid_t FPid = -1;
  bool FReaped = false;
  int FIn = -1;
  int FOut = -1;
};

TEST(FeliksEmuProgram, PrintsTheSlaveServesAndQuits) {
  const std::string link =
      (std::filesystem::temp_directory_path() / ("feliks-emu-prog-" + std::to_string(::getpid())))
          .string();
  const char* const argv[] = {FELIKS_EMU_PATH, "--model", "80k", "--link", link.c_str(), nullptr};
  Child child;
  ASSERT_TRUE(child.Start(argv));
  const auto slave = child.ReadLine(seconds(10));
  ASSERT_TRUE(slave.has_value()) << "no readiness line";
  if (slave->rfind("/dev/", 0) != 0) GTEST_SKIP() << "no pseudo-terminal: " << *slave;
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), *slave);

  ScriptedHost host;
  ASSERT_TRUE(host.Open(link));
  const HostResult type = host.Command(B({0x00, 0x00, 0xA5}));
  ASSERT_EQ(type.code, 0);
  EXPECT_EQ(Hex(Bytes(type.answer.begin() + 11, type.answer.end())),
            "94 85 8B 88 8A 91 20 2D 20 38 30 8A");  // "ФЕЛИКС - 80К"
  child.Send("fault error 0x45 0x67\n");
  // The control line is read by the program's own thread; ask until it has taken effect.
  HostResult state;
  for (int i = 0; i < 50; ++i) {
    state = host.Command(B({0x00, 0x00, 0x45}));
    if (Hex(state.answer) == "55 67") break;
  }
  EXPECT_EQ(Hex(state.answer), "55 67");
  ASSERT_EQ(host.Command(B({0x00, 0x00, 0x75})).code, 0);  // the 80К cuts
  EXPECT_EQ(child.ReadLine(seconds(5)).value_or(""), "--------------- ✂ ОТРЕЗ ----------------");

  child.Send("quit\n");
  EXPECT_EQ(child.Wait(seconds(10)), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// Help is an answer: the usage on stdout and exit status 0; a wrong option is a mistake (2).
TEST(FeliksEmuProgram, HelpExitsZeroAndAWrongOptionTwo) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const char* const argv[] = {FELIKS_EMU_PATH, "--model", "rmk", help, nullptr};
    Child child;
    ASSERT_TRUE(child.Start(argv));
    EXPECT_EQ(child.ReadLine(seconds(10)).value_or(""), "usage: feliks-emu [options]");
    EXPECT_EQ(child.Wait(seconds(10)), 0);
  }
  const char* const wrong[] = {FELIKS_EMU_PATH, "--model", "ptk", nullptr};
  Child child;
  ASSERT_TRUE(child.Start(wrong));
  EXPECT_EQ(child.Wait(seconds(10)), 2);
}

}  // namespace
}  // namespace feliks::emu::testing
