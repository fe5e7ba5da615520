/*
 * Turns driver result codes into the service's HTTP answers. ErrorReply wraps a code in the error
 * body, using the driver's description when no text is given. IsLinkCode groups the codes after
 * which the outcome is unknown or the line is gone. HttpStatusForCode maps codes to 200, 400, 503,
 * 502 or 422, checked in that order. IsoDate formats a date for answers.
 */
#include "service/replies.h"

#include <cstdio>

#include "core/result_codes.h"
#include "device/link_recovery.h"

namespace feliks::service {

Reply ErrorReply(int httpStatus, int code, const std::string& detail, const std::string& text) {
  Reply r;
  r.httpStatus = httpStatus;
  r.body = {{"error",
             {{"code", code},
              {"text", text.empty() ? GetResultCodeDescription(code) : text},
              {"detail", detail}}}};
  return r;
}

bool IsLinkCode(int code) {
  return device::IsLinkFailure(code) || code == rc::kReceiptOutcomeUnknown ||
         code == rc::kPortUnavailable || code == rc::kPortBusy || code == rc::kPortWriteError ||
         code == rc::kPortReadError || code == rc::kDeviceNotEnabled ||
         code == rc::kDeviceNotInitialized || code == rc::kUnknownError;
}

int HttpStatusForCode(int code) {
  if (code == rc::kOk) return 200;
  if (code == rc::kBadParameters || code == rc::kCommandNotSupported ||
      code == rc::kTaxOutOfRange || code == rc::kPaymentOutOfRange ||
      code == rc::kDepartmentOutOfRange) {
    return 400;
  }
  if (code == rc::kBusy) return 503;
  // kUnknownError and kDeviceNotInitialized count as link codes here, so they come back as 502,
  // not 422.
  if (IsLinkCode(code)) return 502;
  return 422;  // the register refused (no paper, shift over 24 hours, not enough cash, ...)
}

std::string IsoDate(OleDate date) {
  const DateTimeParts p = SplitOleDate(date);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day,
                p.hour, p.minute, p.second);
  return buffer;
}

}  // namespace feliks::service
