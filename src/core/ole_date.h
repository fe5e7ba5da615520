// OLE dates (days since 1899-12-30, the fraction being the time of day) and calendar fields.
#pragma once

#include <optional>

#include "core/variant.h"

namespace feliks {

struct DateTimeParts {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

bool IsValidDate(int year, int month, int day);
int DaysInMonth(int year, int month);

// Calendar fields to an OLE date; nothing when a field is out of range (year 100..9999).
std::optional<OleDate> MakeOleDate(const DateTimeParts& parts);
OleDate MakeOleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// The dates automation can express: 0100-01-01 00:00 to 9999-12-31 23:59:59.999.
bool IsOleDateInRange(OleDate date);
// OLE date to calendar fields, rounded to the millisecond. For negative dates the fraction's
// magnitude is the time of day, as automation dates define it. Any double is taken: a date
// beyond the range above splits as the nearest end of the range, NaN as the epoch, so callers
// that must refuse such dates check IsOleDateInRange (or their own narrower window) first.
DateTimeParts SplitOleDate(OleDate date);
// Day of week, 1 = Monday ... 7 = Sunday.
int DayOfWeek(OleDate date);

// The computer's local date and time now (OS file: clock_posix.cpp / clock_win32.cpp).
OleDate LocalNow();

}  // namespace feliks
