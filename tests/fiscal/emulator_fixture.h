// The whole driver against the emulator serving a pseudo-terminal that stands behind COM kPort:
// for tests that read the emulator's wire transcript (passwords masked as the emulator masks
// them) or drive it with its control commands ("fault error 0x50 140", "state shift open").
//
// Step faults: FaultAtFrame(k, ...) arms a link fault when the emulator has taken the k-th
// frame of the driver (counted from ResetFrames).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "emulator/emulator.h"

namespace feliks::fiscal::testing {

class EmulatorDriverTest : public ::testing::Test {
 protected:
  static constexpr int kPort = 48;

  explicit EmulatorDriverTest(emu::ModelKind model = emu::ModelKind::kFeliksRMK) {
    emu::EmulatorOptions options;
    options.model = model;
    options.reportPolls = 1;
    options.transcriptSink = [this](std::string_view line) { OnWire(line); };
    emu_ = std::make_unique<emu::Emulator>(std::move(options));
  }

  void SetUp() override {
    std::string error;
    if (!emu_->Start(&error)) GTEST_SKIP() << "no pseudo-terminal: " << error;
    const std::string var = "FELIKS_COM" + std::to_string(kPort);
    ::setenv(var.c_str(), emu_->SlavePath().c_str(), 1);
    driver_ = CreateDriver();
    driver_->SetSettingValue("PortNumber", Variant(std::int32_t{kPort}));
    const Outcome enabled = Call("Enable");
    ASSERT_TRUE(enabled.ok) << enabled.code << " " << enabled.text;
  }

  void TearDown() override {
    driver_.reset();
    emu_->Stop();
  }

  Outcome Call(std::string_view method, Variant in = {}) {
    return feliks::fiscal::testing::Call(*driver_, method, std::move(in));
  }

  emu::RegisterState State() {
    return emu_->WithModel([](emu::RegisterModel& m) { return m.State(); });
  }
  // Registered outside any mode and without a receipt open.
  void ExpectRegisterIdle(const char* context) {
    const emu::RegisterState s = State();
    EXPECT_EQ(s.mode, 0) << context;
    EXPECT_EQ(s.receipt.type, 0) << context;
  }
  void OpenShift() { ASSERT_TRUE(Call("OpenDay").ok); }

  // ---- wire watching ----
  void ResetFrames() {
    std::lock_guard lock(wireMutex_);
    frames_.clear();
    faultAt_ = 0;
  }
  // Command codes of the driver's frames since ResetFrames, in order.
  std::vector<int> Commands() {
    std::lock_guard lock(wireMutex_);
    return frames_;
  }
  void FaultAtFrame(int frame, StepFault fault) {
    std::lock_guard lock(wireMutex_);
    faultAt_ = frame;
    fault_ = fault;
  }

  std::unique_ptr<emu::Emulator> emu_;
  framework::ObjectPtr<TDriver> driver_;

 private:
  // A frame of the driver: "> 02 <password 2 bytes> <command> ...".
  void OnWire(std::string_view line) {
    if (line.rfind("> 02 ", 0) != 0 || line.size() < 14) return;
    const int code = std::stoi(std::string(line.substr(11, 2)), nullptr, 16);
    StepFault fault = StepFault::kNone;
    {
      std::lock_guard lock(wireMutex_);
      frames_.push_back(code);
      const int index = static_cast<int>(frames_.size());
      if (fault_ == StepFault::kRefusedEnqs && index + 1 == faultAt_) fault = fault_;
      if (fault_ != StepFault::kRefusedEnqs && index == faultAt_) fault = fault_;
    }
    if (fault == StepFault::kNone) return;
    emu::LinkFaults faults = emu_->Faults();
    if (fault == StepFault::kBadAnswerCheck) faults.badChecks = 1;
    if (fault == StepFault::kLostAnswer) faults.noAnswers = 1;
    if (fault == StepFault::kRefusedEnqs) faults.refuseEnqs = 6;  // every ENQ of one command
    emu_->SetFaults(faults);
  }

  std::mutex wireMutex_;
  std::vector<int> frames_;
  int faultAt_ = 0;
  StepFault fault_ = StepFault::kNone;
};

}  // namespace feliks::fiscal::testing
