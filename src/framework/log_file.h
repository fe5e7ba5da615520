// Appending to the debug log file (OS file: log_file_posix.cpp / log_file_win32.cpp). The log
// holds receipt contents: on POSIX a file it creates is readable by its owner and group only.
#pragma once

#include <string>
#include <string_view>

namespace feliks::framework {

enum class AppendResult { kOk, kOpenFailed, kWriteFailed };

// Appends `bytes` to the file `utf8Name`, creating it when missing.
AppendResult AppendToLogFile(const std::string& utf8Name, std::string_view bytes);

}  // namespace feliks::framework
