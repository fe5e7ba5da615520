/*
 * Tests the text helpers behind printed lines: centering and justifying within a width, formatting
 * money, quantities and dates, splitting text at line ends, and cutting it into fixed-width
 * pieces. Widths are counted in characters, so each Cyrillic letter counts once though UTF-8 gives
 * it two bytes, as text::Length checks. Each case table runs in a loop with the input in the
 * failure message.
 */
#include "fiscal/layout.h"

#include <gtest/gtest.h>

#include "core/ole_date.h"
#include "core/text.h"

namespace feliks::fiscal {
namespace {

struct CenterCase {
  const char* text;
  int width;
  const char* expected;
};

TEST(CenterText, PadsAndCutsInCharacters) {
  // Cutting mirrors padding: "ПРОДАЖА ТОВАРА" is 14 characters put into 7, so three go off the
  // start and four off the end, leaving "ДАЖА ТО".
  const CenterCase cases[] = {
      {"abc", 7, "  abc  "},
      {"abc", 6, " abc  "},         // the smaller half goes in front
      {"  abc\t\r\n", 5, " abc "},  // spaces and control characters trimmed first
      {"abcdefgh", 8, "abcdefgh"},
      {"abcdefg", 8, "abcdefg "},      // width - 1: one space after, nothing cut
      {"abcdefghijk", 8, "bcdefghi"},  // width + 3: one off the start, two off the end
      {"ИТОГО", 9, "  ИТОГО  "},       // Cyrillic counted in characters
      {"ПРОДАЖА ТОВАРА", 7, "ДАЖА ТО"},
      {"", 4, "    "},
      {"abc", 0, ""},
  };
  for (const CenterCase& c : cases) {
    EXPECT_EQ(CenterText(c.text, c.width), c.expected) << c.text << " in " << c.width;
  }
}

TEST(CenterText, SaleHeaderFillsTheLine) {
  // The header is exactly 24 characters, so nothing is added or cut, though it holds more than 24
  // bytes.
  const std::string header = CenterText("-------- ПРОДАЖА -------", 24);
  EXPECT_EQ(header, "-------- ПРОДАЖА -------");
  EXPECT_EQ(text::Length(header), 24u);
}

struct JustifyCase {
  const char* left;
  const char* right;
  int width;
  char fill;
  const char* expected;
};

TEST(JustifyText, KeepsTheRightPartAndCutsTheLeft) {
  const JustifyCase cases[] = {
      {"1", "21,00", 12, '.', "1......21,00"},
      {"ИТОГО", "100,00", 14, '.', "ИТОГО...100,00"},
      {"КАССИР Иванова", "ККМ N 00012345", 24, ' ', "КАССИР Ив ККМ N 00012345"},
      {"abc", "0123456789", 10, '.', "0123456789"},    // right part as wide as the line
      {"abc", "0123456789AB", 10, '.', "0123456789"},  // wider: cut to the width
      {"abc", "", 5, '.', "abc.."},
      {"abcdef", "xy", 5, '*', "ab*xy"},  // at least one fill character
      {"", "", 3, ' ', "   "},
  };
  for (const JustifyCase& c : cases) {
    EXPECT_EQ(JustifyText(c.left, c.right, c.width, c.fill), c.expected)
        << c.left << " | " << c.right;
    EXPECT_EQ(text::Length(JustifyText(c.left, c.right, c.width, c.fill)),
              static_cast<std::size_t>(c.width));
  }
}

TEST(Format, AmountsAndQuantitiesUseTheLocaleSeparator) {
  const Locale ru = Locale::Russian();
  const Locale en = Locale::English();
  // Currency counts ten-thousandths: 105000 is 10.50, and 49 and 50 are 0.0049 and 0.005, which
  // round to 0,00 and 0,01.
  EXPECT_EQ(FormatAmount(Currency{105000}, ru), "10,50");
  EXPECT_EQ(FormatAmount(Currency{105000}, en), "10.50");
  EXPECT_EQ(FormatAmount(Currency{-50000}, ru), "-5,00");
  EXPECT_EQ(FormatAmount(Currency{49}, ru), "0,00");
  EXPECT_EQ(FormatAmount(Currency{50}, ru), "0,01");  // half away from zero
  EXPECT_EQ(FormatAmount(Currency{-50}, ru), "-0,01");
  // INT64_MIN is -922337203685477.5808, which rounds to ,58.
  EXPECT_EQ(FormatAmount(Currency{INT64_MIN}, ru), "-922337203685477,58");
  EXPECT_EQ(FormatQuantity(2, ru), "2,000");
  EXPECT_EQ(FormatQuantity(1.5, en), "1.500");
  EXPECT_EQ(FormatMoney(21.0, ru), "21,00");
  // A non-finite amount formats as zero.
  EXPECT_EQ(FormatMoney(1.0 / 0.0, ru), "0,00");
  EXPECT_EQ(FormatZeroPadded(7, 4), "0007");
  // The width is a minimum; a longer number is not cut.
  EXPECT_EQ(FormatZeroPadded(12345, 4), "12345");
}

TEST(Format, FixedDateLayoutsKeepTheirSeparatorsInEveryLocale) {
  // The receipt line always has slashes, the sub-report and connection report always points;
  // only the time separator is the locale's.
  const OleDate date = MakeOleDate(2026, 3, 9, 14, 5, 59);
  struct Case {
    Locale locale;
    const char* receipt;
    const char* shortText;
    const char* longText;
  } cases[] = {
      {Locale::Russian(), "09/03/26 14:05", "09.03.26 14:05", "09.03.2026 14:05:59"},
      {Locale::English(), "09/03/26 14:05", "09.03.26 14:05", "09.03.2026 14:05:59"},
      {Locale{',', '-', '.', DateOrder::YearMonthDay}, "09/03/26 14:05", "09.03.26 14.05",
       "09.03.2026 14.05.59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longText);
    EXPECT_EQ(FormatReceiptDate(date), c.receipt);
    EXPECT_EQ(FormatShortDateTime(date, c.locale), c.shortText);
    EXPECT_EQ(FormatLongDateTime(date, c.locale), c.longText);
  }
}

TEST(SplitLines, BreaksAtEveryLineEnd) {
  using Lines = std::vector<std::string>;
  // CR, LF and CRLF each end one line, so the empty line between two CRLFs stays.
  EXPECT_EQ(SplitLines("one\r\n\r\ntwo"), (Lines{"one", "", "two"}));
  EXPECT_EQ(SplitLines("a\rb\nc\r\n"), (Lines{"a", "b", "c"}));  // final break adds nothing
  EXPECT_EQ(SplitLines(""), Lines{});
  EXPECT_EQ(SplitLines("\n"), Lines{""});
}

TEST(CutIntoPieces, EndsWithAnEmptyPieceOnAMultipleOfTheWidth) {
  using Pieces = std::vector<std::string>;
  // Empty text still gives one empty piece, and text filling a whole number of widths gets a
  // trailing empty piece. Pieces are counted in characters, as "ДАННЫЕ" cut in fours shows.
  EXPECT_EQ(CutIntoPieces("", 24), Pieces{""});
  EXPECT_EQ(CutIntoPieces("abcde", 2), (Pieces{"ab", "cd", "e"}));
  EXPECT_EQ(CutIntoPieces("abcd", 2), (Pieces{"ab", "cd", ""}));
  EXPECT_EQ(CutIntoPieces(std::string(48, 'x'), 24),
            (Pieces{std::string(24, 'x'), std::string(24, 'x'), ""}));
  EXPECT_EQ(CutIntoPieces("ДАННЫЕ", 4), (Pieces{"ДАНН", "ЫЕ"}));
}

}  // namespace
}  // namespace feliks::fiscal
