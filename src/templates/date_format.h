// Date-time patterns of template fields.
//
// Pattern language (letters in any case): d day, dd two-digit day, ddd/dddd short/long day
// name, ddddd short date, m/mm month (minute when it follows an hour), mmm/mmmm month name,
// yy/yyyy year, h/hh hour, n/nn minute, s/ss second, z/zzz milliseconds, t/tt short/long time,
// c short date and long time, am/pm and a/p switch hours to 12, "/" and ":" the locale's date
// and time separators, text in quotes copied as it is; every other character is copied.
#pragma once

#include <string>
#include <string_view>

#include "core/locale.h"
#include "core/variant.h"

namespace feliks::templates {

// Replaces the Cyrillic pattern letters д М к г ч Ч м с by d M q y h H n s; every other
// character (capital Д, Г, С included) stays.
std::string TranslateCyrillicDatePattern(std::string_view pattern);

// Formats `date` with a pattern (Latin letters). Names of days and months are Russian under a
// day-month-year locale and English otherwise.
std::string FormatDatePattern(std::string_view pattern, OleDate date, const Locale& locale);

}  // namespace feliks::templates
