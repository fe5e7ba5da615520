#include <gtest/gtest.h>

#include <set>

#include "core/result_codes.h"

namespace feliks {
namespace {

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
  EXPECT_EQ(GetResultCodeDescription(2001), GetResultCodeDescription(8001));
}

TEST(ResultCodes, EveryCodeHasOneNonEmptyText) {
  std::set<int> seen;
  for (const auto& entry : FrameworkResultTable()) {
    EXPECT_FALSE(entry.text.empty()) << entry.code;
    EXPECT_TRUE(seen.insert(entry.code).second) << "duplicate " << entry.code;
  }
  EXPECT_EQ(seen.count(rc::kReceiptOutcomeUnknown), 1u);
}

}  // namespace
}  // namespace feliks
