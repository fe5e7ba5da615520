/*
 * End-to-end tests of the template engine. The templates and data are built by template_builder.h
 * in their nested array form. TTemplateObj::Prepare reads a template into sections, composite
 * strings, composite fields and fields, with back pointers between them. RenderTemplate walks the
 * data entries in order and emits each matching section's lines, each row ending in CR LF. Render
 * fixes the Russian locale and a 20-character row, so expected output can be written literally.
 */
#include <gtest/gtest.h>

#include "template_builder.h"
#include "templates/field_value.h"
#include "templates/layout.h"
#include "templates/template_obj.h"

namespace feliks::templates {
namespace {

using namespace testing;

const Locale kRu = Locale::Russian();

// 20 is also the smallest row length Prepare keeps (see RowLengthAtLeastTwenty).
std::string Render(const Variant& tmpl, const Variant& data, int rowLength = 20,
                   const TFormatSequences& sequences = {}) {
  return RenderTemplate(tmpl, data, rowLength, sequences, kRu);
}

// One section "Item" with a name column and a right-aligned price column.
Variant ItemTemplate(bool printEmptyData = false) {
  // The name column is resizable with weight 1, so in a 20-character row it gets the 12 left
  // beside the fixed 8-wide price.
  ColumnSpec name{.length = 1, .resizable = true, .fields = {Param("Name", kFieldText)}};
  ColumnSpec price{.length = 8,
                   .fields = {Param("Price", kFieldNumber, "ND=8;NFD=2")},
                   .horizontalAlign = haRight};
  return MakeTemplate({{"Item", {{.columns = {name, price}, .printEmptyData = printEmptyData}}}});
}

// Prepare stores the row length in each section. It links each line to its section and to the
// object, and each field to its section. A section with no lines is kept with zero composite
// strings.
TEST(Prepare, ReadsEveryLevelAndAttribute) {
  ColumnSpec column{.length = 7,
                    .resizable = true,
                    .fields = {Param("Qty", kFieldNumber, "NFD=3", Variant("1,5"))},
                    .horizontalAlign = haCenter,
                    .verticalAlign = vaBottom,
                    .textPlacement = tpHashes,
                    .displayType = dtBarcode,
                    .bold = true};
  const Variant tmpl = MakeTemplate(
      {{"Head", {{.columns = {column}, .minRows = 2, .maxRows = 3, .printEmptyData = true}}},
       {"Empty", {}}});
  TTemplateObj obj(kRu);
  obj.Prepare(tmpl, 48);

  ASSERT_EQ(obj.Sections.Count(), 2);
  TSectionItem& head = obj.Sections.GetItem(0);
  EXPECT_EQ(head.Name, "Head");
  EXPECT_EQ(head.MaxRowLength, 48);
  EXPECT_EQ(obj.Sections.GetItem(1).CompositeStrings.Count(), 0);
  ASSERT_EQ(head.CompositeStrings.Count(), 1);
  TCompositeStringItem& line = head.CompositeStrings.GetItem(0);
  EXPECT_EQ(line.SectionItem, &head);
  EXPECT_EQ(line.TemplateObj, &obj);
  EXPECT_EQ(line.MinRows, 2);
  EXPECT_EQ(line.MaxRows, 3);
  EXPECT_TRUE(line.PrintEmptyData);
  ASSERT_EQ(line.CompositeFields.Count(), 1);
  TCompositeFieldItem& c = line.CompositeFields.GetItem(0);
  EXPECT_TRUE(c.Resizable);
  EXPECT_EQ(c.Length, 7);
  EXPECT_EQ(c.HorizontalAlign, haCenter);
  EXPECT_EQ(c.VerticalAlign, vaBottom);
  EXPECT_EQ(c.TextPlacement, tpHashes);
  EXPECT_TRUE(c.Bold);
  EXPECT_FALSE(c.Underline);
  EXPECT_EQ(c.DisplayType, dtBarcode);
  ASSERT_EQ(c.Fields.Count(), 1);
  TFieldItem& f = c.Fields.GetItem(0);
  EXPECT_EQ(f.Name, "Qty");
  EXPECT_TRUE(f.IsParameter);
  EXPECT_EQ(f.Format, "NFD=3");
  EXPECT_EQ(f.SectionItem, &head);
  // The template's own value is converted by type; the format is not applied to it.
  EXPECT_EQ(f.Value, "1,5");
}

// Lengths below 20, including negative ones, are raised to 20; larger lengths are kept as given.
TEST(Prepare, RowLengthAtLeastTwenty) {
  for (auto [given, kept] : {std::pair{10, 20}, {20, 20}, {21, 21}, {48, 48}, {-5, 20}}) {
    TTemplateObj obj(kRu);
    obj.Prepare(MakeTemplate({{"S", {}}}), given);
    EXPECT_EQ(obj.Sections.GetItem(0).MaxRowLength, kept) << given;
  }
}

// At(3,0) of the template is the first section's lines level, and At(3,0) of that is the first
// line's columns level. Rebuilding that level without attribute 12 leaves DisplayType at 0.
TEST(Prepare, DisplayTypeOptional) {
  ColumnSpec column{.fields = {Text("x")}, .displayType = dtImage};
  Variant tmpl = MakeTemplate({{"S", {{.columns = {column}}}}});
  // Rebuild the columns level without attribute 12.
  tmpl.AsArray().At(3, 0).AsArray().At(3, 0) = MakeColumns({column}, 12);
  TTemplateObj obj(kRu);
  obj.Prepare(tmpl, 32);
  EXPECT_EQ(
      obj.Sections.GetItem(0).CompositeStrings.GetItem(0).CompositeFields.GetItem(0).DisplayType,
      0);
}

// The template's own value is converted by type and stored as text: an empty number becomes "0",
// and types 4 and 5 become "".
TEST(Prepare, FieldValuesByType) {
  struct Case {
    const char* what;
    int type;
    Variant value;
    const char* expected;
  };
  const Case cases[] = {
      {"binary", kFieldBinary, Variant("41 42 4"), "AB"},
      {"number text", kFieldNumber, Variant("12.5"), "12,5"},
      {"empty number", kFieldNumber, Variant(), "0"},
      {"type 4", 4, Variant("kept?"), ""},
      {"type 5", 5, Variant(12.5), ""},
  };
  for (const auto& c : cases) {
    TTemplateObj obj(kRu);
    obj.Prepare(
        MakeTemplate({{"S", {{.columns = {{.fields = {Param("P", c.type, "", c.value)}}}}}}}), 32);
    EXPECT_EQ(obj.Sections.GetItem(0)
                  .CompositeStrings.GetItem(0)
                  .CompositeFields.GetItem(0)
                  .Fields.GetItem(0)
                  .Value,
              c.expected)
        << c.what;
  }
}

// Each level must be a 2D array, and the lines level must be present. At(11,0) of the columns
// level is the fields level, where attribute 5 is IsParameter: empty text there fails, while "1"
// reads as true.
TEST(Prepare, RejectsMalformedLevels) {
  TTemplateObj obj(kRu);
  EXPECT_THROW(obj.Prepare(Variant("not a template"), 32), VariantError);
  Variant oneDim(VariantArray::FromList({Variant("S")}));
  EXPECT_THROW(TTemplateObj(kRu).Prepare(oneDim, 32), VariantError);

  Variant noLines = MakeTemplate({{"S", {}}});
  noLines.AsArray().At(3, 0) = Variant();
  EXPECT_THROW(TTemplateObj(kRu).Prepare(noLines, 32), VariantError);

  Variant badFlag = MakeTemplate({{"S", {{.columns = {{.fields = {Text("x")}}}}}}});
  auto& fields = badFlag.AsArray().At(3, 0).AsArray().At(3, 0).AsArray().At(11, 0);
  fields.AsArray().At(5, 0) = Variant("");  // IsParameter empty text
  EXPECT_THROW(TTemplateObj(kRu).Prepare(badFlag, 32), VariantError);
  fields.AsArray().At(5, 0) = Variant("1");  // numeric text is a truth value
  EXPECT_NO_THROW(TTemplateObj(kRu).Prepare(badFlag, 32));
}

struct DocCase {
  const char* what;
  Variant data;
  std::string expected;
};

// A line prints when at least one of its parameters is in the entry. A missing parameter shows the
// template value unformatted, hence "0" and not "0,00". Section and parameter names match
// regardless of case, and the last duplicate wins. An entry whose section is not in the template
// produces no output.
TEST(RenderTemplate, ParametersAbsentAndPresent) {
  const Variant tmpl = ItemTemplate();
  const DocCase cases[] = {
      {"both parameters", MakeData({{"Item", {{"Name", "Хлеб"}, {"Price", 25.5}}}}),
       "Хлеб           25,50\r\n"},
      {"one parameter is enough", MakeData({{"Item", {{"Name", "Хлеб"}}}}),
       "Хлеб               0\r\n"},
      {"names ignore letter case", MakeData({{"ITEM", {{"name", "Соль"}, {"PRICE", 7}}}}),
       "Соль            7,00\r\n"},
      {"last item of a name wins", MakeData({{"Item", {{"Price", 1}, {"Price", 2}}}}),
       "                2,00\r\n"},
      {"no parameter: line not printed", MakeData({{"Item", {{"Other", 1}}}}), ""},
      {"unknown section skipped", MakeData({{"Footer", {}}, {"Item", {{"Price", 3}}}}),
       "                3,00\r\n"},
      {"no entries", MakeData({}), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Render(tmpl, c.data), c.expected) << c.what;
  }
}

// With printEmptyData the line prints even without parameters, showing the template value "-". A
// value set by an earlier entry persists into later entries of the same render.
TEST(RenderTemplate, PrintEmptyDataShowsTemplateOrLastValue) {
  ColumnSpec column{.length = 10, .fields = {Text("Итог: "), Param("Sum", kFieldText, "", "-")}};
  const Variant tmpl = MakeTemplate({{"Total", {{.columns = {column}, .printEmptyData = true}}}});
  EXPECT_EQ(Render(tmpl, MakeData({{"Total", {}}})), "Итог: -   \r\n");
  // The value received by an earlier entry stays for a later entry that lacks it.
  EXPECT_EQ(Render(tmpl, MakeData({{"Total", {{"Sum", "5"}}}, {"Total", {}}})),
            "Итог: 5   \r\nИтог: 5   \r\n");
}

TEST(RenderTemplate, SectionRepeatedInDataOrder) {
  const Variant data = MakeData({{"Item", {{"Name", "A"}, {"Price", 1}}},
                                 {"Item", {{"Name", "B"}, {"Price", 2}}},
                                 {"Item", {{"Name", "C"}, {"Price", 3}}}});
  EXPECT_EQ(Render(ItemTemplate(), data),
            "A               1,00\r\n"
            "B               2,00\r\n"
            "C               3,00\r\n");
}

// The data part of a section entry is only read when the section has parameters, so a non-table
// there is accepted here but fails in BadDataFailsTheCall.
TEST(RenderTemplate, EmptyLevels) {
  // A line without columns prints a bare line break; a section without lines prints nothing.
  const Variant tmpl = MakeTemplate({{"Gap", {{.columns = {}, .minRows = 1}}}, {"Nothing", {}}});
  EXPECT_EQ(Render(tmpl, MakeData({{"Gap", {}}, {"Nothing", {}}, {"Gap", {}}})), "\r\n\r\n");
  // Section data is not examined when the section has no parameters.
  Variant data = MakeData({{"Gap", {}}});
  data.AsArray().At(1, 0) = Variant("not a table");
  EXPECT_EQ(Render(tmpl, data), "\r\n");
}

// The 6-wide label leaves 14 for the name, and 30 characters wrap into 3 rows, within maxRows 4.
// The label is centred vertically, so it lands on the middle row.
TEST(RenderTemplate, WrapsAndAlignsVertically) {
  ColumnSpec label{.length = 6, .fields = {Text("Товар:")}, .verticalAlign = vaCenter};
  ColumnSpec name{.length = 1, .resizable = true, .fields = {Param("Name")}};
  const Variant tmpl =
      MakeTemplate({{"Item", {{.columns = {label, name}, .minRows = 1, .maxRows = 4}}}});
  // 14 columns left for the name: 30 characters wrap into 3 rows.
  EXPECT_EQ(Render(tmpl, MakeData({{"Item", {{"Name", "Молоко пастеризованное 3,2% 1л"}}}})),
            "      Молоко пастери\r\n"
            "Товар:зованное 3,2% \r\n"
            "      1л            \r\n");
}

// The code column uses the untrimmed length, 34 in width 10, so the line needs 4 rows. The barcode
// prints once on the first row, trimmed to its 30 digits, uncut and wrapped in the barcode
// sequences. Its later rows print nothing, while the note column still pads to 5.
TEST(RenderTemplate, BarcodeColumnPrintsOnceOnFirstRow) {
  ColumnSpec code{
      .length = 10, .fields = {Param("Code")}, .textPlacement = tpWrap, .displayType = dtBarcode};
  ColumnSpec note{.length = 5, .fields = {Text("note")}};
  const Variant tmpl =
      MakeTemplate({{"B", {{.columns = {code, note}, .minRows = 1, .maxRows = 5}}}});
  TFormatSequences seq;
  seq.ESCBarcodeOn = "<";
  seq.ESCBarcodeOff = ">";
  const std::string thirty = "  123456789012345678901234567890  ";
  EXPECT_EQ(Render(tmpl, MakeData({{"B", {{"Code", thirty}}}}), 20, seq),
            "<123456789012345678901234567890>note \r\n"
            "     \r\n"
            "     \r\n"
            "     \r\n");
}

// Every piece on every row is wrapped separately: bold on, underline on, the text, bold off,
// underline off. The plain column prints with no sequences.
TEST(RenderTemplate, FormatSequencesInOrderAroundEachPiece) {
  ColumnSpec a{.length = 3, .fields = {Text("abcdef")}, .bold = true, .underline = true};
  ColumnSpec b{.length = 2, .fields = {Text("z")}};
  const Variant tmpl = MakeTemplate({{"S", {{.columns = {a, b}, .minRows = 1, .maxRows = 2}}}});
  TFormatSequences seq;
  seq.ESCBoldOn =
      "\x1b"
      "E";
  seq.ESCBoldOff =
      "\x1b"
      "F";
  seq.ESCUnderlineOn =
      "\x1b"
      "-1";
  seq.ESCUnderlineOff =
      "\x1b"
      "-0";
  EXPECT_EQ(Render(tmpl, MakeData({{"S", {}}}), 20, seq),
            "\x1b"
            "E\x1b"
            "-1abc\x1b"
            "F\x1b"
            "-0z \r\n"
            "\x1b"
            "E\x1b"
            "-1def\x1b"
            "F\x1b"
            "-0  \r\n");
}

// The fixed 20 fills the row, so the resizable column gets 0 and the zero-length column also
// prints nothing. The line stays one row despite maxRows 3.
TEST(RenderTemplate, ZeroWidthColumnPrintsNothingAndDoesNotFail) {
  ColumnSpec full{.length = 20, .fields = {Text("12345678901234567890")}};
  ColumnSpec squeezed{.length = 1, .resizable = true, .fields = {Text("lost")}};
  ColumnSpec zero{.length = 0, .fields = {Text("also lost")}};
  const Variant tmpl = MakeTemplate({{"S", {{.columns = {full, squeezed, zero}, .maxRows = 3}}}});
  EXPECT_EQ(Render(tmpl, MakeData({{"S", {}}})), "12345678901234567890\r\n");
}

// The data must be an array, each section's parameters must be an array, and a parameter value
// must convert to its field type; otherwise VariantError is thrown.
TEST(RenderTemplate, BadDataFailsTheCall) {
  const Variant tmpl = ItemTemplate();
  EXPECT_THROW(Render(tmpl, Variant("not data")), VariantError);
  Variant wrongSectionData = MakeData({{"Item", {}}});
  wrongSectionData.AsArray().At(1, 0) = Variant(5);
  EXPECT_THROW(Render(tmpl, wrongSectionData), VariantError);
  const Variant array(VariantArray::Make2D(1, 1));
  EXPECT_THROW(Render(tmpl, MakeData({{"Item", {{"Price", array}}}})), VariantError);
}

// Two billion rows or a two-billion-wide column fail with TemplateError instead of being rendered.
TEST(RenderTemplate, RefusesLinesPastTheBounds) {
  const Variant tall =
      MakeTemplate({{"S", {{.columns = {}, .minRows = 2000000000, .maxRows = 2000000000}}}});
  EXPECT_THROW(Render(tall, MakeData({{"S", {}}})), TemplateError);
  const Variant wide = MakeTemplate({{"S", {{.columns = {{.length = 2000000000, .fields = {}}}}}}});
  EXPECT_THROW(Render(wide, MakeData({{"S", {}}})), TemplateError);
}

}  // namespace
}  // namespace feliks::templates
