/*
 * Tests that LoadTemplateXml turns template XML, given as text or as a file path in UTF-8 or
 * windows-1251, into a nested Variant array. The array holds the number, the description and a
 * section table whose cells hold line, column and field tables. ExpectInvoice checks the shape
 * that the loader tests share, and the fixture gives each test its own temporary folder for the
 * files it writes. Other tests pass the loaded array to TTemplateObj::Prepare. The rest drive
 * XmlDocument directly: XPath selection, attributes, text, node lifetime, load errors and external
 * entities.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text.h"
#include "templates/template_obj.h"
#include "templates/template_xml.h"
#include "xml/xml_reader.h"

namespace feliks::templates {
namespace {

using xml::XmlDocument;
using xml::XmlError;
using xml::XmlNode;

// The Template sits below another element and a second Section has no lines; readings of
// every kind are mixed in (TRUE, true, 1, a non-number, missing attributes).
const char* const kInvoiceXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Documents>
  <Template Number="7" Description="Накладная">
    <Section Name="Head" Fixed="TRUE" Predefined="1">
      <CompositeString Fixed="true" MinRows="1" MaxRows="x" PrintEmptyData="True">
        <CompositeField Resizable="True" Length="12" HorizontalAlign="1" VerticalAlign="2"
                        TextPlacement="0" Size="1" Bold="true" Italic="no" Underline="False"
                        DisplayType="2">
          <Field Name="Товар" Type="1" Format="ND=8" IsParameter="1" Prefix="&lt;"
                 Postfix="&gt;" Value="12,5"/>
          <Field Name="Note"/>
        </CompositeField>
      </CompositeString>
    </Section>
    <Group><Section Name="Empty"/></Group>
  </Template>
</Documents>)";

// Shorthand for walking the nested tables; the result is a reference, so each use keeps the
// Variant it came from in scope.
const VariantArray& Arr(const Variant& v) {
  return v.AsArray();
}

class TemplateXml : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the run's random seed and the test's name, so files of different
    // tests do not meet; TearDown removes it with everything in it.
    dir_ =
        std::filesystem::temp_directory_path() /
        ("feliks-templates-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    // Binary mode writes the bytes unchanged, which the windows-1251 file relies on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::filesystem::path dir_;
};

// The loaded template is a one-dimensional array of three: number, description and the section
// table; the number is a parameter because the caller's value can override the XML's.
void ExpectInvoice(const Variant& result, std::int32_t number) {
  ASSERT_TRUE(result.IsArray());
  ASSERT_EQ(Arr(result).Dims(), 1u);
  ASSERT_EQ(Arr(result).Size(), 3u);
  EXPECT_EQ(Arr(result).At(0), Variant(number));
  EXPECT_EQ(Arr(result).At(1), Variant("Накладная"));

  const VariantArray& sections = Arr(Arr(result).At(2));
  // The bounds read as lower bound and count: attribute rows 0..3 by sections 0..1, and the second
  // section, Empty, is found even though it sits inside Group.
  ASSERT_EQ(sections.Bounds(), (std::vector<ArrayBound>{{0, 4}, {0, 2}}));
  // Row 0 is Name, 1 Fixed, 2 Predefined and 3 the section's line table.
  EXPECT_EQ(sections.At(0, 0), Variant("Head"));
  EXPECT_EQ(sections.At(1, 0), Variant(true));   // TRUE
  EXPECT_EQ(sections.At(2, 0), Variant(false));  // 1 is not a flag
  EXPECT_EQ(sections.At(0, 1), Variant("Empty"));
  // A section without CompositeString still gets a line table, with zero lines, so its upper bound
  // is one below the lower bound 0.
  EXPECT_EQ(Arr(sections.At(3, 1)).Upper(1), -1);  // no lines

  const VariantArray& lines = Arr(sections.At(3, 0));
  // Five attribute rows by one line; MaxRows="x" reads as 0 in row 2, and row 3 holds the column
  // table.
  ASSERT_EQ(lines.Bounds(), (std::vector<ArrayBound>{{0, 5}, {0, 1}}));
  EXPECT_EQ(lines.At(0, 0), Variant(true));
  EXPECT_EQ(lines.At(1, 0), Variant(1));
  EXPECT_EQ(lines.At(2, 0), Variant(0));  // not a number
  EXPECT_EQ(lines.At(4, 0), Variant(true));

  const VariantArray& columns = Arr(lines.At(3, 0));
  ASSERT_EQ(columns.Bounds(), (std::vector<ArrayBound>{{0, 13}, {0, 1}}));
  // Thirteen column attributes, 0..12; absent flags and flag text other than true read as false,
  // and slot 11 holds the field table, which is skipped here and checked below.
  const Variant expectedColumn[] = {false, true,  12,    1,     2,         0, 1,
                                    true,  false, false, false, Variant(), 2};
  for (int a = 0; a <= 12; ++a) {
    if (a != 11) {
      EXPECT_EQ(columns.At(a, 0), expectedColumn[a]) << "attribute " << a;
    }
  }

  const VariantArray& fields = Arr(columns.At(11, 0));
  ASSERT_EQ(fields.Bounds(), (std::vector<ArrayBound>{{0, 9}, {0, 2}}));
  // Field attributes stay as given where they are text: IsParameter stays "1", the entities become
  // < and >, and "12,5" is not read as a number; absent ones read as "" or 0.
  const Variant expectedField[] = {"Товар", false, false, 1, "ND=8", "1", "<", ">", "12,5"};
  const Variant expectedBare[] = {"Note", false, false, 0, "", "", "", "", ""};
  for (int a = 0; a < 9; ++a) {
    EXPECT_EQ(fields.At(a, 0), expectedField[a]) << "attribute " << a;
    EXPECT_EQ(fields.At(a, 1), expectedBare[a]) << "attribute " << a;
  }
}

// A source is tried as a file path first and otherwise read as XML text, so the same string gives
// the same result either way; number -1 lets the XML supply it.
TEST_F(TemplateXml, ReadsTextAndFileAlike) {
  std::int32_t number = -1;
  std::string description;
  ExpectInvoice(LoadTemplateXml(kInvoiceXml, number, description), 7);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(description, "Накладная");

  // Reset so that the second load again takes the number from the XML rather than keeping the
  // first load's 7.
  number = -1;
  ExpectInvoice(LoadTemplateXml(WriteFile("invoice.xml", kInvoiceXml), number, description), 7);
}

// A caller's number that is zero or more wins over the XML's 7 and is left as it was.
TEST_F(TemplateXml, IncomingNumberStandsUnlessNegative) {
  std::int32_t number = 5;
  std::string description;
  ExpectInvoice(LoadTemplateXml(kInvoiceXml, number, description), 5);
  EXPECT_EQ(number, 5);
}

TEST_F(TemplateXml, FileInCodePage1251) {
  std::string xml = kInvoiceXml;
  // The declaration is changed together with the bytes, so the loader must decode windows-1251 to
  // reach the same UTF-8 "Накладная".
  xml.replace(xml.find("UTF-8"), 5, "windows-1251");
  std::int32_t number = -1;
  std::string description;
  ExpectInvoice(
      LoadTemplateXml(WriteFile("invoice-1251.xml", text::Utf8ToCp1251(xml)), number, description),
      7);
}

// Each source that yields no template gives an empty Variant instead of an exception; a path to no
// file falls through to XML parsing and fails there.
TEST_F(TemplateXml, NothingToReadGivesEmpty) {
  const struct {
    const char* what;
    const char* xml;
  } cases[] = {
      {"no Template", "<Documents><Section Name='S'/></Documents>"},
      {"Template without Section", "<Template Number='1'><CompositeString/></Template>"},
      {"not XML", "<Template Number='1'><Section"},
      {"neither a file nor XML", "/no/such/template.xml"},
      {"empty source", ""},
  };
  for (const auto& c : cases) {
    std::int32_t number = -1;
    std::string description;
    EXPECT_TRUE(LoadTemplateXml(c.xml, number, description).IsEmpty()) << c.what;
  }
}

// Prepare needs IsParameter as a truth value, while the loader keeps it as text; "1" passes, and
// the bare field's "" raises VariantError.
TEST_F(TemplateXml, IsParameterBecomesTruthAtPreparation) {
  std::int32_t number = -1;
  std::string description;
  const Variant loaded = LoadTemplateXml(kInvoiceXml, number, description);
  ASSERT_TRUE(loaded.IsArray());
  // The second field has no IsParameter: empty text is no truth value.
  EXPECT_THROW(TTemplateObj(Locale::Russian()).Prepare(Arr(loaded).At(2), 32), VariantError);

  std::string xml = kInvoiceXml;
  xml.replace(xml.find("<Field Name=\"Note\"/>"), 19,
              "<Field Name=\"Note\" IsParameter=\"false\"/>");
  const Variant fixed = LoadTemplateXml(xml, number, description);
  TTemplateObj obj(Locale::Russian());
  // After preparation the text "1" has become true, Value is still the raw text and the Empty
  // section has no lines.
  obj.Prepare(Arr(fixed).At(2), 32);
  const auto& column =
      obj.Sections.GetItem(0).CompositeStrings.GetItem(0).CompositeFields.GetItem(0);
  EXPECT_EQ(column.DisplayType, 2);
  EXPECT_TRUE(column.Fields.GetItem(0).IsParameter);
  EXPECT_EQ(column.Fields.GetItem(0).Value, "12,5");
  EXPECT_FALSE(column.Fields.GetItem(1).IsParameter);
  EXPECT_EQ(obj.Sections.GetItem(1).CompositeStrings.Count(), 0);
}

// Text joins all descendant text, "a" and "c", and skips the comment; Attribute gives "" when the
// attribute is absent, and a bad XPath throws XmlError.
TEST(XmlReader, SelectionsNamesAndAttributes) {
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadText(
      "<Table><Row Id='1' Name='Сумма'>a<b>c</b></Row><!-- note --><Row Id='2'/></Table>"))
      << doc.Error();
  const XmlNode root = doc.Root();
  const auto rows = root.SelectNodes("//Row");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Name(), "Row");
  EXPECT_EQ(rows[0].Attribute("Name"), "Сумма");
  EXPECT_TRUE(rows[0].HasAttribute("Id"));
  EXPECT_FALSE(rows[1].HasAttribute("Name"));
  EXPECT_EQ(rows[1].Attribute("Name"), "");
  EXPECT_EQ(rows[0].Text(), "ac");
  EXPECT_EQ(root.SelectSingleNode("//Row[@Id='2']").Attribute("Id"), "2");
  EXPECT_FALSE(root.SelectSingleNode("//Column"));
  // Root is the document node, so "Table" selects the top element.
  EXPECT_EQ(root.SelectSingleNode("Table").ChildElements().size(), 2u);
  EXPECT_THROW(root.SelectNodes("//Row[@Id="), XmlError);
}

// A node copied out of a document still answers after that document goes out of scope.
TEST(XmlReader, NodesOutliveTheirDocument) {
  XmlNode row;
  {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadText("<Row Id='9'/>"));
    row = doc.Root().SelectSingleNode("Row");
  }
  EXPECT_EQ(row.Attribute("Id"), "9");
}

TEST(XmlReader, LoadFailuresAreReported) {
  XmlDocument doc;
  // The b element is closed by a's end tag, so loading fails with a message and leaves no root.
  EXPECT_FALSE(doc.LoadText("<a><b></a>"));
  EXPECT_FALSE(doc.Error().empty());
  EXPECT_FALSE(doc.Root());
  EXPECT_FALSE(doc.LoadFile("/no/such/file.xml"));
  EXPECT_FALSE(doc.Error().empty());
}

TEST(XmlReader, ExternalEntitiesAreNotRead) {
  const auto secret = std::filesystem::temp_directory_path() / "feliks-xxe-secret.txt";
  std::ofstream(secret) << "SECRET";
  const std::string xml =
      "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r a='1'>&x;</r>";
  XmlDocument doc;
  // The parser may refuse the DOCTYPE outright, which also passes; if it loads, the entity must
  // not bring in the file's text.
  if (doc.LoadText(xml)) {
    EXPECT_EQ(doc.Root().SelectSingleNode("r").Text().find("SECRET"), std::string::npos);
  }
  std::filesystem::remove(secret);
}

}  // namespace
}  // namespace feliks::templates
