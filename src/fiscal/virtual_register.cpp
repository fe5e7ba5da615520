#include "fiscal/virtual_register.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "core/result_codes.h"
#include "emulator/link_session.h"
#include "emulator/register_model.h"
#include "framework/kept_file.h"
#include "framework/path_util.h"

namespace feliks::fiscal {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The process's one virtual register: its state lasts as long as the process.
struct SharedRegister {
  SharedRegister() {
    model.State().serialNumber = std::string(kVirtualSerialNumber);
    model.State().documentMark = std::string(kNotFiscalMark);
  }
  std::mutex mutex;  // the model, inUse
  emu::RegisterModel model;
  bool inUse = false;
};

SharedRegister& ProcessRegister() {
  static SharedRegister shared;
  return shared;
}

// The tape file of one connection. Lines are gathered per document and appended in one piece
// under a lock on the file, so drivers of several processes sharing one tape file never mix
// their documents. A new file starts with the UTF-8 byte-order mark. A tape that cannot be
// written is the virtual register's paper: while it cannot be written the register is out of
// paper and refuses to print, as a real one does.
class TapeWriter {
 public:
  explicit TapeWriter(std::string path) : path_(std::move(path)) {}

  void Add(std::string_view line) {
    pending_ += line;
    pending_ += "\r\n";
  }
  // Before a command: whether the tape can be written now (creating the file if need be).
  bool Writable() { return path_.empty() || framework::AppendLocked(path_, kByteOrderMark, {}); }
  // After a command: a document ends unless a receipt is open or a text line was just printed
  // (texts and copies are printed line by line and end with another command).
  void CommandDone(const emu::RegisterModel& model, std::span<const std::uint8_t> message) {
    const bool textLine = message.size() > 2 && message[2] == kCmdPrintLine;
    if (model.State().receipt.type == 0 && !textLine) Flush();
  }
  void Flush() {
    if (!pending_.empty() && !path_.empty()) Append();
    pending_.clear();
  }

 private:
  static constexpr std::uint8_t kCmdPrintLine = 0x4C;
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

  bool Append() {
    if (!framework::AppendLocked(path_, kByteOrderMark, pending_)) return false;
    pending_.clear();
    return true;
  }

  std::string path_;
  std::string pending_;
};

SteadyTime ToSteady(device::Millis deadline) {
  return SteadyTime(std::chrono::duration_cast<SteadyTime::duration>(deadline));
}

// One direction of the line: bytes written on one end wait here for the other end's read.
class Pipe {
 public:
  void Put(const char* data, std::size_t size) {
    {
      std::lock_guard lock(mutex_);
      bytes_.append(data, size);
    }
    ready_.notify_all();
  }
  std::size_t Take(char* buffer, std::size_t max, SteadyTime deadline) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [this] { return !bytes_.empty() || interrupted_; });
    if (interrupted_ || bytes_.empty() || max == 0) return 0;
    const std::size_t n = std::min(max, bytes_.size());
    std::copy_n(bytes_.data(), n, buffer);
    bytes_.erase(0, n);
    return n;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
  }
  std::size_t Size() {
    std::lock_guard lock(mutex_);
    return bytes_.size();
  }
  // Wakes every read for good (the session is ending).
  void Interrupt() {
    {
      std::lock_guard lock(mutex_);
      interrupted_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::string bytes_;
  bool interrupted_ = false;
};

// The register's end of the two pipes.
class RegisterEnd final : public emu::RegisterPort {
 public:
  RegisterEnd(Pipe& fromHost, Pipe& toHost) : fromHost_(fromHost), toHost_(toHost) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t max, SteadyTime deadline) override {
    return fromHost_.Take(reinterpret_cast<char*>(buffer), max, deadline);
  }
  bool Write(std::span<const std::uint8_t> bytes) override {
    toHost_.Put(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }
  void DiscardInput() override { fromHost_.Clear(); }
  void Interrupt() override { fromHost_.Interrupt(); }

 private:
  Pipe& fromHost_;
  Pipe& toHost_;
};

}  // namespace

// A connection: the pipes, the register's link session and the thread that serves it.
struct VirtualRegisterLine::Session {
  explicit Session(std::string tapeFile) : tape(std::move(tapeFile)) {}

