// feliks::emu::Emulator: a simulated Феликс-РМК register serving a pseudo-terminal from a thread
// of its own. This is the API for tests and tools that run the driver against the emulator in
// the same process:
//
//   feliks::emu::Emulator emu;                       // "ФЕЛИКС РМК", 24 characters a line
//   std::string error;
//   if (!emu.Start(&error)) GTEST_SKIP() << error;   // no pseudo-terminals on this machine
//   driver.Enable(emu.SlavePath());                  // the slave is the register's COM port
//   emu.Control("fault refuse-enq 3");               // the same commands as feliks-emu's
//   emu.WithModel([](RegisterModel& m) { m.State().cashInDrawer = 100000; });
//   EXPECT_EQ(emu.TapeLines().back(), "...");
//   emu.Stop();                                       // also done by the destructor
//
// All member functions are safe to call from any thread while the emulator serves the host.
// Stop() returns within about a second (the longest wait of the serving thread).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "emulator/control.h"
#include "emulator/link_session.h"
#include "emulator/register_model.h"

namespace feliks::emu {

class PtyPort;

struct EmulatorOptions {
  ModelKind model = ModelKind::kFeliksRMK;
  // When set, a symbolic link to the slave is made here at Start and removed at Stop. An
  // existing symbolic link is replaced; any other file there makes Start fail.
  std::string linkPath;
  // Each line printed on the paper tape, as it is printed (besides TapeLines()).
  PaperTape::Sink tapeSink;
  // Each wire transcript line, as it happens (besides Transcript()).
  LinkSession::TranscriptSink transcriptSink;
  // The register clock's source; the computer's local time when empty.
  Clock clock;
  // State-code polls that a report lasts (0x22 for an X report, 0x23 then 0x17 for a Z report).
  int reportPolls = 1;
  LinkFaults faults;  // faults and pacing from the start
  // The speed the register's port is set to: the host must set its end of the line to the same
  // speed, or the register hears only noise. 0: it understands the host at any speed.
  int lineSpeed = 0;
};

class Emulator {
 public:
  explicit Emulator(EmulatorOptions options = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Opens the pseudo-terminal and starts serving. False with a reason when it cannot.
  bool Start(std::string* error = nullptr);
  // Stops serving, joins the thread, removes the symbolic link. Idempotent.
  void Stop();
  bool Running() const { return FThread.joinable(); }
  // The device path the host opens ("/dev/pts/N"); empty before Start.
  std::string SlavePath() const;

  // Runs one control line (README.md): "fault ...", "pace ...", "state ...", and "tape",
  // "transcript", "counters", "status", "help". "quit" is the program's, not handled here.
  ControlReply Control(std::string_view line);

  // Runs `f` on the register model under the emulator's lock.
  template <class F>
  decltype(auto) WithModel(F&& f) {
    std::lock_guard lock(FModelMutex);
    return f(FModel);
  }

  LinkFaults Faults() const { return FSession.Faults(); }
  void SetFaults(const LinkFaults& faults) { FSession.SetFaults(faults); }

  std::vector<std::string> TapeLines() const;
  std::string TapeText() const;
  std::vector<std::string> Transcript() const { return FSession.Transcript(); }
  void ClearTranscript() { FSession.ClearTranscript(); }
  ByteCounters Counters() const { return FSession.Counters(); }
  void ResetCounters() { FSession.ResetCounters(); }

 private:
  // Forwards to whichever port is open, so the session can be built before the pty exists.
  class PortProxy : public RegisterPort {
   public:
    std::size_t Read(std::uint8_t* buffer, std::size_t max, SteadyTime deadline) override;
    bool Write(std::span<const std::uint8_t> bytes) override;
    void DiscardInput() override;
    void Interrupt() override;
    RegisterPort* target = nullptr;
  };

  std::optional<Bytes> Execute(std::span<const std::uint8_t> message);

  EmulatorOptions FOptions;
  mutable std::mutex FModelMutex;
  RegisterModel FModel;
  PortProxy FProxy;
  LinkSession FSession;
  std::unique_ptr<PtyPort> FPty;
  std::thread FThread;
  bool FLinkMade = false;
};

}  // namespace feliks::emu
