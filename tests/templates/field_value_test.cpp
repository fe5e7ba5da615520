/*
 * Table-driven tests pin how field values are converted and printed by type, format and locale.
 * ConvertFieldValue turns a raw Variant into the form a field type holds. ParseFieldFormat reads a
 * ';'-separated NAME=value format into a FieldFormat. FormatFieldValue uses both to produce the
 * printed text. Every loop streams the case label or format into its expectation, so a failure
 * names the case that broke.
 */
#include "templates/field_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/ole_date.h"
#include "templates/date_format.h"

namespace feliks::templates {
namespace {

// The two locales differ in decimal separator, as the cases show: Russian prints "12,5" and
// English prints "12.50".
const Locale kRu = Locale::Russian();
const Locale kEn = Locale::English();

// Case holds its locale by reference, so every entry must name one of the namespace constants,
// which outlive the array.
TEST(ConvertFieldValue, ByType) {
  struct Case {
    const char* what;
    Variant value;
    int type;
    const Locale& locale;
    Variant expected;
  };
  // Currency{125000} reads as 12.5, so a currency unit is 1/10000. Null becomes "" for text but
  // throws for a number (see the next test). Types 4 and 5 give an empty Variant whatever the
  // input.
  const Case cases[] = {
      {"text of a number", Variant(12.5), kFieldText, kRu, Variant("12,5")},
      {"type 3 is text", Variant(std::int32_t{7}), kFieldText3, kRu, Variant("7")},
      {"Null text is empty", Variant::Null(), kFieldText, kRu, Variant("")},
      {"comma read under a point locale", Variant("12,5"), kFieldNumber, kEn, Variant(12.5)},
      {"point read under a comma locale", Variant("12.5"), kFieldNumber, kRu, Variant(12.5)},
      {"unreadable number text is 0", Variant("двенадцать"), kFieldNumber, kRu, Variant(0.0)},
      {"empty number text is 0", Variant(""), kFieldNumber, kRu, Variant(0.0)},
      {"integer becomes double", Variant(std::int32_t{3}), kFieldNumber, kRu, Variant(3.0)},
      {"currency becomes double", Variant(Currency{125000}), kFieldNumber, kRu, Variant(12.5)},
      {"date text stays text", Variant("25.12.2012"), kFieldDateTime, kRu, Variant("25.12.2012")},
      {"number becomes a date", Variant(41268.5), kFieldDateTime, kRu, Variant(OleDate{41268.5})},
      {"hex pairs, odd digit dropped", Variant("41 42 4"), kFieldBinary, kRu, Variant("AB")},
      {"bad pair gives code 0", Variant("4G41"), kFieldBinary, kRu, Variant(std::string("\0A", 2))},
      {"high codes are characters", Variant("e9"), kFieldBinary, kRu, Variant("\u00e9")},
      {"type 4 has no value", Variant("x"), 4, kRu, Variant()},
      {"type 5 has no value", Variant(12.5), 5, kRu, Variant()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConvertFieldValue(c.value, c.type, c.locale), c.expected) << c.what;
  }
}

// A 2D array cannot become a number or a date, and Null cannot become a number. The text
// conversion above accepts Null, so the failure depends on the target type.
TEST(ConvertFieldValue, ValueTheTypeCannotTakeThrows) {
  const Variant array(VariantArray::Make2D(1, 1));
  EXPECT_THROW(ConvertFieldValue(array, kFieldNumber, kRu), VariantError);
  EXPECT_THROW(ConvertFieldValue(Variant::Null(), kFieldNumber, kRu), VariantError);
  EXPECT_THROW(ConvertFieldValue(array, kFieldDateTime, kRu), VariantError);
}

// A value of -1 means "not given". The Cyrillic width is consulted only when the Latin one
// resolves to -1, whether it is absent, unreadable or written as -1, which is why -2 is kept. NLZ
// and ЧВН switch zeros on whenever "=" is present, whatever follows. An empty NDS falls through to
// ЧРД. The date pattern is stored untranslated.
TEST(ParseFieldFormat, NamesAndPrecedence) {
  struct Case {
    const char* format;
    int width;
    int digits;
    const char* separator;
    bool zeros;
    const char* pattern;
  };
  // Worked example: "ND=-1;ЧЦ=6" gives width 6 because -1 counts as unset. "ND=4;ND=8" keeps 4
  // because only the first item of a name counts.
  const Case cases[] = {
      {"ND=8;NFD=2;NDS=.", 8, 2, ".", false, ""},
      {"ЧЦ=8;ЧДЦ=2;ЧРД=.;ЧВН=1", 8, 2, ".", true, ""},
      {"nd=6;чдц=1", 6, 1, "", false, ""},
      {"ND=-1;ЧЦ=6", 6, -1, "", false, ""},
      {"ND=-2;ЧЦ=6", -2, -1, "", false, ""},  // Cyrillic only read when Latin gives -1
      {"ND=x;ЧЦ=6", 6, -1, "", false, ""},
      {"ND=4;ND=8", 4, -1, "", false, ""},  // first item wins
      {"NLZ", -1, -1, "", false, ""},       // no "=": ignored
      {"NLZ=0", -1, -1, "", true, ""},      // present: on whatever the value
      {"чвн=", -1, -1, "", true, ""},
      {"NDS=;ЧРД=,", -1, -1, ",", false, ""},
      {"DF=dd.mm.yyyy;ДФ=чч", -1, -1, "", false, "dd.mm.yyyy"},
      {"ДФ=ЧЧ:мм", -1, -1, "", false, "ЧЧ:мм"},
      {"", -1, -1, "", false, ""},
  };
  for (const auto& c : cases) {
    const FieldFormat f = ParseFieldFormat(c.format);
    EXPECT_EQ(f.totalWidth, c.width) << c.format;
    EXPECT_EQ(f.fractionDigits, c.digits) << c.format;
    EXPECT_EQ(f.decimalSeparator, c.separator) << c.format;
    EXPECT_EQ(f.leadingZeros, c.zeros) << c.format;
    EXPECT_EQ(f.datePattern, c.pattern) << c.format;
  }
}

// Shared by the number and date tests; the locale is again a reference to a namespace constant.
struct FormatCase {
  const char* what;
  Variant value;
  int type;
  const char* format;
  const Locale& locale;
  const char* expected;
};

// Rounding is half away from zero on the value as keyed, so 2.675 gives 2,68 and -0.125 gives
// -0,13. A zero result loses its minus sign. Leading zeros fill to the left of the minus sign. A
// result wider than ND is not cut. A width of 100000 is ignored and the unformatted text is
// printed.
TEST(FormatFieldValue, Numbers) {
  const FormatCase cases[] = {
      {"Cyrillic names", Variant(12.5), kFieldNumber, "ЧЦ=8;ЧДЦ=2;ЧРД=.;ЧВН=1", kRu, "00012.50"},
      {"Latin names", Variant(12.5), kFieldNumber, "ND=8;NFD=2;NDS=.", kRu, "   12.50"},
      {"leading zeros before the minus", Variant(-5.0), kFieldNumber, "ND=7;NFD=2;NDS=.;NLZ=1", kRu,
       "00-5.00"},
      {"NLZ without = is ignored", Variant(12.5), kFieldNumber, "ND=6;NFD=1;NLZ", kRu, "  12,5"},
      {"NLZ=0 turns zeros on", Variant(12.5), kFieldNumber, "ND=6;NFD=1;NLZ=0", kRu, "0012,5"},
      {"locale separator", Variant(12.5), kFieldNumber, "ND=6;NFD=2", kEn, " 12.50"},
      {"width only: no fraction", Variant(12.4), kFieldNumber, "ND=5", kRu, "   12"},
      {"width only rounds half away", Variant(12.5), kFieldNumber, "ND=5", kRu, "   13"},
      {"digits only: no padding", Variant(2.5), kFieldNumber, "NFD=3", kRu, "2,500"},
      {"keyed 2.675 rounds up", Variant(2.675), kFieldNumber, "NFD=2", kRu, "2,68"},
      {"keyed 1.005 rounds up", Variant(1.005), kFieldNumber, "NFD=2", kRu, "1,01"},
      {"negative half rounds away", Variant(-0.125), kFieldNumber, "NFD=2", kRu, "-0,13"},
      {"no minus on a zero result", Variant(-0.001), kFieldNumber, "NFD=2", kRu, "0,00"},
      {"carry into a new digit", Variant(99.996), kFieldNumber, "ND=7;NFD=2", kRu, " 100,00"},
      {"text wider than the width", Variant(123456.0), kFieldNumber, "ND=3;NFD=0", kRu, "123456"},
      {"separator on the default text", Variant(12.5), kFieldNumber, "NDS=.", kRu, "12.5"},
      {"separator may be longer", Variant(12.5), kFieldNumber, "NFD=2;NDS= руб. ", kRu,
       "12 руб. 50"},
      {"bad width falls back to Cyrillic", Variant(12.5), kFieldNumber, "ND=abc;ЧЦ=6;NFD=2", kRu,
       " 12,50"},
      {"no format: default text", Variant(12.5), kFieldNumber, "", kRu, "12,5"},
      {"absurd width: default text", Variant(12.5), kFieldNumber, "ND=100000;NFD=2", kRu, "12,5"},
      {"format ignored for text fields", Variant("12.5"), kFieldText, "ND=8;NFD=2", kRu, "12.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFieldValue(c.value, c.type, c.format, c.locale), c.expected) << c.what;
  }
}

// christmas is 2012-12-25 14:05:00. The plain number 41268.0 formats as the same day, so both a
// date and a day count reach the pattern. A date held as text prints nothing here, even though
// ConvertFieldValue keeps it as text.
TEST(FormatFieldValue, Dates) {
  const Variant christmas(MakeOleDate(2012, 12, 25, 14, 5, 0));
  const Variant morning(MakeOleDate(2012, 12, 25, 9, 7, 3));
  const FormatCase cases[] = {
      {"Cyrillic date", christmas, kFieldDateTime, "ДФ=дд.ММ.гггг", kRu, "25.12.2012"},
      {"Cyrillic time", christmas, kFieldDateTime, "ДФ=ЧЧ:мм", kRu, "14:05"},
      {"Latin date, locale separator", christmas, kFieldDateTime, "DF=dd/mm/yy", kRu, "25.12.12"},
      {"m after h is the minute", morning, kFieldDateTime, "DF=hh:mm:ss", kRu, "09:07:03"},
      {"single letters", morning, kFieldDateTime, "DF=d.m.yyyy h:n:s", kRu, "25.12.2012 9:7:3"},
      {"quoted text and plain capitals", christmas, kFieldDateTime, "ДФ=\"Дата \"дд.ММ", kRu,
       "Дата 25.12"},
      {"am/pm", christmas, kFieldDateTime, "DF=h:nn am/pm", kRu, "2:05 pm"},
      {"month name", christmas, kFieldDateTime, "DF=d mmmm yyyy", kRu, "25 Декабрь 2012"},
      {"English names", christmas, kFieldDateTime, "DF=ddd, mmm d", kEn, "Tue, Dec 25"},
      {"q is copied", christmas, kFieldDateTime, "ДФ=к", kRu, "q"},
      {"a number is a date", Variant(41268.0), kFieldDateTime, "DF=dd.mm.yyyy", kRu, "25.12.2012"},
      {"no pattern: default text", christmas, kFieldDateTime, "ND=4", kRu, "25.12.2012 14:05:00"},
      {"day count past the calendar shows nothing", Variant(1e300), kFieldDateTime, "DF=dd.mm.yyyy",
       kRu, ""},
      {"NaN shows nothing", Variant(std::nan("")), kFieldDateTime, "DF=dd", kRu, ""},
      {"date written as text shows nothing", Variant("25.12.2012"), kFieldDateTime, "DF=dd.mm.yyyy",
       kRu, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFieldValue(c.value, c.type, c.format, c.locale), c.expected) << c.what;
  }
}

// Only these lowercase and uppercase letters are translated (д d, М M, к q, г y, ч h, Ч H, м n, с
// s). The capitals Д, Г and С pass through unchanged.
TEST(TranslateCyrillicDatePattern, MapsOnlyTheEightLetters) {
  EXPECT_EQ(TranslateCyrillicDatePattern("дМкгчЧмс"), "dMqyhHns");
  EXPECT_EQ(TranslateCyrillicDatePattern("ДГС дд"), "ДГС dd");
}

// Surrounding blanks and a leading sign are accepted. Empty text, a fraction, and 9999999999 (out
// of range) all give nullopt instead of a number.
TEST(ParseWholeNumber, DecimalOnly) {
  EXPECT_EQ(ParseWholeNumber("42"), 42);
  EXPECT_EQ(ParseWholeNumber(" -7 "), -7);
  EXPECT_EQ(ParseWholeNumber("+3"), 3);
  EXPECT_EQ(ParseWholeNumber(""), std::nullopt);
  EXPECT_EQ(ParseWholeNumber("1.5"), std::nullopt);
  EXPECT_EQ(ParseWholeNumber("9999999999"), std::nullopt);
}

}  // namespace
}  // namespace feliks::templates
