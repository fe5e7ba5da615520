// Reports: X and Z with their waits for the printout, period reports and the shift journal.
#include "core/result_codes.h"
#include "device/bcd.h"
#include "device/feliks_rmk.h"
#include "device/protocol.h"
#include "device/register_errors.h"

namespace feliks::device {

namespace {

char KindByte(bool extended) {
  return extended ? '\0' : '\1';
}

ByteString DateBytes(OleDate date) {
  const DateTimeParts p = SplitOleDate(date);
  return ByteString{static_cast<char>(ToBcdByte(p.day)), static_cast<char>(ToBcdByte(p.month)),
                    static_cast<char>(ToBcdByte(p.year % 100))};
}

}  // namespace

int TFeliksRMK::FlagsToResult(std::uint8_t flags) const {
  if (IsBitSet(flags, kFlagNoPaper)) return rc::kNoPaper;
  if (IsBitSet(flags, kFlagNoPrinterLink)) return RegisterResult(RegisterError::kNoPrinterLink);
  if (IsBitSet(flags, kFlagPrinterFault))
    return RegisterResult(RegisterError::kPrinterMechanicalFault);
  return 0;
}

int TFeliksRMK::WaitReportEnd() {
  const MonotonicClock& clock = LinkClock();
  const Millis giveUp = clock.Now() + kReportWaitLimit;
  std::uint8_t state = 0, flags = 0;
  do {
    clock.Sleep(kReportPollInterval);
    if (const int r = GetECRStateCode(state, flags); r != 0) return r;
  } while (state == kStateXReportPrinting && clock.Now() < giveUp);
  if (state != kStateXReportDone) return RegisterResult(RegisterError::kReportInterrupted);
  return FlagsToResult(flags);
}

int TFeliksRMK::WaitZReportEnd() {
  const MonotonicClock& clock = LinkClock();
  const Millis giveUp = clock.Now() + kReportWaitLimit;
  std::uint8_t state = 0, flags = 0;
  do {
    clock.Sleep(kReportPollInterval);
    // While it writes the fiscal memory the register may not answer at all: keep asking for
    // up to the Z report's time-out; only then does the silence count as a link failure.
    const Millis windowEnd = clock.Now() + kZReportTimeout;
    FRecovery.ExpectSilence(true);
    Millis asked = clock.Now();
    int r = GetECRStateCode(state, flags);
    while (r == rc::kNoAnswer && clock.Now() < windowEnd) {
      // A line that fails at once (a port that has vanished) is not asked again without a
      // pause: the window is waited out, not spun through.
      if (clock.Now() - asked < kReportPollInterval) clock.Sleep(kReportPollInterval);
      asked = clock.Now();
      r = GetECRStateCode(state, flags);
    }
    FRecovery.ExpectSilence(false);
    FRecovery.Note(r, clock.Now());
    if (r != 0) return r;
  } while ((state == kStateZReportPrinting || state == kStateZReportFiscalMemory) &&
           clock.Now() < giveUp);
  if (state == kStateZReportPrinting || state == kStateZReportFiscalMemory) return rc::kNoAnswer;
  const int result = FlagsToResult(flags);
  clock.Sleep(kReportPollInterval);
  return result;
}

int TFeliksRMK::XReport(std::uint8_t ReportType) {
  const int r = RunChecked(Cmd::kXReport, ByteString(1, static_cast<char>(ReportType)));
  return r != 0 ? r : WaitReportEnd();
}

int TFeliksRMK::ZReport() {
  const int r = RunChecked(Cmd::kZReport, {}, kZReportTimeout);
  return r != 0 ? r : WaitZReportEnd();
}

int TFeliksRMK::PrintRepByDates(OleDate BeginDate, OleDate EndDate, bool Extended) {
  if (!IsRegisterDate(BeginDate) || !IsRegisterDate(EndDate)) return rc::kBadParameters;
  ByteString data(1, KindByte(Extended));
  data += DateBytes(BeginDate);
  data += DateBytes(EndDate);
  return RunChecked(Cmd::kReportByDates, data);
}

int TFeliksRMK::PrintRepByDays(int BeginNum, int EndNum, bool Extended) {
  ByteString data(1, KindByte(Extended));
  if (BeginNum > kMaxShiftNumber || EndNum > kMaxShiftNumber || !EncodeBcd(BeginNum, 2, data) ||
      !EncodeBcd(EndNum, 2, data))
    return rc::kBadParameters;
  return RunChecked(Cmd::kReportByShifts, data);
}

int TFeliksRMK::PrintDayJournal(int DayNum) {
  ByteString data;
  if (!EncodeBcd(DayNum, 2, data)) return rc::kBadParameters;
  return RunChecked(Cmd::kShiftJournal, data);
}

}  // namespace feliks::device
