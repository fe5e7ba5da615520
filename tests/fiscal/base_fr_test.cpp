// The fiscal layer's host side, without a register: InData checks and unpacking, OutData
// layouts, the item check, the template methods. A spy driver records what reaches the
// virtual operations.
#include <gtest/gtest.h>

#include "core/ole_date.h"
#include "core/result_codes.h"
#include "fiscal/base_fr.h"
#include "framework/object_factory.h"
#include "table_builders.h"
#include "templates/template_store.h"

namespace feliks::fiscal {
namespace {

using namespace testing;

// The spy overrides six operations; each one stores what it was given and answers kOk, and some
// fill the DocumentResult with fixed numbers so the tests can find them in the OutData. Any
// operation it does not override is left to the base class.
class SpyFR : public TBaseFR {
 public:
  // The numbers 3, 14 and 15 are what ReceiptOutDataIsTheDocumentResult expects at positions 0, 1
  // and 2 of the OutData.
  int PrintReceipt(const Receipt& receipt, DocumentResult& doc, std::string&) override {
    ++receipts;
    lastReceipt = receipt;
    doc.DayNum = 3;
    doc.RecNum = 14;
    doc.DocumentNum = 15;
    return rc::kOk;
  }
  int PrintExtReport(const ExtReportRequest& request, DocumentResult&, std::string&) override {
    lastExt = request;
    return rc::kOk;
  }
  int Encash(std::int32_t type, Currency sum, DocumentResult&, std::string&) override {
    encashType = type;
    encashSum = sum;
    return rc::kOk;
  }
  int PrintText(const std::string& text, bool noCut, std::string&) override {
    printed.push_back(text);
    lastNoCut = noCut;
    return rc::kOk;
  }
  int PrintEGAISSubReport(const EGAISSubReport& report, DocumentResult& doc,
                          std::string&) override {
    // Only DayNum is set here, so the RecNum in the OutData (77 in the EGAIS test) must come from
    // the InData.
    lastEgais = report;
    doc.DayNum = 9;
    return rc::kOk;
  }
  int GetLastDocInfo(DocumentResult& doc, std::int32_t&, Currency&, std::string&) override {
    doc.DayNum = 1;
    return rc::kOk;
  }

