#include "core/ole_date.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace feliks {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) for a valid date; the classic civil algorithm.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

const std::int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);
constexpr std::int64_t kMsPerDay = 86'400'000;
// The last millisecond of a day as a fraction, and the ends of the range: 0100-01-01 (day
// -657434; before the epoch the fraction counts backwards) and 9999-12-31 (day 2958465).
constexpr double kLastMs = (kMsPerDay - 1) / static_cast<double>(kMsPerDay);
constexpr double kFirstOleDay = -657434.0 - kLastMs;
constexpr double kLastOleDate = 2958465.0 + kLastMs;

// Any double brought into the range in which the day number and the milliseconds are exact
// integers (beyond it the conversions to integers are undefined).
double Tame(double days) {
  if (std::isnan(days)) return 0.0;
  return std::clamp(days, kFirstOleDay, kLastOleDate);
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 100 && year <= 9999 && day >= 1 && day <= DaysInMonth(year, month);
}

std::optional<OleDate> MakeOleDate(const DateTimeParts& p) {
  if (!IsValidDate(p.year, p.month, p.day) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
      p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999) {
    return std::nullopt;
  }
  const double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kOleEpoch);
  const double time =
      (((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond) / kMsPerDay;
  // Before the epoch the fraction still counts forward from midnight of the day, so it is
  // subtracted from the (negative) day number.
  return OleDate{days >= 0 ? days + time : days - time};
}

OleDate MakeOleDate(int year, int month, int day, int hour, int minute, int second) {
  return MakeOleDate(DateTimeParts{year, month, day, hour, minute, second, 0}).value_or(OleDate{});
}

bool IsOleDateInRange(OleDate date) {
  return date.days >= kFirstOleDay && date.days <= kLastOleDate;  // false for NaN
}

DateTimeParts SplitOleDate(OleDate date) {
  const double days = Tame(date.days);
  const double whole = std::trunc(days);
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * kMsPerDay));
  auto dayNumber = static_cast<std::int64_t>(whole);
  if (ms >= kMsPerDay) {  // rounding reached the next midnight
    ms -= kMsPerDay;
    dayNumber += days >= 0 ? 1 : -1;
  }
  DateTimeParts parts;
  CivilFromDays(dayNumber + kOleEpoch, parts.year, parts.month, parts.day);
  parts.millisecond = static_cast<int>(ms % 1000);
  parts.second = static_cast<int>(ms / 1000 % 60);
  parts.minute = static_cast<int>(ms / 60000 % 60);
  parts.hour = static_cast<int>(ms / 3600000);
  return parts;
}

int DayOfWeek(OleDate date) {
  const auto days = static_cast<std::int64_t>(std::trunc(Tame(date.days)));
  // 1899-12-30 was a Saturday.
  const auto index = ((days + 5) % 7 + 7) % 7;  // 0 = Monday
  return static_cast<int>(index) + 1;
}

}  // namespace feliks
