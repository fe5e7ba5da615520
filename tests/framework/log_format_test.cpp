// How values read in the debug log.
#include "framework/log_format.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/late_bound.h"
#include "core/ole_date.h"
#include "test_driver.h"

namespace feliks::framework::testing {
namespace {

// Under the Russian locale doubles use a decimal comma and drop a zero fraction, and very large
// values switch to E notation. Currency is stored scaled by 10000, so 123400 prints as "12,34".
// Strings are single-quoted, a CRLF pair becomes \n while a lone CR or LF is left raw, dates show
// the time only when it is set, and a byte prints as its code page 1251 character.
TEST(LogFormat, Values) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(), "EMPTY"},
      {Variant::Null(), "NULL"},
      {Variant(std::int16_t{-12}), "-12"},
      {Variant(123456), "123456"},
      {Variant(1.5), "1,5"},
      {Variant(0.1), "0,1"},
      {Variant(2.0), "2"},
      {Variant(1e20), "1E20"},
      {Variant(1.5f), "1,5"},
      {Variant(Currency{123400}), "12,34"},
      {Variant(Currency{-50000}), "-5"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant("ab"), "'ab'"},
      {Variant("строка 1\r\nстрока 2"), "'строка 1\\nстрока 2'"},
      {Variant("lone\rCR\nLF"), "'lone\rCR\nLF'"},
      {Variant(MakeOleDate(2026, 3, 5, 14, 7, 9)), "05.03.2026 14:07:09"},
      {Variant(MakeOleDate(2026, 3, 5)), "05.03.2026"},
      {Variant(std::uint8_t{65}), "A"},
      {Variant(std::uint8_t{0xC0}), "А"},  // code page 1251: Cyrillic A
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatLogValue(c.value, Locale::Russian()), c.text);
  }
  // The same double under the English locale uses a dot.
  EXPECT_EQ(FormatLogValue(Variant(1.5), Locale::English()), "1.5");
}

TEST(LogFormat, ObjectReferenceIsDollarAndEightHexDigits) {
  class Nothing : public LateBoundObject {
    Variant CallMethod(std::string_view, std::span<Variant>, std::span<const bool>) override {
      return {};
    }
  };
  const std::string text =
      FormatLogValue(Variant(std::shared_ptr<LateBoundObject>(std::make_shared<Nothing>())));
  // Nine characters: '$' followed by eight upper-case hex digits.
  ASSERT_EQ(text.size(), 9u);
  EXPECT_EQ(text[0], '$');
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << text;
}

TEST(LogFormat, Arrays) {
  // In this 2-D table the first index varies fastest in the output, so the groups are ('a'; 'b')
  // and then ('c'; 'd').
  VariantArray square = VariantArray::Make2D(2, 2);
  square.At(0, 0) = Variant("a");
  square.At(1, 0) = Variant("b");
  square.At(0, 1) = Variant("c");
  square.At(1, 1) = Variant("d");

  VariantArray cube({{0, 2}, {1, 1}, {0, 2}});
  std::int32_t n = 0;
  // The cube's elements are filled in storage order, 0 to 3, and the expected text follows that
  // order.
  for (Variant& element : cube.Elements()) element = Variant(n++);

  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {List({Variant(1), Variant("ab")}), "[(1; 'ab')]"},
      {Variant(std::move(square)), "[(('a'; 'b')('c'; 'd'))]"},
      {List({Variant(1), List({Variant(2), Variant()})}), "[(1; [(2; EMPTY)])]"},
      {List({}), "[()]"},
      {Variant(std::move(cube)), "[(((0; 1))((2; 3)))]"},
      {Variant(7), "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // FormatLogArray of a non-array gives the plain value text. For arrays FormatLogValue must
    // give the same bracketed text.
    EXPECT_EQ(FormatLogArray(c.value, Locale::Russian()), c.text);
    if (c.value.IsArray()) {
      EXPECT_EQ(FormatLogValue(c.value, Locale::Russian()), c.text);
    }
  }
}

}  // namespace
}  // namespace feliks::framework::testing
