/*
 * Runs the battery against the emulator's model of the same kind. The model is set up with the
 * checked register's passwords, and the model's own line carries the exchange. Run loads both
 * passwords into the model, connects the line, runs the battery and then disables the driver.
 */
#include "check/reference.h"

#include <span>

#include "device/bcd.h"

namespace feliks::check {
namespace {

constexpr int kAdministrator = 30;

// Every model but the 80K, devUnknown included, is modelled as the RMK.
emu::ModelKind KindOf(device::TDeviceModel model) {
  return model == device::devFeliks80K ? emu::ModelKind::kFeliks80K : emu::ModelKind::kFeliksRMK;
}

std::span<const std::uint8_t> Bytes(const device::ByteString& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

ReferenceRegister::ReferenceRegister(device::TDeviceModel model) : model_(KindOf(model)) {}

emu::ControlReply ReferenceRegister::LoadProfile(std::string_view reportText) {
  return emu::ApplyProfile(reportText, model_);
}

BatteryRun ReferenceRegister::Run(std::string_view connectPassword,
                                  std::string_view operatorPassword,
                                  const BatteryOptions& options) {
  device::TFeliksRMK dev(line_);
  dev.SetConnectPwd(connectPassword);
  dev.SetOperatorPwd(operatorPassword);
  const device::ByteString connect = device::StrToBCD(connectPassword, 2);
  model_.State().connectPassword = {static_cast<std::uint8_t>(connect[0]),
                                    static_cast<std::uint8_t>(connect[1])};
  // The operator password, as four BCD bytes, becomes the field of table 3 row 30, so the driver's
  // operator password passes where the administrator's would.
  model_.WriteField(3, kAdministrator, 1, Bytes(device::StrToBCD(operatorPassword, 4)));
  // Connect clears the phase and the bytes pending, so nothing left from an earlier run is read.
  line_.Connect(0, 0);
  BatteryRun run = RunBattery(dev, options);
  dev.Disable();
  return run;
}

}  // namespace feliks::check
