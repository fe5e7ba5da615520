// The whole driver, created as the host creates it and called through the dispatch entry point,
// against the emulator's register model on a scripted line and a fake clock: every time-out of
// the link is simulated, so a test full of lost answers runs in milliseconds.
//
// Step faults: FaultAtFrame(k, ...) arms a link fault for the k-th frame of the driver (counted
// from ResetFrames), so a fault can hit any step of an operation. It lasts one exchange, except
// kSilentAfter, which lasts until ClearLinkFaults.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/link.h"
#include "fiscal/driver.h"
#include "support/emulated_register.h"
#include "table_builders.h"

namespace feliks::fiscal::testing {

using device::testing::EmulatedRegister;
using device::testing::PeerFaults;
using device::testing::Reply;

struct Outcome {
  bool ok = false;
  int code = 0;
  std::string text;
  Variant out;
};

inline Outcome Call(framework::TBaseObject& object, std::string_view method, Variant in = {}) {
  framework::InvokeResult r =
      object.CallMethod(method, {std::move(in), Variant(), Variant(std::int32_t{0})});
  Outcome o;
  EXPECT_EQ(r.status, framework::status::kOk) << method;
  if (r.status != framework::status::kOk) return o;
  o.ok = r.result.AsBool();
  o.out = r.params[1];
  if (!o.ok && o.out.IsArray() && o.out.AsArray().Size() >= 2) {
    o.code = o.out.AsArray().At(0).ToInt();
    o.text = o.out.AsArray().At(1).ToString();
  }
  return o;
}

enum class StepFault {
  kNone,
  kBadAnswerCheck,   // the register does the command; its answer arrives corrupted (1014)
  kLostAnswer,       // the register does the command and never answers (1007 after the wait)
  kRefusedEnqs,      // the command never reaches the register (1007)
  kSilentAfter,      // the register does the command, never answers and then falls silent
  kFrameRefused,     // a wrong byte instead of ACK after the driver's frame: nothing done (1014)
  kNoEot,            // the register does the command; no EOT after its answer (1007 or 0)
  kTruncatedAnswer,  // the register does the command; its answer stops mid-frame (1007)
  kRegisterRefusal,  // the register refuses the command with an error of its own
  kPaperOut,         // the paper runs out at this command (until ClearLinkFaults)
  kPowerOffKeeping,  // the register loses power on this command before doing it; it comes back
                     // (ClearLinkFaults) with its open receipt, as a real register does
  kPowerOffLosing,   // the same, and it comes back having lost the open receipt
  kUnplugged,        // the register takes this command, then the port vanishes (USB adapter
                     // pulled) until ClearLinkFaults
};

class DriverTest : public ::testing::Test {
 protected:
  static constexpr int kPort = 47;

  explicit DriverTest(emu::ModelKind model = emu::ModelKind::kFeliksRMK) : reg_(model) {
    reg_.Line().onMessage = [this](std::size_t, const device::ByteString& m) { OnMessage(m); };
  }

  void SetUp() override {
    // Records of unsettled operations go beside the debug log: a folder of this test's own.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("feliks-driver-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    StartDriver();
  }

