// Regional formats used by the variant conversions and by text the driver lays out (decimal
// separator, date and time order). Taken from the OS on Windows and from the environment on
// Linux; tests construct their own.
#pragma once

#include <string>

namespace feliks {

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

struct Locale {
  char decimalSeparator = ',';
  char dateSeparator = '.';
  char timeSeparator = ':';
  DateOrder dateOrder = DateOrder::DayMonthYear;

  // Russian formats: 1,5 and 31.12.2026 23:59:59.
  static Locale Russian() { return Locale{}; }
  // US English formats: 1.5 and 12/31/2026 23:59:59.
  static Locale English() { return Locale{'.', '/', ':', DateOrder::MonthDayYear}; }
};

// The process's regional formats, read once from the OS (Windows: the user locale; Linux:
// FELIKS_LOCALE, then LC_ALL, LC_NUMERIC, LANG: a value starting with "ru" gives Russian
// formats, anything else English formats). Read-only after the first call.
const Locale& SystemLocale();

}  // namespace feliks
