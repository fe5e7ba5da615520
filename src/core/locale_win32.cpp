/*
 * Builds the process-wide Locale once from the Windows user-default locale settings (separators
 * and date order), with a fallback for each setting the query cannot supply.
 */
#include <windows.h>

#include "core/locale.h"

namespace feliks {
namespace {

// Keeps only the first byte of the answer; a failed call, an empty answer or a non-ASCII first
// byte gives the fallback.
char ReadChar(LCTYPE type, char fallback) {
  char buffer[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 0 && buffer[0] != 0 &&
      static_cast<unsigned char>(buffer[0]) < 0x80) {
    return buffer[0];
  }
  return fallback;
}

Locale ReadUserLocale() {
  Locale locale;
  locale.decimalSeparator = ReadChar(LOCALE_SDECIMAL, ',');
  locale.dateSeparator = ReadChar(LOCALE_SDATE, '.');
  locale.timeSeparator = ReadChar(LOCALE_STIME, ':');
  // '0' gives month first and '2' gives year first; anything else, including the '1' fallback,
  // gives day first.
  switch (ReadChar(LOCALE_IDATE, '1')) {
    case '0':
      locale.dateOrder = DateOrder::MonthDayYear;
      break;
    case '2':
      locale.dateOrder = DateOrder::YearMonthDay;
      break;
    default:
      locale.dateOrder = DateOrder::DayMonthYear;
      break;
  }
  return locale;
}

}  // namespace

const Locale& SystemLocale() {
  static const Locale locale = ReadUserLocale();
  return locale;
}

}  // namespace feliks
