// The register's own error messages and the one description lookup for every result code the
// fiscal layer reports: framework codes up to 3500, register errors 3501 + N above.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result_codes.h"

namespace feliks::device {

// Text of any result code: the framework table up to 3500, the register table above, and
// "Неизвестная ошибка" for codes neither table has.
std::string GetDeviceErrorDescription(int resultCode);

// The register table in order (result code = 3501 + the register's error byte).
std::span<const ResultCodeEntry> RegisterErrorTable();

}  // namespace feliks::device
