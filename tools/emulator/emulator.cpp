// The emulator's thread and its pseudo-terminal. Portable apart from the pty itself
// (pty_posix.cpp) and the symbolic link, which std::filesystem makes.
#include "emulator.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "pty_posix.h"

namespace feliks::emu {
namespace {

// Returned verbatim by Control("help"). Of the commands listed, Control answers only help, tape,
// transcript, counters and status itself, and passes every other line to ApplyControl.
constexpr std::string_view kHelp =
    "fault silence [on|off] | fault refuse-enq [N] | fault wrong-ack [N] [BYTE] | "
    "fault bad-check [N] | fault no-eot [N] | fault no-answer [N] | "
    "fault error CODE ERROR [TIMES] | fault clear | pace BAUD | "
    "state shift open|closed | state shift-age HOURS | state paper out|in | "
    "state cover open|closed | state drawer open|closed | state printer offline|online | "
    "state mechanism fault|ok | state cash RUBLES | state model rmk|80k | "
    "state connect-password DDDD | state operator-password N DDDDDDDD | state serial DDDDDDDD | "
    "state clock YYYY-MM-DD HH:MM:SS | state report-polls N | "
    "state header-lines 0..10 | state footer-lines 0..10 | "
    "tape | transcript | counters | status | help | quit";

}  // namespace

// With no target, before Start or after Stop, Read gives 0 bytes, Write gives false and the other
// calls do nothing. The session then sees a silent line rather than a null port.
std::size_t Emulator::PortProxy::Read(std::uint8_t* buffer, std::size_t max, SteadyTime deadline) {
  return target ? target->Read(buffer, max, deadline) : 0;
}
bool Emulator::PortProxy::Write(std::span<const std::uint8_t> bytes) {
  return target && target->Write(bytes);
}
void Emulator::PortProxy::DiscardInput() {
  if (target) target->DiscardInput();
}
void Emulator::PortProxy::Interrupt() {
  if (target) target->Interrupt();
}

// FModel reads the clock from FOptions after the options have been moved in, and FSession gets the
// proxy and a callback into Execute. This relies on the members being declared in the same order.
Emulator::Emulator(EmulatorOptions options)
    : FOptions(std::move(options)),
      FModel(FOptions.model, FOptions.clock),
      FSession(
          FProxy, [this](std::span<const std::uint8_t> m) { return Execute(m); },
          FOptions.transcriptSink) {
  FModel.Tape().SetSink(FOptions.tapeSink);
  FModel.SetReportPolls(FOptions.reportPolls);
  FSession.SetFaults(FOptions.faults);
}

Emulator::~Emulator() {
  // Joining the serving thread here keeps it from touching the session, model or pty while they
  // are being destroyed.
  Stop();
}

std::optional<Bytes> Emulator::Execute(std::span<const std::uint8_t> message) {
  // Execute runs on the serving thread; the mutex serializes model access with Control, TapeLines,
  // TapeText and WithModel called from other threads.
  std::lock_guard lock(FModelMutex);
  return FModel.Execute(message);
}

bool Emulator::Start(std::string* error) {
  // A running emulator returns true without opening a second pty.
  if (Running()) return true;
  FPty = PtyPort::Open(error);
  if (!FPty) return false;
  FPty->SetLineSpeed(FOptions.lineSpeed);
  if (!FOptions.linkPath.empty()) {
    namespace fs = std::filesystem;
    const fs::path link(FOptions.linkPath);
    std::error_code ec;
    // Only an existing symbolic link is removed. A regular file left at that path makes
    // create_symlink set ec, so Start fails.
    if (fs::is_symlink(fs::symlink_status(link, ec))) fs::remove(link, ec);
    fs::create_symlink(FPty->SlavePath(), link, ec);
    if (ec) {
      if (error) *error = "cannot link " + FOptions.linkPath + ": " + ec.message();
      // On link failure the pty is closed again, so Running stays false and SlavePath goes back to
      // empty.
      FPty.reset();
      return false;
    }
    FLinkMade = true;
  }
  // The proxy points at the pty before the thread starts, so the first read in Serve already
  // reaches the port.
  FProxy.target = FPty.get();
  FThread = std::thread([this] {
    TightenTimerSlack();
    FSession.Serve();
  });
  return true;
}

void Emulator::Stop() {
  if (FThread.joinable()) {
    // Serve is asked to return and the thread is joined first; only then are the proxy cleared and
    // the pty closed, so the thread never uses a closed port.
    FSession.Stop();
    FThread.join();
  }
  FProxy.target = nullptr;
  FPty.reset();
  // FLinkMade limits removal to a link this emulator made, and to a single removal across repeated
  // Stop calls.
  if (FLinkMade) {
    std::error_code ec;
    std::filesystem::remove(FOptions.linkPath, ec);
    FLinkMade = false;
  }
}

std::string Emulator::SlavePath() const {
  // Empty before Start and after Stop, since FPty is null then.
  return FPty ? FPty->SlavePath() : std::string();
}

std::vector<std::string> Emulator::TapeLines() const {
  std::lock_guard lock(FModelMutex);
  return FModel.Tape().Lines();
}

std::string Emulator::TapeText() const {
  std::lock_guard lock(FModelMutex);
  return FModel.Tape().Text();
}

ControlReply Emulator::Control(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::string verb;
  in >> verb;
  // These read-only verbs are answered directly; tape and transcript take their own locks through
  // TapeText and Transcript.
  if (verb == "help") return {true, std::string(kHelp)};
  if (verb == "tape") return {true, TapeText()};
  if (verb == "transcript") {
    std::string out;
    for (const std::string& l : Transcript()) out += l + "\n";
    return {true, out};
  }
  if (verb == "counters") {
    const ByteCounters c = Counters();
    return {true, "host->register " + std::to_string(c.hostToRegister) + " bytes, register->host " +
                      std::to_string(c.registerToHost) + " bytes"};
  }
  if (verb == "status") {
    std::lock_guard lock(FModelMutex);
    // Status reads the session's faults while holding the model lock, which keeps the same
    // model-then-session order as the commands below.
    return {true, DescribeState(FModel) + "; faults: " + DescribeFaults(Faults())};
  }
  // Lock order: model, then the session's own lock (the serving thread never holds the
  // session's lock while it waits for the model).
  std::lock_guard lock(FModelMutex);
  ControlReply reply;
  // ApplyControl runs inside the session's fault update while the model lock is held, so one
  // command changes both the model and the faults at once as seen by the serving thread. The reply
  // is captured by reference to be returned afterwards.
  FSession.UpdateFaults([&](LinkFaults& faults) { reply = ApplyControl(line, FModel, faults); });
  return reply;
}

}  // namespace feliks::emu
