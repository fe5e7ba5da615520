// TFeliksRMK connected to an in-process emulator through a pseudo-terminal mapped to a COM
// number (FELIKS_COM<n>), as a cashier's computer would reach a register.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/feliks_rmk.h"
#include "emulator/emulator.h"

namespace feliks::integration {

inline constexpr int kComPort = 37;

class EmulatorTest : public ::testing::Test {
 protected:
  // Starts the emulator playing `model` and enables the driver on it.
  void Connect(emu::ModelKind model = emu::ModelKind::kFeliksRMK);
  void TearDown() override;

  // Runs a control line and fails the test if the emulator refuses it.
  void Control(std::string_view line);
  std::string Tape() const { return emu_->TapeText(); }

  std::unique_ptr<emu::Emulator> emu_;
  device::TFeliksRMK dev;
};

}  // namespace feliks::integration
