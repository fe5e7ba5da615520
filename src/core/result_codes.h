// The framework's result codes and their texts: one table, one lookup. A result code is 0 for
// success or a failure code; the host always receives a Russian text beside it. Register errors
// are kRegisterErrorBase + the register's error byte; their texts live in the device layer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace feliks {

namespace rc {
inline constexpr int kOk = 0;
inline constexpr int kDeviceNotEnabled = 70;
inline constexpr int kTimeout = 74;
inline constexpr int kCancelledByUser = 201;
inline constexpr int kUnknownError = 1001;
inline constexpr int kCommandNotRecognized = 1002;
inline constexpr int kCommandNotSupported = 1003;
inline constexpr int kBadParameters = 1004;
inline constexpr int kDeviceNotInitialized = 1005;
inline constexpr int kLibraryNotFound = 1006;
inline constexpr int kNoAnswer = 1007;
inline constexpr int kNotReady = 1008;
inline constexpr int kBusy = 1009;
inline constexpr int kWrongLibraryVersion = 1010;
inline constexpr int kPortUnavailable = 1011;
inline constexpr int kPortBusy = 1012;
inline constexpr int kDeviceNotFound = 1013;
inline constexpr int kProtocolError = 1014;
inline constexpr int kWrongSequence = 1015;
inline constexpr int kPortWriteError = 1016;
inline constexpr int kPortReadError = 1017;
inline constexpr int kLibraryCallError = 1018;
inline constexpr int kSingleInstanceOnly = 1019;
inline constexpr int kNoPaper = 3001;
inline constexpr int kShiftOver24h = 3002;
inline constexpr int kShiftClosed = 3005;
inline constexpr int kNotEnoughCash = 3006;
inline constexpr int kTemplateNotFound = 3007;
inline constexpr int kShiftMustBeClosed = 3008;
inline constexpr int kPaymentMismatch = 3009;
inline constexpr int kTaxOutOfRange = 3010;
inline constexpr int kReceiptOutcomeUnknown = 3011;
inline constexpr int kPaymentOutOfRange = 3012;
inline constexpr int kDepartmentOutOfRange = 3013;
// Register error N (the register's error byte) is reported as kRegisterErrorBase + N.
inline constexpr int kRegisterErrorBase = 3501;
}  // namespace rc

// The framework table's text for `code`, or nothing when the table has no such code.
std::optional<std::string_view> FrameworkResultText(int code);

// The one description lookup: a non-empty caller description wins; else the table's text;
// else the non-empty default; else "Неизвестная ошибка".
std::string GetResultCodeDescription(int code, std::string_view description = {},
                                     std::string_view defaultDescription = {});

// Every code of the framework table, in table order (for tests and documentation).
struct ResultCodeEntry {
  int code;
  std::string_view text;
};
std::span<const ResultCodeEntry> FrameworkResultTable();

}  // namespace feliks
