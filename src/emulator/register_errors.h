// The register's error bytes this model answers with (the host sees 3501 + the byte).
#pragma once

#include <cstdint>

namespace feliks::emu::regerr {

// Zero means done; the checks below return these bytes and callers test them as booleans, so any
// non-zero value is a refusal.
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kWrongPrice = 8;
inline constexpr std::uint8_t kWrongQuantity = 10;
inline constexpr std::uint8_t kCashOverflow = 11;
inline constexpr std::uint8_t kRepeatDiscount = 15;
inline constexpr std::uint8_t kDiscountNotAllowed = 16;
inline constexpr std::uint8_t kWrongFormat = 19;
// Execute answers this to a message shorter than the password and command code, and WriteField
// answers it when a value's size does not suit its cell.
inline constexpr std::uint8_t kWrongLength = 20;
inline constexpr std::uint8_t kConfirmDate = 22;
// RequireMode returns this when the register is in any other mode.
inline constexpr std::uint8_t kNotInThisMode = 102;
inline constexpr std::uint8_t kNoPaper = 103;
inline constexpr std::uint8_t kWrongRegister = 108;
inline constexpr std::uint8_t kNonCashOverTotal = 113;
inline constexpr std::uint8_t kPaymentsBelowTotal = 114;
inline constexpr std::uint8_t kPaymentsOverflow = 117;
// Execute answers this to a command code that its command table lacks.
inline constexpr std::uint8_t kModelCannot = 122;
inline constexpr std::uint8_t kMultiplyOverflow = 127;
inline constexpr std::uint8_t kWrongDiscount = 123;
inline constexpr std::uint8_t kWrongDepartment = 125;
inline constexpr std::uint8_t kWrongPaymentType = 126;
inline constexpr std::uint8_t kReceiptTotalOverflow = 129;
inline constexpr std::uint8_t kReturnReceiptOpen = 135;
inline constexpr std::uint8_t kShiftOver24h = 136;
inline constexpr std::uint8_t kSaleReceiptOpen = 137;
// Execute answers this when the first two message bytes differ from the state's connection
// password.
inline constexpr std::uint8_t kWrongPassword = 140;
inline constexpr std::uint8_t kShiftAlreadyClosed = 143;
// FindField reports these three in this order: an unknown table, then a row outside every layout
// of that table, then a field outside those layouts.
inline constexpr std::uint8_t kWrongTable = 145;
inline constexpr std::uint8_t kWrongRow = 146;
inline constexpr std::uint8_t kWrongField = 147;
inline constexpr std::uint8_t kWrongDate = 148;
inline constexpr std::uint8_t kWrongTime = 149;
inline constexpr std::uint8_t kNoCashForPayout = 152;
inline constexpr std::uint8_t kReceiptClosed = 154;
inline constexpr std::uint8_t kReceiptOpen = 155;
inline constexpr std::uint8_t kWrongShift = 162;
inline constexpr std::uint8_t kWrongReportType = 163;

}  // namespace feliks::emu::regerr
