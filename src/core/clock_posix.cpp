/*
 * Reads the local wall-clock time to the millisecond and turns it into an OleDate; parts that
 * MakeOleDate rejects give the default OleDate.
 */
#include <sys/time.h>
#include <time.h>

#include "core/ole_date.h"

namespace feliks {

OleDate LocalNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  // A leap second (tm_sec 60) is clamped to 59 so that the parts stay valid.
  DateTimeParts parts{local.tm_year + 1900,
                      local.tm_mon + 1,
                      local.tm_mday,
                      local.tm_hour,
                      local.tm_min,
                      local.tm_sec > 59 ? 59 : local.tm_sec,
                      static_cast<int>(tv.tv_usec / 1000)};
  return MakeOleDate(parts).value_or(OleDate{});
}

}  // namespace feliks
