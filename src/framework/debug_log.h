// The per-day debug log: one text file per local day, "Debug_yyyy.mm.dd.log", in the preferred
// folder when it exists, else beside the driver library (no folder is ever created). Each line
// opens, appends and closes the file, so several driver objects of one process (told apart by
// their instance identifiers) share the day's file. Lines are written in code page 1251 and end
// with CR LF:
//
//   2026.12.31 23:59:59.123 Inst.: {GUID}<TAB>name: <TAB>text
//
// where the colons of the time are the locale's time separator and ": <TAB>text" is left out
// for a line without text.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/locale.h"
#include "core/ole_date.h"
#include "core/variant.h"

namespace feliks::framework {

// The log file could not be opened or written.
class DebugLogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DebugLog {
 public:
  using Clock = std::function<OleDate()>;

  DebugLog();

  // The preferred folder (the device folder); used only when it exists.
  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  const std::string& Folder() const { return folder_; }
  // The fallback folder, by default the library's own folder (tests point it elsewhere).
  void SetFallbackFolder(std::string folder) { fallbackFolder_ = std::move(folder); }
  // The local clock, by default the computer's (tests inject a fixed time).
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  void SetLocale(const Locale& locale) { locale_ = locale; }

  // The folder lines go to now, with a trailing delimiter.
  std::string EffectiveFolder() const;
  // The full name of the file a line written now goes to.
  std::string CurrentFileName() const;
  // The text of one line (without CR LF), UTF-8, stamped with the clock's time.
  std::string FormatLine(std::string_view instanceId, std::string_view name, std::string_view text,
                         bool noText) const;
  // Appends one line; throws DebugLogError when the file cannot be opened or written.
  void WriteLine(std::string_view instanceId, std::string_view name, std::string_view text,
                 bool noText);

 private:
  std::string FileNameAt(const DateTimeParts& now) const;
  std::string LineAt(const DateTimeParts& now, std::string_view instanceId, std::string_view name,
                     std::string_view text, bool noText) const;

  std::string folder_;
  std::string fallbackFolder_;
  Clock clock_;
  Locale locale_;
};

}  // namespace feliks::framework
