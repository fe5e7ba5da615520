// The Windows port list on the machine the tests run on (Wine in CI): whatever ports it has,
// the list is well formed, the USB list loads its libraries and answers, and a missing port is
// reported busy without a hang.
#include <gtest/gtest.h>

#include <string>

#include "device/port_list.h"

namespace feliks::device {
namespace {

TEST(PortListWin32, ComListIsWellFormedAndSorted) {
  for (bool shortNames : {false, true}) {
    const auto list = GetPortList(kPortListCOM, shortNames, true);
    int previous = 0;
    for (const TPortListEntry& entry : list) {
      EXPECT_GE(entry.Number, previous) << entry.Name;
      EXPECT_GE(entry.Number, 0) << entry.Name;
      EXPECT_LE(entry.Number, 999) << entry.Name;
      EXPECT_FALSE(entry.Name.empty());
      previous = entry.Number;
    }
  }
  for (const TPortListEntry& entry : GetPortList(kPortListBoth, false, false))
    EXPECT_FALSE(entry.Name.empty());
}

TEST(PortListWin32, UsbPrinterListRefreshesAndChecksIndexes) {
  TUSBPrintList list;
  const bool first = list.Refresh();
  const int count = list.Count();
  EXPECT_EQ(list.Refresh(), first);  // a second refresh rebuilds, it does not append
  EXPECT_EQ(list.Count(), count);
  EXPECT_THROW(list.Get(-1), TUSBIndexError);
  EXPECT_THROW(list.Get(count), TUSBIndexError);
  TUSBPrintList second;  // a second user of the same libraries
  second.Refresh();
}

TEST(PortListWin32, MissingPortIsBusy) {
  EXPECT_EQ(ProbePort(ptCOM, 250), psBusy);
  EXPECT_EQ(ProbePort(ptUSB, 1), psBusy);
}

}  // namespace
}  // namespace feliks::device
