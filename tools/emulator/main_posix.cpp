// feliks-emu: a simulated Феликс-РМК register on a pseudo-terminal. Prints the slave path as
// its first line on stdout (the readiness signal), then the paper tape; takes control commands
// on stdin and, with --control, on a FIFO. See README.md.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator.h"

namespace {

using feliks::emu::ControlReply;
using feliks::emu::Emulator;
using feliks::emu::EmulatorOptions;

// Printed on stdout with exit status 0 when help is asked for, and on stderr with status 2 after a
// bad command line.
constexpr const char* kUsage =
    "usage: feliks-emu [options]\n"
    "  --model rmk|80k          register model (default rmk: \"ФЕЛИКС РМК\", 24 characters)\n"
    "  --link PATH              also make PATH a symbolic link to the pty slave\n"
    "  --tape FILE|-|none       where the paper tape goes (default -: stdout)\n"
    "  --transcript FILE|-      write the wire transcript (default: not written)\n"
    "  --control FIFO           also read control commands from this FIFO (made if missing)\n"
    "  --baud N                 pace the line at N baud, 10 bits a byte (default: unpaced)\n"
    "  --line-speed N           the register's port speed: a host at another speed is not heard\n"
    "  --report-polls N         state polls a report lasts (default 1)\n"
    "  --profile FILE           answer as the register of a `feliks check` report\n"
    "  --exec COMMAND           run a control command before serving (repeatable)\n"
    "  --exit-on-eof            quit when stdin ends (default: keep serving)\n"
    "  -h, --help               this text\n";

// A line sink writing to stdout or a file, one line at a time, flushed at once.
class LineWriter {
 public:
  // "-" shares std::cout, which also carries the slave path line. Any other target is opened for
  // appending, so earlier tape or transcript lines are kept, and the result says whether the file
  // opened.
  bool Open(const std::string& target) {
    if (target == "-") {
      FOut = &std::cout;
      return true;
    }
    FFile = std::make_unique<std::ofstream>(target, std::ios::app);
    FOut = FFile.get();
    return FFile->good();
  }
  // The mutex keeps each line whole when several callers write at once. The flush after every line
  // lets a reader following the file see each line as soon as it is written.
  void Write(std::string_view line) {
    if (!FOut) return;
    std::lock_guard lock(FMutex);
    *FOut << line << '\n';
    FOut->flush();
  }
  // main installs a sink only for an active writer, so "--tape none" and a transcript that was not
  // asked for get no sink at all.
  bool Active() const { return FOut != nullptr; }

 private:
  std::mutex FMutex;
  // Points either at std::cout or at the stream FFile owns.
  std::ostream* FOut = nullptr;
  std::unique_ptr<std::ofstream> FFile;
};

// commands gathers the control lines from --baud, --report-polls and --exec in command-line order.
// main runs them before Start, and the first one that fails ends the program with status 2.
struct Args {
  EmulatorOptions options;
  std::string tape = "-";
  std::string transcript;
  std::string controlFifo;
  std::string profile;
  std::vector<std::string> commands;
  bool exitOnEof = false;
};

// Every option but --exit-on-eof takes the next argument. Help, a last option without a value, an
// unknown option, an unknown model or a bad speed all give nullopt, which main reports with the
// usage.
std::optional<Args> ParseArgs(int argc, char** argv) {
  Args args;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--exit-on-eof") {
      args.exitOnEof = true;
      continue;
    }
    if (opt == "--help" || opt == "-h" || i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (opt == "--model") {
      const auto kind = feliks::emu::ParseModel(value);
      if (!kind) return std::nullopt;
      args.options.model = *kind;
    } else if (opt == "--link") {
      args.options.linkPath = value;
    } else if (opt == "--tape") {
      args.tape = value;
    } else if (opt == "--transcript") {
      args.transcript = value;
    } else if (opt == "--control") {
      args.controlFifo = value;
    } else if (opt == "--baud") {
      // --baud and --report-polls become control lines, so the emulator checks them the same way
      // it checks --exec lines.
      args.commands.push_back("pace " + value);
    } else if (opt == "--line-speed") {
      char* end = nullptr;
      const long speed = std::strtol(value.c_str(), &end, 10);
      // The whole text must be a number from 0 to 4000000. For example "9600x" leaves end on 'x'
      // and is rejected.
      if (end == value.c_str() || *end != '\0' || speed < 0 || speed > 4000000) return std::nullopt;
      args.options.lineSpeed = static_cast<int>(speed);
    } else if (opt == "--report-polls") {
      args.commands.push_back("state report-polls " + value);
    } else if (opt == "--profile") {
      args.profile = value;
    } else if (opt == "--exec") {
      args.commands.push_back(value);
    } else {
      return std::nullopt;
    }
  }
  return args;
}

// Reads whole lines from a descriptor that poll() said is readable.
class LineReader {
 public:
  explicit LineReader(int fd) : FFd(fd) {}
  // False at end of input.
  bool Fill(std::vector<std::string>& lines) {
    char buf[512];
    const ssize_t n = ::read(FFd, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    FPending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t pos; (pos = FPending.find('\n')) != std::string::npos;) {
      lines.push_back(FPending.substr(0, pos));
      FPending.erase(0, pos + 1);
    }
    return true;
  }
  int Fd() const { return FFd; }

 private:
  int FFd;
  std::string FPending;
};

// Runs one line; true when it asks to quit.
bool RunLine(Emulator& emu, std::string line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty() || line[0] == '#') return false;
  if (line == "quit" || line == "exit") return true;
  const ControlReply reply = emu.Control(line);
  // Replies go to stderr so that stdout carries only the slave path and the tape. A failed
  // command's text is prefixed "error: ", and a newline is added if the reply lacks one.
  std::cerr << (reply.ok ? "" : "error: ") << reply.text;
  if (reply.text.empty() || reply.text.back() != '\n') std::cerr << '\n';
  std::cerr.flush();
  return false;
}

}  // namespace

