/*
 * Reads Windows local time to the millisecond as an OleDate; parts that MakeOleDate rejects give
 * the default OleDate.
 */
#include <windows.h>

#include "core/ole_date.h"

namespace feliks {

OleDate LocalNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  DateTimeParts parts{st.wYear,   st.wMonth,  st.wDay,         st.wHour,
                      st.wMinute, st.wSecond, st.wMilliseconds};
  return MakeOleDate(parts).value_or(OleDate{});
}

}  // namespace feliks
