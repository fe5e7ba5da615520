/*
 * Builds the register's error table from the FELIKS_REGISTER_ERRORS list, each row coded as
 * kRegisterErrorBase plus the register's error byte, and describes any result code. Codes below
 * the base go to the framework lookup, the rest are searched here.
 */
#include "device/register_errors.h"

namespace feliks::device {

namespace {
constexpr std::string_view kUnknown = "Неизвестная ошибка";
}  // namespace

std::span<const ResultCodeEntry> RegisterErrorTable() {
// Named rows also store the macro name as a string in a third field.
#define FELIKS_REG_NAMED_ROW(name, byte, text) \
  ResultCodeEntry{rc::kRegisterErrorBase + byte, text, #name},
#define FELIKS_REG_ROW(byte, text) ResultCodeEntry{rc::kRegisterErrorBase + byte, text},
  static constexpr ResultCodeEntry kTable[] = {
      FELIKS_REGISTER_ERRORS(FELIKS_REG_NAMED_ROW, FELIKS_REG_ROW)};
#undef FELIKS_REG_NAMED_ROW
#undef FELIKS_REG_ROW
  return kTable;
}

std::string GetDeviceErrorDescription(int resultCode) {
  if (resultCode <= rc::kRegisterErrorBase - 1) return GetResultCodeDescription(resultCode);
  for (const auto& e : RegisterErrorTable()) {
    if (e.code == resultCode) return std::string(e.text);
  }
  return std::string(kUnknown);
}

}  // namespace feliks::device