  int receipts = 0;
  Receipt lastReceipt;
  ExtReportRequest lastExt;
  // The value -100 means Encash was never reached; WrongInDataShapesAnswer1004BeforeAnything
  // relies on it.
  std::int32_t encashType = -100;
  Currency encashSum;
  std::vector<std::string> printed;
  bool lastNoCut = false;
  EGAISSubReport lastEgais;
};

struct Outcome {
  bool ok = false;
  int code = 0;
  std::string text;
  Variant out;
};

// The three parameters are the InData, an empty slot for the OutData and the integer 0. The
// method's Boolean result becomes ok, and params[1] becomes the OutData. On failure that OutData
// array carries the code at index 0 and the text at index 1. If dispatch itself fails, the default
// Outcome is returned (ok false, code 0).
Outcome Call(framework::TBaseObject& object, std::string_view method, Variant in = {}) {
  framework::InvokeResult r =
      object.CallMethod(method, {std::move(in), Variant(), Variant(std::int32_t{0})});
  Outcome o;
  EXPECT_EQ(r.status, framework::status::kOk) << method;
  if (r.status != framework::status::kOk) return o;
  o.ok = r.result.AsBool();
  o.out = r.params[1];
  if (!o.ok && o.out.IsArray()) {
    o.code = o.out.AsArray().At(0).AsInt32();
    o.text = o.out.AsArray().At(1).AsString();
  }
  return o;
}

// The InData is a list of three tables: the items, one payment of type 1 for 100, and the common
// parameters carrying the fiscal flag.
Variant SaleInData(const std::vector<Item>& items, bool fiscal = true) {
  Common c;
  c.fiscal = fiscal;
  return List({ItemTable(items), PaymentTable({{1, 100}}), CommonParams(c)});
}

class BaseFRTest : public ::testing::Test {
 protected:
  framework::ObjectPtr<SpyFR> fr = framework::CreateObject<SpyFR>();
};

TEST_F(BaseFRTest, RegistersTheNineteenMethodsInOrder) {
  const std::int32_t first = fr->FindMethod("OpenDay");
  ASSERT_GE(first, 0);
  // The 19 method ids must run one after another from OpenDay's id, in the order of
  // kFiscalMethods.
  for (std::int32_t i = 0; i < 19; ++i) EXPECT_EQ(fr->FindMethod(kFiscalMethods[i]), first + i);
  EXPECT_EQ(fr->GetSettingValueInt("MaxReceiptRowLength"), 24);
  EXPECT_EQ(fr->GetSettingValueInt("FullCutCode"), 21);
  EXPECT_EQ(fr->DeviceInfo().TypeName, "FiscalPrinter");
}

// Each bad shape must be refused with 1004 and the generic text, while LastResultDetail names the
// exact place that failed.
TEST_F(BaseFRTest, WrongInDataShapesAnswer1004BeforeAnything) {
  for (const ShapeCase& c : BadShapes()) {
    const Outcome o = Call(*fr, c.method, c.in);
    EXPECT_FALSE(o.ok) << c.method;
    EXPECT_EQ(o.code, rc::kBadParameters) << c.method;
    EXPECT_EQ(o.text, "Ошибка входных параметров команды") << c.method;
    // The host sees the text alone; the detail beside it names the place.
    EXPECT_NE(fr->LastResultDetail().find(c.detail), std::string::npos)
        << c.method << ": expected \"" << c.detail << "\" in \"" << fr->LastResultDetail() << "\"";
  }
  // Neither counter changed, so the shape check stopped every call before any virtual operation
  // ran.
  EXPECT_EQ(fr->receipts, 0);
  EXPECT_EQ(fr->encashType, -100);
}

TEST_F(BaseFRTest, ReceiptOutDataIsTheDocumentResult) {
  const Outcome o = Call(*fr, "PrintReceipt", SaleInData({{"Товар", 1, 1, 1}}));
  ASSERT_TRUE(o.ok);
  const VariantArray& out = o.out.AsArray();
  ASSERT_EQ(out.Size(), 4u);
  EXPECT_EQ(out.At(0), Variant(std::int32_t{3}));
  EXPECT_EQ(out.At(1), Variant(std::int32_t{14}));
  EXPECT_EQ(out.At(2), Variant(std::int32_t{15}));
  // The fourth element comes from the host side as a date; the spy does not set it.
  EXPECT_EQ(out.At(3).Kind(), VarKind::Date);
}

TEST_F(BaseFRTest, ItemLimitsNameTheRow) {
  fr->SetDeptLimits(1, 5);
  fr->SetTaxLimits(0, 3);
  // The second row's 6 lies above the department limit of 5. The message names that row counted
  // from 1, here "2) Молоко".
  Outcome o = Call(*fr, "PrintReceipt", SaleInData({{"Хлеб", 1, 1, 1}, {"Молоко", 6, 1, 1}}));
  EXPECT_EQ(o.code, rc::kDepartmentOutOfRange);
  EXPECT_EQ(o.text, "Номер отдела вне допустимого диапазона\r\nПозиция в чеке: 2) Молоко");

  Item taxed{"Сыр", 1, 1, 1};
  taxed.tax = 4;
  o = Call(*fr, "PrintReceipt", SaleInData({taxed}));
  // A tax group of 4 is above the limit of 3.
  EXPECT_EQ(o.code, rc::kTaxOutOfRange);
  EXPECT_EQ(o.text, "Налоговая группа вне допустимого диапазона\r\nПозиция в чеке: 1) Сыр");
  // Both refusals happen before the spy is called.
  EXPECT_EQ(fr->receipts, 0);

  // A non-fiscal printout is not checked against the limits.
  EXPECT_TRUE(Call(*fr, "PrintReceipt", SaleInData({taxed}, false)).ok);
  // A tax group of -1 (none) passes.
  taxed.tax = -1;
  EXPECT_TRUE(Call(*fr, "PrintReceipt", SaleInData({taxed})).ok);
  // That count of two is the non-fiscal printout and the receipt with tax group -1.
  EXPECT_EQ(fr->receipts, 2);
}

TEST_F(BaseFRTest, OptionalElementsTakeTheirDefaults) {
  const OleDate before = LocalNow();
  // Only the report type is given; the dates default to the current date or later, and the day
  // numbers default to 0.
  ASSERT_TRUE(Call(*fr, "PrintExtReport", List({Variant(12)})).ok);
  EXPECT_EQ(fr->lastExt.ReportType, 12);
  EXPECT_GE(fr->lastExt.BeginDate.days, before.days);
  EXPECT_GE(fr->lastExt.EndDate.days, before.days);
  EXPECT_EQ(fr->lastExt.BeginDay, 0);
  EXPECT_EQ(fr->lastExt.EndDay, 0);

  ASSERT_TRUE(Call(*fr, "Encash", List({Variant(0), Variant(12.5)})).ok);
  EXPECT_EQ(fr->encashType, 0);
  EXPECT_EQ(fr->encashSum, Money(12.5));

  ASSERT_TRUE(Call(*fr, "PrintText", List({Variant("строка"), Variant(2)})).ok);
  // Variant(2) converts to noCut true, and leaving the element out gives false.
  EXPECT_TRUE(fr->lastNoCut);  // a non-zero number is true
  ASSERT_TRUE(Call(*fr, "PrintText", List({Variant("строка")})).ok);
  EXPECT_FALSE(fr->lastNoCut);
  // A Boolean that does not convert raises inside the handler: 1001 with the reason.
  const Outcome bad = Call(*fr, "PrintText", List({Variant("строка"), Variant("может")}));
  EXPECT_EQ(bad.code, rc::kUnknownError);
  EXPECT_FALSE(bad.text.empty());
}

// The INN is taken from the setting even though the first InData element is empty. The KPP,
// though, is the InData's "123", not the setting's value.
TEST_F(BaseFRTest, EgaisTakesInnAndKppFromTheSettings) {
  fr->SetSettingValue("INN", Variant("7701234567"));
  fr->SetSettingValue("KPP", Variant("770101001"));
  const Outcome o =
      Call(*fr, "PrintEGAISSubReport",
           List({Variant(""), Variant("123"), Variant(77), Variant("qr"), Variant("подпись")}));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(fr->lastEgais.INN, "7701234567");
  EXPECT_EQ(fr->lastEgais.KPP, "123");
  EXPECT_EQ(o.out.AsArray().At(0), Variant(std::int32_t{9}));
  EXPECT_EQ(o.out.AsArray().At(1), Variant(std::int32_t{77}));  // RecNum as passed in
}

TEST_F(BaseFRTest, FixedAnswers) {
  Outcome o = Call(*fr, "OpenCheck", Variant("anything"));
  ASSERT_TRUE(o.ok);
  // OpenCheck answers two zero bytes whatever its InData holds.
  EXPECT_EQ(o.out, List({Variant(std::uint8_t{0}), Variant(std::uint8_t{0})}));
  EXPECT_TRUE(Call(*fr, "CancelCheck").ok);

  o = Call(*fr, "GetLastDocInfo");
  ASSERT_TRUE(o.ok);
  // Only the first elements are filled; positions 4 and 5 stay empty.
  ASSERT_EQ(o.out.AsArray().Size(), 6u);
  EXPECT_TRUE(o.out.AsArray().At(4).IsEmpty());
  EXPECT_TRUE(o.out.AsArray().At(5).IsEmpty());

  // Operations the spy does not override are not supported.
  o = Call(*fr, "PrintXReport");
  EXPECT_EQ(o.code, rc::kCommandNotSupported);
  EXPECT_EQ(o.text, "Команда не поддерживаеся устройством");
  EXPECT_EQ(Call(*fr, "GetFPStateInfo").code, rc::kCommandNotSupported);
}

// The template store is cleared at the start and again at the end, so templates from other tests
// cannot change the outcome here.
TEST_F(BaseFRTest, TemplatesGoThroughTheStore) {
  templates::ClearTemplates();
  const Variant sections = List({List({Variant("Раздел")})});
  ASSERT_TRUE(Call(*fr, "UploadTemplate", List({Variant(5), Variant("Накладная"), sections})).ok);
  Outcome o = Call(*fr, "DownloadTemplate", List({Variant(5)}));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.out, List({Variant("Накладная"), sections}));

  // Number 6 was never uploaded.
  o = Call(*fr, "DownloadTemplate", List({Variant(6)}));
  EXPECT_EQ(o.code, rc::kTemplateNotFound);
  EXPECT_EQ(o.text, "Шаблон не найден");
  o = Call(*fr, "PrintTemplateDocument", List({List({}), Variant(6), Variant(0)}));
  EXPECT_EQ(o.code, rc::kTemplateNotFound);
  // A missing template is reported before anything is printed.
  EXPECT_TRUE(fr->printed.empty());
  templates::ClearTemplates();
}

}  // namespace
}  // namespace feliks::fiscal
