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
  explicit RegisterSession(device::TFeliksRMK& device) : device_(device) {}
  RegisterSession(const RegisterSession&) = delete;
  RegisterSession& operator=(const RegisterSession&) = delete;

  ~RegisterSession() { Finish(); }

  // Cancels what may be open and leaves the mode now, before the operation's last steps (the
  // reads that follow a document done outside the mode). A step that fails on the link is
  // tried again (kCleanupAttempts): one lost frame must not leave a receipt open or the
  // register in a mode. After a link failure the operation's recovery budget bounds it all
  // (device/link_recovery.h); when the line stays dead the next operation cleans up.
  void Finish() {
    if (receiptMayBeOpen_) Attempt([this] { return device_.CancelReceipt(); });
    if (leaveMode_) Attempt([this] { return device_.ExitMode(); });
    receiptMayBeOpen_ = false;
    leaveMode_ = false;
  }

  // Enters `mode` with the operator password. A refusal by the register leaves it outside any
  // mode (the command leaves the previous mode first); after a link failure the register may
  // have entered the mode, so it is left at the end as on success.
  [[nodiscard]] int EnterMode(std::uint8_t mode) {
    leaveMode_ = true;
    const int code = device_.EnterMode(mode);
    if (code >= rc::kRegisterErrorBase) leaveMode_ = false;
    return code;
  }
  // The operation does not enter a mode but must end outside any.
  void LeaveModeAtEnd() { leaveMode_ = true; }
  // From the open-receipt command on, a receipt may be open on the register.
  void ReceiptMayBeOpen() { receiptMayBeOpen_ = true; }
  // The receipt is closed (printed): nothing to cancel.
  void ReceiptClosed() { receiptMayBeOpen_ = false; }
  // The outcome cannot be learnt from the register: leave the receipt as it is, and the mode
  // too (the register does not answer anyway).
  void LeaveRegisterAlone() {
    receiptMayBeOpen_ = false;
    leaveMode_ = false;
  }

 private:
  // How many times the cancel and the mode exit are sent when they fail on the link.
  static constexpr int kCleanupAttempts = 2;
  template <class Step>
  static void Attempt(Step step) {
    for (int attempt = 1; attempt <= kCleanupAttempts; ++attempt) {
      if (!device::IsLinkFailure(step())) return;
    }
  }

  device::TFeliksRMK& device_;
  bool leaveMode_ = false;
  bool receiptMayBeOpen_ = false;
};

}  // namespace feliks::fiscal
