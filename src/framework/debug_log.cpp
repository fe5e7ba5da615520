/*
 * Builds and appends the lines of the per-day debug log. The clock's OLE date is split into parts,
 * which give both the file name and the line's time stamp. Folder, clock and locale can be
 * replaced through setters, and every write goes through AppendToLogFile with the file name worked
 * out afresh.
 */
#include "framework/debug_log.h"

#include <cstdio>

#include "core/ole_date.h"
#include "core/text.h"
#include "framework/log_file.h"
#include "framework/module_info.h"
#include "framework/path_util.h"

namespace feliks::framework {
namespace {

std::string DateText(const DateTimeParts& t) {
  // "yyyy.mm.dd" needs 10 characters plus the terminator, e.g. "2026.12.31".
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d.%02d.%02d", t.year, t.month, t.day);
  return buffer;
}

std::string TimeText(const DateTimeParts& t, char separator) {
  char buffer[32];
  // With separator ':', the parts 23, 59, 59 and 123 give "23:59:59.123".
  std::snprintf(buffer, sizeof buffer, "%02d%c%02d%c%02d.%03d", t.hour, separator, t.minute,
                separator, t.second, t.millisecond);
  return buffer;
}

}  // namespace

DebugLog::DebugLog()
    : fallbackFolder_(ThisModule().folder), clock_(&LocalNow), locale_(SystemLocale()) {}

std::string DebugLog::EffectiveFolder() const {
  // The folder is checked on every call, so a preferred folder that appears later is used from the
  // next line on.
  return IncludeTrailingPathDelimiter(DirectoryExists(folder_) ? folder_ : fallbackFolder_);
}

std::string DebugLog::CurrentFileName() const {
  return FileNameAt(SplitOleDate(clock_()));
}

std::string DebugLog::FileNameAt(const DateTimeParts& now) const {
  return EffectiveFolder() + "Debug_" + DateText(now) + ".log";
}

std::string DebugLog::FormatLine(std::string_view instanceId, std::string_view name,
                                 std::string_view text, bool noText) const {
  return LineAt(SplitOleDate(clock_()), instanceId, name, text, noText);
}

std::string DebugLog::LineAt(const DateTimeParts& now, std::string_view instanceId,
                             std::string_view name, std::string_view text, bool noText) const {
  std::string line = DateText(now) + ' ' + TimeText(now, locale_.timeSeparator) + " Inst.: ";
  line += instanceId;
  line += '\t';
  line += name;
  if (!noText) {
    line += ": \t";
    line += text;
  }
  return line;
}

void DebugLog::WriteLine(std::string_view instanceId, std::string_view name, std::string_view text,
                         bool noText) {
  // One reading of the clock, so a line written at midnight goes to the file of its own date.
  const DateTimeParts now = SplitOleDate(clock_());
  const std::string fileName = FileNameAt(now);
  // Conversion to code page 1251 happens only here, after the line is complete; FormatLine still
  // returns UTF-8.
  const std::string bytes =
      text::Utf8ToCp1251(LineAt(now, instanceId, name, text, noText)) + "\r\n";
  switch (AppendToLogFile(fileName, bytes)) {
    case AppendResult::kOk:
      return;
    case AppendResult::kOpenFailed:
      throw DebugLogError("Не удалось открыть файл отладочного лога " + fileName);
    case AppendResult::kWriteFailed:
      throw DebugLogError("Не удалось записать в файл отладочного лога " + fileName);
  }
}

}  // namespace feliks::framework