  void TearDown() override {
    driver_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // A new driver object for the same register, enabled, as a restarted host makes it: all it
  // knows of the old one is what the old one left on disk.
  void StartDriver() {
    driver_.reset();
    driver_ = CreateDriver(reg_.Line());
    driver_->Log().SetFallbackFolder(folder_.string());
    // The computer's clock when the test began, moving on with the fake clock.
    driver_->SetWallClock([this] { return kWallStart + reg_.Clock().Now().count() / 1000; });
    driver_->SetRecordFiles(recordFiles_);
    driver_->SetSettingValue("PortNumber", Variant(std::int32_t{kPort}));
    const Outcome enabled = Call("Enable");
    ASSERT_TRUE(enabled.ok) << enabled.code << " " << enabled.text;
  }
  // The files in the test's folder whose names start with `prefix`.
  std::vector<std::filesystem::path> FilesStartingWith(std::string_view prefix) const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0) files.push_back(entry.path());
    }
    return files;
  }

  Outcome Call(std::string_view method, Variant in = {}) {
    return feliks::fiscal::testing::Call(*driver_, method, std::move(in));
  }

  emu::RegisterState State() { return reg_.State(); }
  // Registered outside any mode and without a receipt open.
  void ExpectRegisterIdle(const char* context) {
    const emu::RegisterState s = State();
    EXPECT_EQ(s.mode, 0) << context;
    EXPECT_EQ(s.receipt.type, 0) << context;
  }
  void OpenShift() { ASSERT_TRUE(Call("OpenDay").ok); }
  // Simulated time since the fake clock started.
  device::Millis Now() { return reg_.Clock().Now(); }

  // ---- wire watching ----
  void ResetFrames() {
    frames_.clear();
    faultAt_ = 0;
    fault_ = StepFault::kNone;
  }
  // Command codes of the driver's frames since ResetFrames, in order.
  std::vector<int> Commands() const { return frames_; }
  void FaultAtFrame(int frame, StepFault fault) {
    faultAt_ = frame;
    fault_ = fault;
    // Refused ENQs hit before their frame: arm them now when that frame is the next one.
    if (fault == StepFault::kRefusedEnqs && frame == static_cast<int>(frames_.size()) + 1)
      RefuseNextCommand();
  }
  void ClearLinkFaults() {
    reg_.Line().faults = PeerFaults{};
    stepFaultActive_ = false;
    reg_.State().paperOut = false;
    reg_.Line().unplugged = false;
    reg_.WithModel([](emu::RegisterModel& m) { m.ClearInjectedErrors(); });
  }

  static constexpr std::int64_t kWallStart = 1'797'000'000;  // 2026-12-13

  EmulatedRegister reg_;
  framework::ObjectPtr<TDriver> driver_;
  std::filesystem::path folder_;
  // The file access every driver object of the test is given (the disk's by default).
  TDriver::RecordFiles recordFiles_;

 private:
  void RefuseNextCommand() {
    reg_.Line().faults.enqReplies.assign(device::kEnqAttempts, Reply::kNak);
    stepFaultActive_ = true;
  }

  // A frame of the driver: password (2 bytes), command code, data.
  void OnMessage(const device::ByteString& message) {
    frames_.push_back(message.size() > 2 ? static_cast<std::uint8_t>(message[2]) : -1);
    const int index = static_cast<int>(frames_.size());
    PeerFaults& faults = reg_.Line().faults;
    if (stepFaultActive_ && !faults.deaf) {  // a step fault lasts one exchange
      faults = PeerFaults{};
      stepFaultActive_ = false;
    }
    if (fault_ == StepFault::kRefusedEnqs && index + 1 == faultAt_) RefuseNextCommand();
    if (index != faultAt_) return;
    switch (fault_) {
      case StepFault::kBadAnswerCheck:
        faults.badCheck = true;
        break;
      case StepFault::kLostAnswer:
        faults.answerSilent = true;
        break;
      case StepFault::kSilentAfter:
        faults.answerSilent = true;
        faults.deaf = true;
        break;
      case StepFault::kFrameRefused:
        faults.frameReply = Reply::kNak;
        break;
      case StepFault::kNoEot:
        faults.noEot = true;
        break;
      case StepFault::kTruncatedAnswer:
        faults.truncateFrame = true;
        break;
      case StepFault::kRegisterRefusal:
        reg_.WithModel([&message](emu::RegisterModel& m) {
          m.InjectError(static_cast<std::uint8_t>(message[2]), kRefusalError);
        });
        return;
      case StepFault::kPaperOut:
        reg_.State().paperOut = true;
        return;
      case StepFault::kPowerOffLosing:
        reg_.State().receipt = emu::Receipt{};
        reg_.State().mode = 0;
        [[fallthrough]];
      case StepFault::kPowerOffKeeping:
        faults.frameReply = Reply::kSilence;  // the frame is not taken, let alone done
        faults.deaf = true;
        break;
      case StepFault::kUnplugged:
        reg_.Line().unplugged = true;
        return;
      case StepFault::kNone:
      case StepFault::kRefusedEnqs:
        return;
    }
    stepFaultActive_ = true;
  }

  // An error the register answers for a command it refuses ("fault error" of the emulator).
  static constexpr std::uint8_t kRefusalError = 140;

  std::vector<int> frames_;
  int faultAt_ = 0;
  StepFault fault_ = StepFault::kNone;
  bool stepFaultActive_ = false;
};

}  // namespace feliks::fiscal::testing