// The scan for help runs before parsing, so -h anywhere, even where ParseArgs would take it as an
// option's value, prints the usage and exits 0.
int main(int argc, char** argv) {
  // Help asked for is an answer, not a mistake: on stdout, exit status 0.
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  std::optional<Args> args = ParseArgs(argc, argv);
  if (!args) {
    std::cerr << kUsage;
    return 2;
  }
  LineWriter tape;
  LineWriter transcript;
  if (args->tape != "none" && !tape.Open(args->tape)) {
    std::cerr << "feliks-emu: cannot write the tape to " << args->tape << "\n";
    return 1;
  }
  if (!args->transcript.empty() && !transcript.Open(args->transcript)) {
    std::cerr << "feliks-emu: cannot write the transcript to " << args->transcript << "\n";
    return 1;
  }
  // The sinks hold the writers by reference. emu is declared after them and so is destroyed first,
  // which means a sink never outlives its writer.
  if (tape.Active()) args->options.tapeSink = [&tape](std::string_view l) { tape.Write(l); };
  if (transcript.Active())
    args->options.transcriptSink = [&transcript](std::string_view l) { transcript.Write(l); };

  // SIGINT and SIGTERM end the program through the poll loop below, so the link is removed.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // The mask is set before the emulator exists, so any thread started afterwards inherits it and
  // these signals reach only the signalfd. SIGPIPE is ignored so that writing to a closed reader
  // fails with an error instead of killing the program.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
  signal(SIGPIPE, SIG_IGN);

  Emulator emu(args->options);
  if (!args->profile.empty()) {
    // A report is a few hundred kilobytes at most; anything far larger is not one.
    constexpr std::streamsize kMaxProfileBytes = 16 << 20;
    std::ifstream file(args->profile, std::ios::binary);
    // The buffer holds one byte more than the limit so an oversized file can be told apart. A read
    // of exactly 16 MiB is accepted, while 16 MiB + 1 bytes means the file is too large.
    std::string text(static_cast<std::size_t>(kMaxProfileBytes) + 1, '\0');
    file.read(text.data(), kMaxProfileBytes + 1);
    // A file that will not open fails the read with nothing read and no EOF, which counts as
    // unreadable. A short file reaches EOF with its bytes counted and passes, and an empty file
    // passes with empty text.
    if (file.bad() || (!file && file.gcount() == 0 && !file.eof())) {
      std::cerr << "feliks-emu: cannot read the profile " << args->profile << "\n";
      return 1;
    }
    if (file.gcount() > kMaxProfileBytes) {
      std::cerr << "feliks-emu: " << args->profile << " is too large for a profile\n";
      return 2;
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    const ControlReply reply = emu.WithModel(
        [&text](feliks::emu::RegisterModel& m) { return feliks::emu::ApplyProfile(text, m); });
    if (!reply.ok) {
      std::cerr << "feliks-emu: profile " << args->profile << ": " << reply.text << "\n";
      return 2;
    }
  }
  // The profile and the command lines are applied before Start, so the first host sees the
  // register already set up.
  for (const std::string& command : args->commands) {
    const ControlReply reply = emu.Control(command);
    if (!reply.ok) {
      std::cerr << "feliks-emu: " << command << ": " << reply.text << "\n";
      return 2;
    }
  }
  int controlFd = -1;
  if (!args->controlFifo.empty()) {
    // An existing name is accepted here; the fstat check below then refuses anything that is not a
    // FIFO.
    if (::mkfifo(args->controlFifo.c_str(), 0600) != 0 && errno != EEXIST) {
      std::cerr << "feliks-emu: mkfifo " << args->controlFifo << ": " << std::strerror(errno)
                << "\n";
      return 1;
    }
    // Opened for writing too, so that a writer closing it is not an end of input.
    controlFd = ::open(args->controlFifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (controlFd < 0) {
      std::cerr << "feliks-emu: open " << args->controlFifo << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    // Commands come only from a FIFO, never from whatever file happens to have that name.
    struct stat st {};
    if (::fstat(controlFd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
      std::cerr << "feliks-emu: " << args->controlFifo << " is not a FIFO\n";
      return 1;
    }
  }
  std::string error;
  if (!emu.Start(&error)) {
    std::cerr << "feliks-emu: " << error << "\n";
    return 1;
  }
  // endl flushes the line, so a parent waiting for the path gets it at once.
  std::cout << emu.SlavePath() << std::endl;  // readiness: the first line of stdout

  LineReader input(STDIN_FILENO);
  // Without --control the descriptor is -1, and poll ignores a negative fd, so this reader is
  // never filled.
  LineReader control(controlFd);
  bool stdinOpen = true;
  bool quit = false;
  while (!quit) {
    pollfd fds[3] = {
        {signalFd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}, {controlFd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
    // The signal is left unread; seeing it is enough to leave the loop and reach emu.Stop.
    if (fds[0].revents & POLLIN) break;
    std::vector<std::string> lines;
    // POLLHUP is included so a closed pipe on stdin is read once more and seen as end of input.
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      if (!input.Fill(lines)) {
        stdinOpen = false;
        quit = args->exitOnEof;
      }
    }
    if (fds[2].revents & POLLIN) control.Fill(lines);
    // RunLine is called before quit is tested, so every line of a batch runs even after a quit
    // line. For example, the batch ["quit", "pace 0"] still runs "pace 0" before the loop ends.
    for (const std::string& line : lines) quit = RunLine(emu, line) || quit;
  }
  emu.Stop();
  if (controlFd >= 0) ::close(controlFd);
  return 0;
}
