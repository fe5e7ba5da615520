// The service's log: one line per event a technician needs (a document, a register's state, a
// class of refused requests), written to standard error. Under systemd each line starts with
// its priority as "<N>", which journald keeps as the entry's priority; elsewhere with a level
// word. Nothing logged carries a request's headers or body, so no token or password reaches it.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace feliks::service {

// Levels with their syslog priorities.
enum class LogLevel { kError = 3, kWarning = 4, kInfo = 6, kDebug = 7 };

// "error", "warning", "info" or "debug"; nothing for another word.
std::optional<LogLevel> ParseLogLevel(std::string_view word);

class Log {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  // A class of refused requests is written at most once in this time; the lines held back are
  // counted in the next one.
  static constexpr std::chrono::seconds kRefusalWindow{60};

  // A log that writes nothing.
  Log() = default;
  // `journald`: the "<N>" prefixes (standard error is connected to the journal).
  Log(std::ostream& out, LogLevel level, bool journald, Now now = Clock::now);
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  bool Enabled(LogLevel level) const;
  // One line; control characters in `text` become spaces, so an entry is always one line.
  void Write(LogLevel level, std::string_view text);
  // A refused request of class `kind` (e.g. "401"): written as a warning unless a line of the
  // same class was written less than kRefusalWindow ago, so a flood of them cannot flood the
  // log.
  void Refused(const std::string& kind, std::string_view text);

 private:
  struct Window {
    Clock::time_point written{};
    unsigned heldBack = 0;
  };
  void WriteLocked(LogLevel level, std::string_view text);

  std::ostream* out_ = nullptr;
  LogLevel level_ = LogLevel::kInfo;
  bool journald_ = false;
  Now now_;
  std::mutex mutex_;
  std::map<std::string, Window> refusals_;
};

// The lines a change of a register's cached state (as its status route answers it) is logged
// with: connected, lost (with the register's code and text), paper out and loaded again. The
// first state of a register (`before` without "connected") logs where it starts.
std::vector<std::pair<LogLevel, std::string>> RegisterStateChanges(const nlohmann::json& before,
                                                                   const nlohmann::json& after);

}  // namespace feliks::service
