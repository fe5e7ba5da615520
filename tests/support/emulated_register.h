// The emulator's register model behind a scripted line: a whole driver runs against a register
// that keeps its state, prints its tape and refuses what a register refuses, in the test's own
// thread and on a fake clock, so every time-out of the link costs no real time.
//
//   EmulatedRegister reg;                              // "ФЕЛИКС РМК", 24 characters a line
//   auto driver = fiscal::CreateDriver(reg.Line());    // the driver talks to it, not to a port
//   reg.Line().faults.badCheck = true;                 // link faults: scripted_peer.h
//   reg.WithModel([](emu::RegisterModel& m) { m.State().paperOut = true; });
//   EXPECT_EQ(reg.TapeLines().back(), "...");
//
// The register's clock is the computer's clock when the object is made, moving on with the fake
// clock.
#pragma once

#include <string>
#include <vector>

#include "emulator/register_model.h"
#include "support/scripted_peer.h"

namespace feliks::device::testing {

class EmulatedRegister {
 public:
  explicit EmulatedRegister(emu::ModelKind model = emu::ModelKind::kFeliksRMK, int reportPolls = 1);
  EmulatedRegister(const EmulatedRegister&) = delete;
  EmulatedRegister& operator=(const EmulatedRegister&) = delete;

  ScriptedPeer& Line() { return FLine; }
  FakeClock& Clock() { return FLine.clock; }

  template <class F>
  decltype(auto) WithModel(F&& f) {
    return f(FModel);
  }
  emu::RegisterState& State() { return FModel.State(); }
  std::vector<std::string> TapeLines() const { return FModel.Tape().Lines(); }
  std::string TapeText() const { return FModel.Tape().Text(); }

 private:
  ScriptedPeer FLine;
  emu::RegisterModel FModel;
};

}  // namespace feliks::device::testing
