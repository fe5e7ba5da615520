/*
 * Tests the process-wide template store. StoreTemplate files a template and description under a
 * number, and FindTemplate hands back a copy with its description. StoredTemplateNumbers lists
 * numbers in first-upload order, and LoadBuiltInTemplate reports that no built-in template exists.
 * The store is shared state, so the fixture empties it before and after every test.
 */
#include "templates/template_store.h"

#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "template_builder.h"

namespace feliks::templates {
namespace {

class TemplateStore : public ::testing::Test {
 protected:
  void SetUp() override { ClearTemplates(); }
  void TearDown() override { ClearTemplates(); }

  // Output arguments are reused across calls, so each test can also check that a lookup overwrites
  // them.
  Variant found;
  std::string description;
};

const Variant kTemplateA = testing::MakeTemplate({{"A", {}}});
const Variant kTemplateB = testing::MakeTemplate({{"B", {}}});

TEST_F(TemplateStore, FindsWhatWasUploaded) {
  EXPECT_EQ(StoreTemplate(3, "Чек", kTemplateA), rc::kOk);
  EXPECT_EQ(FindTemplate(3, found, description), rc::kOk);
  EXPECT_EQ(found, kTemplateA);
  EXPECT_EQ(description, "Чек");
  // A copy: changing it leaves the stored template alone.
  found.AsArray().At(0, 0) = Variant("changed");
  EXPECT_EQ(FindTemplate(3, found, description), rc::kOk);
  EXPECT_EQ(found, kTemplateA);
}

// Re-storing number 5 replaces its template and description but keeps its place before 6.
TEST_F(TemplateStore, SecondUploadReplacesInPlace) {
  StoreTemplate(5, "first", kTemplateA);
  StoreTemplate(6, "other", kTemplateA);
  StoreTemplate(5, "second", kTemplateB);
  EXPECT_EQ(StoredTemplateNumbers(), (std::vector<std::int32_t>{5, 6}));
  EXPECT_EQ(FindTemplate(5, found, description), rc::kOk);
  EXPECT_EQ(found, kTemplateB);
  EXPECT_EQ(description, "second");
}

// Number 0 is never found even after storing under it, and a stored non-array counts as absent. In
// each case the "stale" outputs must come back empty.
TEST_F(TemplateStore, NotFoundAnswers3007WithEmptyOutputs) {
  struct Case {
    const char* what;
    std::int32_t number;
  };
  StoreTemplate(0, "never found", kTemplateA);
  StoreTemplate(8, "plain text", Variant("not an array"));
  for (const Case& c : {Case{"never uploaded", 42}, Case{"number 0 is the built-in one", 0},
                        Case{"stored value is not an array", 8}}) {
    found = Variant("stale");
    description = "stale";
    EXPECT_EQ(FindTemplate(c.number, found, description), rc::kTemplateNotFound) << c.what;
    EXPECT_TRUE(found.IsEmpty()) << c.what;
    EXPECT_TRUE(description.empty()) << c.what;
  }
  EXPECT_EQ(GetResultCodeDescription(rc::kTemplateNotFound), "Шаблон не найден");
}

TEST_F(TemplateStore, NoBuiltInTemplate) {
  EXPECT_EQ(LoadBuiltInTemplate(found, description), rc::kTemplateNotFound);
  EXPECT_TRUE(found.IsEmpty());
}

}  // namespace
}  // namespace feliks::templates
