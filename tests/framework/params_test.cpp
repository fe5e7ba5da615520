// Reading host arrays: presence, defaults, typed reads and unpacking.
#include "framework/params.h"

#include <gtest/gtest.h>

#include "core/ole_date.h"
#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// One locale is shared by every read below.
const Locale kRu = Locale::Russian();

// Empty and Null count as absent, and so does an index past the end or a negative one. A non-array
// value has no present parameters, so every read gets its default.
TEST(Params, PresenceAndDefaults) {
  const Variant array = List({Variant(5), Variant(), Variant::Null(), Variant("7"), Variant(true)});
  struct Case {
    const Variant* array;
    int index;
    bool present;
  } cases[] = {
      {&array, 0, true}, {&array, 1, false}, {&array, 2, false},  {&array, 3, true},
      {&array, 4, true}, {&array, 5, false}, {&array, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(ParamPresent(*c.array, c.index), c.present);
  }
  const Variant notArray("text");
  EXPECT_FALSE(ParamPresent(notArray, 0));
  EXPECT_EQ(GetParamInt(notArray, 0, 9, kRu), 9);

  EXPECT_EQ(GetParamInt(array, 0, 9, kRu), 5);
  // GetParamInt converts the text "7" to 7. ReadTypedParam, further down, refuses text for Int32.
  EXPECT_EQ(GetParamInt(array, 3, 9, kRu), 7);
  EXPECT_EQ(GetParamInt(array, 1, 9, kRu), 9);
  EXPECT_EQ(GetParamText(array, 0, "d", kRu), "5");
  EXPECT_EQ(GetParamText(array, 2, "d", kRu), "d");
  EXPECT_TRUE(GetParamBool(array, 4, false, kRu));
  EXPECT_TRUE(GetParamBool(array, 9, true, kRu));
  // Text that is present but cannot be converted throws VariantError instead of falling back to
  // the default.
  EXPECT_THROW(GetParamInt(List({Variant("abc")}), 0, 0, kRu), VariantError);
}

TEST(Params, TwoDimensionalPresence) {
  // Make2D(2, 3) gives indices 0..1 by 0..2.
  VariantArray table = VariantArray::Make2D(2, 3);
  table.At(1, 2) = Variant(4);
  const Variant value(std::move(table));
  EXPECT_TRUE(ParamPresent2D(value, 1, 2));
  EXPECT_FALSE(ParamPresent2D(value, 0, 2));  // Empty
  EXPECT_FALSE(ParamPresent2D(value, 2, 2));  // past the first upper bound
  EXPECT_FALSE(ParamPresent2D(value, 1, 3));  // past the second upper bound
  // A 2-D value does not count as a one-dimensional parameter array.
  EXPECT_FALSE(ParamPresent(value, 1));       // not one-dimensional
  EXPECT_EQ(GetParamInt2D(value, 1, 2, 0, kRu), 4);
  EXPECT_EQ(GetParamInt2D(value, 0, 0, -1, kRu), -1);
}

TEST(Params, DateDefaultsToNow) {
  const OleDate date = MakeOleDate(2026, 5, 17, 10, 30);
  EXPECT_EQ(GetParamDate(List({Variant(date)}), 0, kRu), date);
  const OleDate before = LocalNow();
  // An absent date reads as the current local time, so it must fall within a day after the time
  // read just before.
  const OleDate now = GetParamDate(List({}), 0, kRu);
  EXPECT_GE(now.days, before.days);
  EXPECT_LT(now.days - before.days, 1.0);
}

// A value of an unsuitable kind leaves the default in the target. Boolean true counts as an
// ordinal and reads as -1. Currency 25000 reads as 2.5, integer 3 becomes Currency 30000, and text
// is never accepted for currency.
TEST(Params, ReadTypedParamTakesOnlySuitableValues) {
  struct Case {
    const char* what;
    Variant value;
    VarKind kind;
    Variant expected;
  } cases[] = {
      {"ordinal to integer", Variant(std::int16_t{5}), VarKind::Int32, Variant(5)},
      {"Boolean is ordinal", Variant(true), VarKind::Int32, Variant(-1)},
      {"text is not an integer", Variant("7"), VarKind::Int32, Variant(1)},
      {"double is not an integer", Variant(7.0), VarKind::Int32, Variant(1)},
      {"currency is numeric", Variant(Currency{25000}), VarKind::Double, Variant(2.5)},
      {"integer to currency", Variant(3), VarKind::Currency, Variant(Currency{30000})},
      {"text to currency", Variant("3"), VarKind::Currency, Variant(Currency{10000})},
      {"date", Variant(OleDate{46000}), VarKind::Date, Variant(OleDate{46000})},
      {"number is not a date", Variant(46000.0), VarKind::Date, Variant(OleDate{1})},
      {"Boolean", Variant(false), VarKind::Bool, Variant(false)},
      {"integer is not a Boolean", Variant(0), VarKind::Bool, Variant(true)},
      {"string", Variant("abc"), VarKind::String, Variant("abc")},
      {"integer is not a string", Variant(5), VarKind::String, Variant("1")},
      {"Empty", Variant(), VarKind::Int32, Variant(1)},
      {"Null", Variant::Null(), VarKind::String, Variant("1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Variant target("untouched");
    // A Boolean read gets true as its default, so a refused false or 0 input is visible in the
    // result.
    const Variant defaultValue = c.kind == VarKind::Bool ? Variant(true) : Variant(1);
    ReadTypedParam(c.value, target, c.kind, defaultValue, kRu);
    EXPECT_EQ(target, c.expected);
  }
  Variant target("untouched");
  // An Array kind is not read at all: the target keeps its old value instead of taking the
  // default.
  ReadTypedParam(Variant(5), target, VarKind::Array, Variant(1), kRu);
  EXPECT_EQ(target, Variant("untouched"));
}

TEST(Params, UnpackClearsThenFills) {
  Variant a("old"), b("old"), c("old");
  // UnpackParams empties every target first and then fills them from the array in order, so extra
  // targets stay Empty.
  UnpackParams(List({Variant(1), Variant("x")}), {&a, &b, &c});
  EXPECT_EQ(a, Variant(1));
  EXPECT_EQ(b, Variant("x"));
  EXPECT_TRUE(c.IsEmpty());

  a = Variant("old");
  // A non-array source leaves every target Empty.
  UnpackParams(Variant("not an array"), {&a});
  EXPECT_TRUE(a.IsEmpty());
}

}  // namespace
}  // namespace feliks::framework::testing
