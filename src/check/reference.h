// What the emulator answers: the battery run against the emulator's register model of the same
// model as the register checked, with the same passwords, optionally answering as a profile
// (a report of an earlier check) says.
#pragma once

#include <string_view>

#include "check/battery.h"
#include "check/model_line.h"
#include "emulator/control.h"
#include "emulator/register_model.h"

namespace feliks::check {

class ReferenceRegister {
 public:
  // devUnknown plays the "ФЕЛИКС РМК".
  explicit ReferenceRegister(device::TDeviceModel model);

  // Answers from now on as the profile lines of `reportText` say (emu::ApplyProfile).
  emu::ControlReply LoadProfile(std::string_view reportText);

  // The battery against the emulator. It takes the connection password, and the operator
  // password enters every mode as the administrator's does.
  BatteryRun Run(std::string_view connectPassword, std::string_view operatorPassword,
                 const BatteryOptions& options);

  emu::RegisterModel& Model() { return model_; }

 private:
  emu::RegisterModel model_;
  ModelLine line_{model_};
};

}  // namespace feliks::check