  Pipe toRegister;
  Pipe toHost;
  RegisterEnd end{toRegister, toHost};
  TapeWriter tape;  // the model's tape sink writes here (under the register's mutex)
  emu::LinkSession link{end, [this](std::span<const std::uint8_t> message) {
                          SharedRegister& shared = ProcessRegister();
                          std::lock_guard lock(shared.mutex);
                          shared.model.State().paperOut = !tape.Writable();
                          auto answer = shared.model.Execute(message);
                          tape.CommandDone(shared.model, message);
                          return answer;
                        }};
  std::thread thread;

  ~Session() {
    link.Stop();
    if (thread.joinable()) thread.join();
    SharedRegister& shared = ProcessRegister();
    std::lock_guard lock(shared.mutex);
    tape.Flush();
  }
};

VirtualRegisterLine::VirtualRegisterLine() = default;

VirtualRegisterLine::~VirtualRegisterLine() {
  Disconnect();
}

int VirtualRegisterLine::Connect(int /*port*/, int /*baud*/) {
  if (session_) return rc::kOk;
  SharedRegister& shared = ProcessRegister();
  {
    std::lock_guard lock(shared.mutex);
    if (shared.inUse) return rc::kPortBusy;
    shared.inUse = true;
  }
  session_ = std::make_unique<Session>(tapeFile_);
  Session& session = *session_;
  {
    std::lock_guard lock(shared.mutex);
    if (tapeFile_.empty()) {
      shared.model.Tape().SetSink({});
    } else {
      shared.model.Tape().SetSink([&session](std::string_view line) { session.tape.Add(line); });
    }
  }
  session.thread = std::thread([&session] { session.link.Serve(); });
  return rc::kOk;
}

void VirtualRegisterLine::Disconnect() {
  if (!session_) return;
  SharedRegister& shared = ProcessRegister();
  session_.reset();  // stops and joins the serving thread, writes what is left of the tape
  std::lock_guard lock(shared.mutex);
  shared.model.Tape().SetSink({});
  shared.model.State().paperOut = false;
  shared.inUse = false;
}

bool VirtualRegisterLine::IsConnected() const {
  return session_ != nullptr;
}

bool VirtualRegisterLine::WriteBytes(std::string_view bytes, device::Millis /*deadline*/) {
  if (!session_) return false;
  session_->toRegister.Put(bytes.data(), bytes.size());
  return true;
}

std::size_t VirtualRegisterLine::ReadSome(char* buffer, std::size_t max, device::Millis deadline) {
  if (!session_) return 0;
  return session_->toHost.Take(buffer, max, ToSteady(deadline));
}

bool VirtualRegisterLine::PurgeBuffers() {
  if (!session_) return false;
  session_->toHost.Clear();
  return true;
}

std::size_t VirtualRegisterLine::BytesWaiting() {
  return session_ ? session_->toHost.Size() : 0;
}

// ---- DriverLine ----

DriverLine::DriverLine(std::function<std::string()> tapeFolder)
    : tapeFolder_(std::move(tapeFolder)) {}

DriverLine::~DriverLine() {
  Disconnect();
}

int DriverLine::Connect(int port, int baud) {
  Disconnect();
  if (!useVirtual_) {
    current_ = &port_;
    return port_.Connect(port, baud);
  }
  if (!virtual_) virtual_ = std::make_unique<VirtualRegisterLine>();
  const std::string folder = tapeFolder_ ? tapeFolder_() : std::string();
  virtual_->SetTapeFile(folder.empty() ? std::string() : folder + std::string(kVirtualTapeFile));
  current_ = virtual_.get();
  return virtual_->Connect(port, baud);
}

void DriverLine::Disconnect() {
  port_.Disconnect();
  if (virtual_) virtual_->Disconnect();
  current_ = &port_;
}

bool DriverLine::IsConnected() const {
  return current_->IsConnected();
}

bool DriverLine::WriteBytes(std::string_view bytes, device::Millis deadline) {
  return current_->WriteBytes(bytes, deadline);
}

std::size_t DriverLine::ReadSome(char* buffer, std::size_t max, device::Millis deadline) {
  return current_->ReadSome(buffer, max, deadline);
}

bool DriverLine::PurgeBuffers() {
  return current_->PurgeBuffers();
}

std::size_t DriverLine::BytesWaiting() {
  return current_->BytesWaiting();
}

const device::MonotonicClock& DriverLine::Clock() const {
  return current_->Clock();
}

}  // namespace feliks::fiscal
