/*
 * Tests Variant's automation-style conversions to int, currency, string, bool and date, and shows
 * how the Russian and English locales change decimal separators and date formats. It also covers
 * VariantArray bounds, index checks and deep copying, and range checks in ConvertTo. Bad input
 * throws VariantError rather than returning a fallback value. Currency is held scaled by 10000, so
 * Currency{25000} is 2.5.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/ole_date.h"
#include "core/variant.h"

namespace feliks {
namespace {

const Locale kRu = Locale::Russian();
const Locale kEn = Locale::English();

struct IntCase {
  Variant input;
  std::int32_t expected;
};

TEST(VariantToInt, ConvertsByTheAutomationRules) {
  // Fractions round half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while 2.51 gives 3.
  // An empty Variant is 0 and true is -1. Text is trimmed and read with the locale, so "1,5" is
  // 1.5 and rounds to 2.
  const IntCase cases[] = {
      {Variant(), 0},
      {Variant(std::int16_t{-7}), -7},
      {Variant(std::uint8_t{200}), 200},
      {Variant(true), -1},
      {Variant(2.5), 2},  // half to even
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(2.51), 3},
      {Variant(Currency{25000}), 2},  // 2,5 -> 2
      {Variant(Currency{35000}), 4},
      {Variant(Currency{-35000}), -4},
      {Variant("  42 "), 42},
      {Variant("1,5"), 2},
      {Variant(OleDate{3.2}), 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.input.ToInt(kRu), c.expected) << VarKindName(c.input.Kind());
  }
}

TEST(VariantToInt, RefusesWhatDoesNotConvert) {
  // With the Russian locale "1.5" is not a number because the separator is a comma. The empty
  // string and arrays are refused, and 3e10 is past the 32-bit int range.
  const Variant bad[] = {Variant::Null(), Variant("abc"),
                         Variant("1.5"),  Variant(""),
                         Variant(3e10),   Variant(VariantArray::FromList({Variant(1)}))};
  for (const auto& v : bad) {
    EXPECT_THROW((void)v.ToInt(kRu), VariantError) << VarKindName(v.Kind());
  }
  // Only Variant("abc") is thrown here, and the error text must quote it.
  try {
    (void)Variant("abc").ToInt(kRu);
  } catch (const VariantError& e) {
    EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos);
  }
}

TEST(VariantToCurrency, RoundsHalfToEvenAtFourDecimals) {
  struct Case {
    Variant input;
    std::int64_t scaled;
  } const cases[] = {
      {Variant("1,23455"), 12346},  // odd last digit rounds up
      {Variant("1,23445"), 12344},  // even last digit stays
      {Variant("1,234451"), 12345},
      {Variant("-0,00005"), 0},
      {Variant("123456789012,3456"), 1234567890123456},
      {Variant(12.5), 125000},
      {Variant(7), 70000},
      {Variant(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.input.ToCurrency(kRu).scaled, c.scaled) << c.input.ToString(kRu);
  }
  // Twenty nines scaled by 10000 would exceed the 64-bit range, so the conversion throws.
  EXPECT_THROW((void)Variant("99999999999999999999").ToCurrency(kRu), VariantError);
}

TEST(VariantToString, UsesTheLocaleDecimalSeparator) {
  EXPECT_EQ(Variant(1.5).ToString(kRu), "1,5");
  EXPECT_EQ(Variant(1.5).ToString(kEn), "1.5");
  // 123400 scaled is 12.34, and trailing zeros are dropped, so -50000 prints as "-5".
  EXPECT_EQ(Variant(Currency{123400}).ToString(kRu), "12,34");
  EXPECT_EQ(Variant(Currency{-50000}).ToString(kRu), "-5");
  EXPECT_EQ(Variant(true).ToString(kRu), "True");
  EXPECT_EQ(Variant(0.1).ToString(kEn), "0.1");
  EXPECT_EQ(Variant(MakeOleDate(2026, 12, 31, 23, 5, 9)).ToString(kRu), "31.12.2026 23:05:09");
  // The English date is month first: 2 January prints as 01/02/2026.
  EXPECT_EQ(Variant(MakeOleDate(2026, 1, 2)).ToString(kEn), "01/02/2026");
  EXPECT_THROW((void)Variant::Null().ToString(kRu), VariantError);
}

TEST(VariantToBool, AcceptsBooleansNumbersAndTrueFalseTexts) {
  EXPECT_TRUE(Variant("tRUE").ToBool(kRu));
  EXPECT_FALSE(Variant("False").ToBool(kRu));
  EXPECT_TRUE(Variant(5).ToBool(kRu));
  EXPECT_FALSE(Variant(0.0).ToBool(kRu));
  EXPECT_FALSE(Variant().ToBool(kRu));
  // Only true/false text in any letter case converts; "1" as text is refused although the number 5
  // is accepted.
  EXPECT_THROW((void)Variant("1").ToBool(kRu), VariantError);
  EXPECT_THROW((void)Variant("yes").ToBool(kRu), VariantError);
}

TEST(VariantToDate, ReadsLocaleDatesAndNumbers) {
  EXPECT_EQ(Variant("31.12.2026").ToDate(kRu), MakeOleDate(2026, 12, 31));
  EXPECT_EQ(Variant("31.12.2026 10:20:30").ToDate(kRu), MakeOleDate(2026, 12, 31, 10, 20, 30));
  EXPECT_EQ(Variant("12/31/2026").ToDate(kEn), MakeOleDate(2026, 12, 31));
  EXPECT_DOUBLE_EQ(Variant(45000.5).ToDate(kRu).days, 45000.5);
  // A well-formed date on a day that does not exist, 31 February, still throws.
  EXPECT_THROW((void)Variant("31.02.2026").ToDate(kRu), VariantError);
  EXPECT_THROW((void)Variant("tomorrow").ToDate(kRu), VariantError);
}

TEST(VariantArray, KeepsBoundsAndCopiesDeeply) {
  // ArrayBound is lower bound and count: the first dimension runs 1..2 and the second -1..1.
  // Dimensions are numbered from 0, so Bound(2) on this two-dimensional array throws. At(0, 0) is
  // below the first lower bound and throws too.
  VariantArray a({ArrayBound{1, 2}, ArrayBound{-1, 3}});
  a.At(2, 1) = Variant("x");
  Variant v(a);
  // Changing the copy's element must leave v's element "x", so copying a Variant duplicates its
  // array.
  Variant copy = v;
  copy.AsArray().At(2, 1) = Variant("y");
  EXPECT_EQ(v.AsArray().At(2, 1), Variant("x"));
  EXPECT_EQ(copy.AsArray().Upper(1), 1);
  EXPECT_EQ(copy.AsArray().Lower(1), -1);
  EXPECT_THROW((void)a.At(0, 0), VariantError);
  EXPECT_THROW((void)a.At(1), VariantError);  // wrong number of indices
  EXPECT_THROW((void)a.Bound(2), VariantError);
  EXPECT_FALSE(Variant(1) == Variant(std::int16_t{1}));  // kinds stay apart
  EXPECT_TRUE(v == Variant(a));
}

TEST(VariantArray, RefusesBoundsWhoseLastIndexIsNoIndex) {
  // The upper bound is lower + count - 1. For {kMin, 0} that is below kMin, and for {kMax - 5, 8}
  // it is kMax + 2, so neither can be represented. {kMax, 0} is accepted as an empty array with
  // upper kMax - 1.
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    ArrayBound bound;
    bool accepted;
    std::int32_t upper;
  } cases[] = {
      {{kMin, 0}, false, 0},    // empty, its upper bound below the smallest index
      {{kMin, 1}, true, kMin},  //
      {{kMin, 3}, true, kMin + 2},     {{kMax, 0}, true, kMax - 1},
      {{kMax, 1}, false, 0},  // a loop to the largest index cannot end
      {{kMax - 1, 1}, true, kMax - 1}, {{kMax - 5, 8}, false, 0},  // past the largest index
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bound.lower << " + " << c.bound.count);
    if (!c.accepted) {
      EXPECT_THROW((void)VariantArray({c.bound}), VariantError);
      continue;
    }
    const VariantArray a({c.bound});
    EXPECT_EQ(a.Upper(0), c.upper);
    EXPECT_EQ(a.Size(), static_cast<std::size_t>(c.bound.count));
  }
}

TEST(VariantConvertTo, ChecksTheTargetRange) {
  // 300 fits Int16 but exceeds the 0..255 of Byte, and 70000 exceeds Int16's 32767. Text converts
  // with the given locale.
  EXPECT_EQ(Variant(300).ConvertTo(VarKind::Int16), Variant(std::int16_t{300}));
  EXPECT_THROW((void)Variant(300).ConvertTo(VarKind::Byte), VariantError);
  EXPECT_THROW((void)Variant(70000).ConvertTo(VarKind::Int16), VariantError);
  EXPECT_EQ(Variant("2,5").ConvertTo(VarKind::Double, kRu), Variant(2.5));
}

}  // namespace
}  // namespace feliks
