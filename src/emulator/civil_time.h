// The register's clock is a civil date and time without a zone; these turn a time point into
// its fields and back, and check fields that arrive in BCD from the wire.
#pragma once

#include <chrono>
#include <optional>

namespace feliks::emu {

struct CivilTime {
  int year = 2000;  // full year
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

inline CivilTime ToCivil(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<seconds>(t - day)};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}

inline bool ValidTimeOfDay(int hour, int minute, int second) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// Nothing when the date or the time does not exist (31 February, 24:00).
inline std::optional<std::chrono::system_clock::time_point> FromCivil(const CivilTime& c) {
  using namespace std::chrono;
  const year_month_day ymd{year{c.year}, month{static_cast<unsigned>(c.month)},
                           day{static_cast<unsigned>(c.day)}};
  if (!ymd.ok() || !ValidTimeOfDay(c.hour, c.minute, c.second)) return std::nullopt;
  return sys_days{ymd} + hours{c.hour} + minutes{c.minute} + seconds{c.second};
}

}  // namespace feliks::emu
