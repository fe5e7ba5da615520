// One operation on the register, bracketed: whatever way the operation ends (success, a
// refusal, a link failure, an exception), the destructor cancels a receipt that may still be
// open and leaves the register's mode. The cancel asks the register first and touches only a
// receipt the register reports open, so a printed receipt is never cancelled.
#pragma once

#include <cstdint>

#include "core/result_codes.h"
#include "device/feliks_rmk.h"

namespace feliks::fiscal {

class RegisterSession {
 public:
  explicit RegisterSession(device::TFeliksRMK& device) : FDevice(device) {}
  RegisterSession(const RegisterSession&) = delete;
  RegisterSession& operator=(const RegisterSession&) = delete;

  // A step that fails on the link is tried once more: one lost frame must not leave a receipt
  // open or the register in a mode.
  ~RegisterSession() {
    if (FReceiptMayBeOpen && IsLink(FDevice.CancelReceipt())) FDevice.CancelReceipt();
    if (FLeaveMode && IsLink(FDevice.ExitMode())) FDevice.ExitMode();
  }

  // Enters `mode` with the operator password. A refusal by the register leaves it outside any
  // mode (the command leaves the previous mode first); after a link failure the register may
  // have entered the mode, so it is left at the end as on success.
  int EnterMode(std::uint8_t mode) {
    FLeaveMode = true;
    const int code = FDevice.EnterMode(mode);
    if (code >= rc::kRegisterErrorBase) FLeaveMode = false;
    return code;
  }
  // The operation does not enter a mode but must end outside any.
  void LeaveModeAtEnd() { FLeaveMode = true; }
  // From the open-receipt command on, a receipt may be open on the register.
  void ReceiptMayBeOpen() { FReceiptMayBeOpen = true; }
  // The receipt is closed (printed): nothing to cancel.
  void ReceiptClosed() { FReceiptMayBeOpen = false; }
  // The outcome cannot be learnt from the register: leave the receipt as it is, and the mode
  // too (the register does not answer anyway).
  void LeaveRegisterAlone() {
    FReceiptMayBeOpen = false;
    FLeaveMode = false;
  }

 private:
  static bool IsLink(int code) { return code == rc::kNoAnswer || code == rc::kProtocolError; }

  device::TFeliksRMK& FDevice;
  bool FLeaveMode = false;
  bool FReceiptMayBeOpen = false;
};

}  // namespace feliks::fiscal
