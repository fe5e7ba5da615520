// The whole driver, created as the host creates it and called through the dispatch entry point,
// against the emulator serving a pseudo-terminal that stands behind COM kPort.
//
// Step faults: FaultAtFrame(k, ...) arms a link fault when the emulator has taken the k-th
// frame of the driver (counted from ResetFrames), so a fault can hit any step of an operation.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "fiscal/driver.h"
#include "table_builders.h"

namespace feliks::fiscal::testing {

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
  kBadAnswerCheck,  // the register does the command; its answer arrives corrupted (1014)
  kLostAnswer,      // the register does the command and never answers (1007 after the wait)
  kRefusedEnqs,     // the command never reaches the register (1007)
};

class DriverTest : public ::testing::Test {
 protected:
  static constexpr int kPort = 47;

  explicit DriverTest(emu::ModelKind model = emu::ModelKind::kFeliksRMK) {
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
