/*
 * Tests the UTF-8 text helpers: length and slicing counted in characters, case folding that covers
 * Cyrillic, and conversion both ways with CP1251, CP866 and UTF-16. It also tests the fallback
 * that reads invalid UTF-8 as CP1251.
 */
#include <gtest/gtest.h>

#include "core/text.h"

namespace feliks::text {
namespace {

TEST(Text, CountsAndCutsInCharacters) {
  const std::string line = "Молоко 3,2% 1л";
  // 14 is the count of characters; each Cyrillic letter takes two bytes in UTF-8, so the byte
  // length is larger.
  EXPECT_EQ(Length(line), 14u);
  EXPECT_EQ(Left(line, 6), "Молоко");
  EXPECT_EQ(Right(line, 2), "1л");
  // Mid takes a zero-based character index: 7 skips "Молоко " and starts at the 3.
  EXPECT_EQ(Mid(line, 7, 4), "3,2%");
  EXPECT_EQ(Mid(line, 100, 4), "");
  EXPECT_EQ(Length(""), 0u);
}

TEST(Text, CaseFoldsLatinAndCyrillic) {
  EXPECT_EQ(ToUpper("Привет, world ё"), "ПРИВЕТ, WORLD Ё");
  EXPECT_EQ(ToLower("ЁЛКА Open"), "ёлка open");
  EXPECT_TRUE(EqualsNoCase("oPeN", "Open"));
  EXPECT_TRUE(EqualsNoCase("ОткрытьСмену", "открытьсмену"));
  EXPECT_FALSE(EqualsNoCase("Open", "Opened"));
}

struct CodePageCase {
  std::string utf8;
  std::string cp1251;
  std::string cp866;
};

TEST(Text, ConvertsCodePagesBothWays) {
  const CodePageCase cases[] = {
      {"ABC 123", "ABC 123", "ABC 123"},
      {"Аа", "\xC0\xE0", "\x80\xA0"},
      {"Яя", "\xDF\xFF", "\x9F\xEF"},
      {"Ёё", "\xA8\xB8", "\xF0\xF1"},
      {"№", "\xB9", "\xFC"},
      {"р", "\xF0", "\xE0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
    EXPECT_EQ(Utf8ToCp866(c.utf8), c.cp866) << c.utf8;
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(Cp866ToUtf8(c.cp866), c.utf8);
  }
  // The euro sign has a code in CP1251 but none in CP866, where it becomes a question mark.
  EXPECT_EQ(Utf8ToCp866("€"), "?");  // not in the register's page
  EXPECT_EQ(Utf8ToCp1251("€"), "\x88");
}

TEST(Text, Utf16RoundTripsIncludingSurrogates) {
  const std::string s = "Чек 😀 ok";
  // The emoji lies outside the basic plane, so it needs a surrogate pair in UTF-16 and must come
  // back as the same four UTF-8 bytes.
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(s)), s);
  EXPECT_EQ(Utf8ToUtf16("Я"), std::u16string(u"Я"));
}

TEST(Text, TakesInvalidUtf8AsCp1251) {
  // \xC0 can never start valid UTF-8, so these bytes are taken as two CP1251 characters rather
  // than rejected.
  EXPECT_EQ(Length("\xC0\xE0"), 2u);
  EXPECT_EQ(Cp1251ToUtf8("\xC0"), "А");
  std::size_t pos = 0;
  EXPECT_EQ(DecodeOne("\xC0", pos), U'А');
}

}  // namespace
}  // namespace feliks::text
