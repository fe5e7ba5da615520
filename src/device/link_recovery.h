// What the driver does after the link fails: the one test for a link failure, and the time an
// operation may still spend on the register once the link has failed.
//
// Recovery policy above the handshake (the handshake's own is in link.h):
// - Within one host operation (TFeliksRMK::Operation), the first link failure starts the
//   recovery budget: whatever the operation still sends (reading what became of a receipt
//   whose closing answer was lost, cancelling it, leaving the mode) must be done within
//   kRecoveryBudget of that failure, every wait is cut to it, and once it is spent commands
//   answer 1007 without touching the line. The next operation cleans up (its first steps
//   cancel an open receipt and leave the mode). So a dead register costs an operation at most
//   one answer wait and one handshake's worth of time more.
// - The clean-up at the end of an operation (fiscal/register_session.h) sends its cancel and its
//   mode exit up to kCleanupAttempts times each when they fail on the link, within that budget.
// - A receipt whose closing answer was lost, a cash operation whose answer was lost: the
//   register's state is read up to kOutcomeReadAttempts times (fiscal/driver.h), within that
//   budget, before the outcome is called unknown (3011).
// - The Z report: while the register writes its fiscal memory it may not answer at all; the
//   state is asked again for up to kZReportTimeout before that silence counts as a failure, and
//   that expected silence starts no budget.
// - A search over ports and speeds (feliks detect) bounds what a silent line costs it with
//   LimitExchanges.
// Not retries, but the register's own protocol: leaving a mode takes the exit command twice
// (ExitMode), and a date the register wants confirmed is sent again (SetDateTime, error 22).
#pragma once

#include "core/result_codes.h"
#include "device/link.h"

namespace feliks::device {

// 1007 (silence) and 1014 (a garbled or refused exchange): the register may have done the
// command although its answer did not arrive. Every layer asks this one question.
[[nodiscard]] constexpr bool IsLinkFailure(int code) {
  return code == rc::kNoAnswer || code == rc::kProtocolError;
}

// One handshake's worth of time: what an operation may still spend after its first link
// failure.
inline constexpr Millis kRecoveryBudget = kEnqAttempts * kEnqAckTimeout;

// The exchange limit of one command object: open operations, and the time by which every
// exchange must end while the register is silent.
class LinkRecovery {
 public:
  // Operations may nest; the end of the outermost one ends the budget.
  void BeginOperation() { ++depth_; }
  void EndOperation() {
    if (--depth_ == 0) giveUpAt_ = kNoLimit;
  }
  // Every exchange from now on ends by `until` (a time on the line's clock) while the register
  // stays silent; its first answer lifts the limit.
  void LimitExchanges(Millis until) { giveUpAt_ = until; }
  // The time the next exchange's waits end by; kNoLimit: the protocol's own waits.
  Millis Limit() const { return giveUpAt_; }
  // The limit has passed: a command gives up without touching the line.
  bool Spent(Millis now) const { return now >= giveUpAt_; }
  // The result of one exchange, at `now`: an answer lifts the limit; the first link failure
  // within an operation starts the budget.
  void Note(int result, Millis now) {
    if (result == 0) {
      giveUpAt_ = kNoLimit;  // the register answers: the link is sound again
      return;
    }
    if (IsLinkFailure(result) && depth_ > 0 && giveUpAt_ == kNoLimit && !silenceExpected_)
      giveUpAt_ = now + kRecoveryBudget;
  }
  // While set, silence is the register at work (the Z report's fiscal-memory wait), not a
  // failure: it starts no budget.
  void ExpectSilence(bool expected) { silenceExpected_ = expected; }

 private:
  Millis giveUpAt_ = kNoLimit;
  int depth_ = 0;
  bool silenceExpected_ = false;
};

}  // namespace feliks::device
