/*
 * Tests the conversion between calendar parts and automation date doubles, which count whole days
 * from 1899-12-30 and use the fraction for the time of day. MakeOleDate builds the double and
 * refuses impossible fields. SplitOleDate turns any double back into parts that stay within the
 * calendar. IsOleDateInRange and DayOfWeek are checked on the same values.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/ole_date.h"

namespace feliks {
namespace {

TEST(OleDate, MatchesKnownAutomationValues) {
  struct Case {
    DateTimeParts parts;
    double days;
  } const cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},   {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{2026, 12, 12, 0, 0, 0, 0}, 46368.0},
  };
  // Each case must survive the round trip, so SplitOleDate has to give back exactly the parts
  // MakeOleDate started from.
  for (const auto& c : cases) {
    auto date = MakeOleDate(c.parts);
    ASSERT_TRUE(date.has_value());
    EXPECT_DOUBLE_EQ(date->days, c.days);
    EXPECT_EQ(SplitOleDate(*date), c.parts);
  }
}

TEST(OleDate, RefusesImpossibleFields) {
  EXPECT_FALSE(MakeOleDate(DateTimeParts{2025, 2, 29, 0, 0, 0, 0}));
  EXPECT_TRUE(MakeOleDate(DateTimeParts{2024, 2, 29, 0, 0, 0, 0}));
  EXPECT_FALSE(MakeOleDate(DateTimeParts{2024, 13, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(MakeOleDate(DateTimeParts{2024, 1, 1, 24, 0, 0, 0}));
}

TEST(OleDate, RoundsToTheMillisecondAcrossMidnight) {
  // The gap below day 2 is about 1e-11 of a day, roughly 0.000864 ms, which is under half a
  // millisecond, so the split rounds up to midnight of 1900-01-01.
  const auto parts = SplitOleDate(OleDate{1.99999999999});
  EXPECT_EQ(parts.day, 1);  // 1899-12-31 -> rounds into 1900-01-01
  EXPECT_EQ(parts.month, 1);
  EXPECT_EQ(parts.hour, 0);
  // 2026-12-12 falls on a Saturday, and the test expects 6 for it.
  EXPECT_EQ(DayOfWeek(MakeOleDate(2026, 12, 12)), 6);  // Saturday
}

// Values past either end clamp to year 9999 or 100 and NaN splits to 1899; either way hour and
// weekday stay in range. The range ends between 2958465.5 and 2958466.0 at the top and between
// -657434.5 and -657435.0 at the bottom.
TEST(OleDate, AnyDoubleSplitsWithinTheCalendar) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double days;
    bool inRange;
    int year;
  } const cases[] = {
      {1e300, false, 9999},    {-1e300, false, 100},     {1e15, false, 9999},
      {-1e15, false, 100},     {inf, false, 9999},       {-inf, false, 100},
      {nan, false, 1899},      {2958466.0, false, 9999}, {-657435.0, false, 100},
      {2958465.5, true, 9999}, {-657434.5, true, 100},   {46368.25, true, 2026},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(IsOleDateInRange(OleDate{c.days}), c.inRange);
    const DateTimeParts parts = SplitOleDate(OleDate{c.days});
    EXPECT_EQ(parts.year, c.year);
    EXPECT_TRUE(IsValidDate(parts.year, parts.month, parts.day) || parts.year == 1899);
    EXPECT_LE(parts.hour, 23);
    const int dow = DayOfWeek(OleDate{c.days});
    EXPECT_GE(dow, 1);
    EXPECT_LE(dow, 7);
  }
}

}  // namespace
}  // namespace feliks
