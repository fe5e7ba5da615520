/*
 * Writes leveled log lines to one stream under a mutex. Each line is either "level: text" or, for
 * journald, prefixed with "<n>" where n is the level's integer value. Every line is cut to
 * kLongestLine bytes at a UTF-8 boundary and has its control characters blanked, so one entry
 * stays one line. Refused limits warnings per kind: repeats within kRefusalWindow are only
 * counted, and the count is added to the next line written. RegisterStateChanges compares two
 * register status objects and returns log lines for changes in connection and paper.
 */
#include "service/log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include <ostream>

namespace feliks::service {
namespace {

const char* LevelWord(LogLevel level) {
  switch (level) {
    case LogLevel::kError:
      return "error";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kDebug:
      return "debug";
  }
  // A value outside the four enumerators is written as "info".
  return "info";
}

// Longest entry written: a line of the journal, not a dump.
constexpr std::size_t kLongestLine = 1000;

}  // namespace

std::optional<LogLevel> ParseLogLevel(std::string_view word) {
  // Accepts exactly the words LevelWord writes, matched case-sensitively.
  for (LogLevel level : {LogLevel::kError, LogLevel::kWarning, LogLevel::kInfo, LogLevel::kDebug}) {
    if (word == LevelWord(level)) return level;
  }
  return std::nullopt;
}

Log::Log(std::ostream& out, LogLevel level, bool journald, Now now)
    : out_(&out), level_(level), journald_(journald), now_(std::move(now)) {}

bool Log::Enabled(LogLevel level) const {
  // Levels compare by their underlying integer: a message is written when its value is not above
  // the configured level's. A null stream turns all output off.
  return out_ != nullptr && static_cast<int>(level) <= static_cast<int>(level_);
}

void Log::Write(LogLevel level, std::string_view text) {
  if (!Enabled(level)) return;
  std::lock_guard lock(mutex_);
  WriteLocked(level, text);
}

void Log::Refused(const std::string& kind, std::string_view text) {
  if (!Enabled(LogLevel::kWarning)) return;
  std::lock_guard lock(mutex_);
  const Clock::time_point now = now_();
  // A kind seen for the first time is always written.
  auto [it, first] = refusals_.try_emplace(kind);
  Window& w = it->second;
  // For example, a second refusal of a kind inside the window only raises heldBack to 1. The first
  // one after the window is written with "(and 1 more …)" and starts a new window from its own
  // time.
  if (!first && now - w.written < kRefusalWindow) {
    ++w.heldBack;
    return;
  }
  std::string line(text);
  if (w.heldBack > 0) {
    line += " (and " + std::to_string(w.heldBack) + " more like it since the last such line)";
  }
  w = Window{now, 0};
  WriteLocked(LogLevel::kWarning, line);
}

void Log::WriteLocked(LogLevel level, std::string_view text) {
  std::string line;
  if (journald_) {
    // journald reads a leading "<n>" as the priority of the line.
    line = "<" + std::to_string(static_cast<int>(level)) + ">";
  } else {
    line = std::string(LevelWord(level)) + ": ";
  }
  const std::size_t start = line.size();
  // If the cut falls inside a multibyte character, text[keep] is a continuation byte (10xxxxxx).
  // keep then steps back to that character's lead byte, so the partial character is left out.
  std::size_t keep = std::min(text.size(), kLongestLine);
  while (keep < text.size() && keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
    --keep;  // not inside a UTF-8 character
  line.append(text.substr(0, keep));
  // Only the text after the prefix is scanned, so newlines, tabs and DEL cannot split the entry.
  for (std::size_t i = start; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7f) line[i] = ' ';
  }
  // The ellipsis is decided by the original length, so a line shortened further by the UTF-8 step
  // still gets it.
  if (text.size() > kLongestLine) line += "...";
  line += '\n';
  *out_ << line << std::flush;
}

std::vector<std::pair<LogLevel, std::string>> RegisterStateChanges(const nlohmann::json& before,
                                                                   const nlohmann::json& after) {
  std::vector<std::pair<LogLevel, std::string>> lines;
  const auto flag = [](const nlohmann::json& s, const char* name) -> std::optional<bool> {
    const auto it = s.find(name);
    if (it == s.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  const auto text = [](const nlohmann::json& s, const char* name) {
    const auto it = s.find(name);
    return it != s.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string who = "register " + text(after, "id") + ": ";
  const std::optional<bool> was = flag(before, "connected");
  const std::optional<bool> is = flag(after, "connected");
  // A line is written only when the new status has a connected flag that differs from the old one;
  // a status with no flag logs nothing.
  if (is && is != was) {
    if (*is) {
      lines.emplace_back(LogLevel::kInfo, who + "connected (" + text(after, "model") +
                                              ", serial number " + text(after, "serial") + ")");
    } else {
      std::string reason = "no answer";
      if (const auto e = after.find("error"); e != after.end() && e->is_object()) {
        // The code is dumped as JSON, so any type prints, with 0 when it is absent.
        reason = e->value("text", std::string()) + " (code " +
                 e->value("code", nlohmann::json(0)).dump() + ")";
      }
      // Here "lost" means the earlier status had a connected flag, which can only have been true;
      // with no earlier flag the register is "not answering".
      lines.emplace_back(LogLevel::kWarning, who + (was ? "lost: " : "not answering: ") + reason);
    }
  }
  const std::string paper = text(after, "paper");
  const std::string paperBefore = text(before, "paper");
  // A first "ok" after no earlier paper reading is not logged. Every other change is logged, and
  // any value other than "out" counts as loaded.
  if (!paper.empty() && paper != paperBefore && !(paper == "ok" && paperBefore.empty())) {
    if (paper == "out") {
      lines.emplace_back(LogLevel::kWarning, who + "paper out");
    } else {
      lines.emplace_back(LogLevel::kInfo, who + "paper loaded");
    }
  }
  return lines;
}

}  // namespace feliks::service
