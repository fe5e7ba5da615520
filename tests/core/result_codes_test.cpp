/*
 * Tests how result codes become texts through GetResultCodeDescription, the framework table behind
 * it and the named rc constants generated from the same code list. The tests check the lookup
 * order, that every table code is unique and has text, and that each named constant finds its own
 * row.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/result_codes.h"

namespace feliks {
namespace {

// The cases show the order: a given description wins, then the table's text for a known code, then
// the default text, then the unknown-error text. Code 1007 keeps its table text even when a
// default is given, so the table comes before the default.
TEST(ResultCodes, DescriptionLookupOrder) {
  struct Case {
    int code;
    std::string description;
    std::string defaultText;
    std::string expected;
  } const cases[] = {
      {0, "", "", "Нет ошибок"},
      {0, "x", "", "x"},
      {55, "", "d", "d"},
      {55, "", "", "Неизвестная ошибка"},
      {99001, "", "", "Ошибок нет"},
      {1007, "", "d", "Устройство не отвечает"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetResultCodeDescription(c.code, c.description, c.defaultText), c.expected) << c.code;
  }
  // Two different codes are expected to share one text.
  EXPECT_EQ(GetResultCodeDescription(2001), GetResultCodeDescription(8001));
}

TEST(ResultCodes, EveryCodeHasOneNonEmptyText) {
  std::set<int> seen;
  for (const auto& entry : FrameworkResultTable()) {
    EXPECT_FALSE(entry.text.empty()) << entry.code;
    EXPECT_TRUE(seen.insert(entry.code).second) << "duplicate " << entry.code;
  }
  // The receipt-outcome code must appear in the table exactly once.
  EXPECT_EQ(seen.count(rc::kReceiptOutcomeUnknown), 1u);
}

TEST(ResultCodes, EveryNamedCodeHasItsText) {
  // Each constant the driver returns is a row of the table, found by the lookup with the text
  // of its own row (not another row's, nor the unknown-error text).
  struct Named {
    int code;
    std::string_view name;
    std::string_view text;
  };
// FELIKS_RESULT_CODES calls the first macro for each named entry and the second for each unnamed
// one. The unnamed macro expands to nothing, so the array holds one Named per named code.
#define FELIKS_TEST_NAMED(name, code, text) Named{rc::name, #name, text},
#define FELIKS_TEST_UNNAMED(code, text)
  const Named named[] = {FELIKS_RESULT_CODES(FELIKS_TEST_NAMED, FELIKS_TEST_UNNAMED)};
#undef FELIKS_TEST_NAMED
#undef FELIKS_TEST_UNNAMED
  std::set<std::string_view> names;
  for (const Named& n : named) {
    SCOPED_TRACE(std::string(n.name));
    EXPECT_TRUE(names.insert(n.name).second);
    EXPECT_FALSE(n.text.empty());
    EXPECT_EQ(GetResultCodeDescription(n.code), n.text);
    ASSERT_TRUE(FrameworkResultText(n.code).has_value());
    EXPECT_EQ(*FrameworkResultText(n.code), n.text);
  }
  for (const auto& entry : FrameworkResultTable()) {
    // Any table entry that has a name must use the k prefix of the rc constants.
    if (!entry.name.empty()) {
      EXPECT_EQ(entry.name.substr(0, 1), "k") << entry.code;
    }
  }
  EXPECT_EQ(GetResultCodeDescription(rc::kNoAnswer), "Устройство не отвечает");
  EXPECT_EQ(GetResultCodeDescription(rc::kReceiptOutcomeUnknown),
            "Не удалось определить результат пробития чека");
}

}  // namespace
}  // namespace feliks
