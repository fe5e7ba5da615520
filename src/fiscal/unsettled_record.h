// The record of an operation whose outcome the register could not tell: a fiscal receipt that
// answered 3011, or a cash operation whose answer was lost while the register fell silent. It is
// kept in a small file beside the debug log, one per register (named by its serial number), so
// that the host's retry from a new driver object or a new process is settled as the same
// object would settle it. The file is text:
//
//   FeliksRMK unsettled 1
//   serial 00001234
//   written 1797066000            (seconds since 1970-01-01 UTC, the computer's clock)
//   receipt 41 0123456789abcdef 20261201103000
//                                 (the receipt counter before it, the digest of its InData,
//                                  the register's clock as the receipt began; the clock may
//                                  be missing in a record of an older driver)
//   cash 1500000 300000           (the drawer it would leave, the signed amount, x 10 000)
//   check 89abcdef01234567        (a digest of the lines above)
//
// with exactly one of the "receipt" and "cash" lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/variant.h"

namespace feliks::fiscal {

// How long after the failure a retry may still be recognised. Past it (or after any other
// fiscal document of the register) the record is settled as "not a retry": the next sale is
// printed even if it is identical, since a different customer buying the same thing is then
// likelier than the host retrying.
inline constexpr std::int64_t kRetryWindowSeconds = 5 * 60;

struct UnsettledRecord {
  enum class Kind { kReceipt, kCash };
  Kind kind = Kind::kReceipt;
  std::string serial;        // the register's serial number
  std::int64_t written = 0;  // when the failure happened, seconds since 1970 UTC
  // kReceipt: the receipt counter read before it, and the digest of its InData.
  int numberBefore = 0;
  std::uint64_t digest = 0;
  // The register's clock read as the receipt began: the date a settled retry reports.
  std::optional<OleDate> began;
  // kCash: the drawer the operation would leave and the signed amount (negative takes out).
  Currency drawerAfter;
  Currency amount;
};

// The file name of the record of the register `serial` in `folder` (which ends with a path
// delimiter); empty when the serial number cannot name a file.
std::string UnsettledRecordFile(const std::string& folder, std::string_view serial);
std::string FormatUnsettledRecord(const UnsettledRecord& record);
// The record of `text`; nothing when the text is not a whole, undamaged record.
std::optional<UnsettledRecord> ParseUnsettledRecord(std::string_view text);

}  // namespace feliks::fiscal
