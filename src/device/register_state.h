// What the register's state answers mean: the flag bits of the state record (TECRState::Flags)
// and of the state code (GetECRStateCode), and the models' names.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/bcd.h"
#include "device/feliks_rmk.h"
#include "device/protocol.h"

namespace feliks::device {

// Bits of the state record's flags.
inline constexpr int kStateFlagShiftOpen = 1;
inline constexpr int kStateFlagDrawer = 2;  // the host's DrawerState is 0 while it is set
inline constexpr int kStateFlagCoverOpen = 5;

inline bool ShiftOpen(const TECRState& state) {
  return IsBitSet(state.Flags, kStateFlagShiftOpen);
}
inline bool DrawerFlag(const TECRState& state) {
  return IsBitSet(state.Flags, kStateFlagDrawer);
}
inline bool CoverOpen(const TECRState& state) {
  return IsBitSet(state.Flags, kStateFlagCoverOpen);
}
// The state code's flags: the printer is out of paper.
inline bool PaperOut(std::uint8_t stateCodeFlags) {
  return IsBitSet(stateCodeFlags, kFlagNoPaper);
}

// The model's name as the register answers it to the device type command ("ФЕЛИКС РМК"); empty
// for devUnknown.
std::string_view ModelName(TDeviceModel model);

}  // namespace feliks::device
