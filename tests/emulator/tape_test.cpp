// The paper tape: what a person reads, line by line, at the model's width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "model_fixture.h"

namespace feliks::emu::testing {
namespace {

// The register's text travels as code page 866, one byte per character, so names are converted
// from UTF-8 before they are sent.
Bytes Oem(std::string_view utf8) {
  const std::string oem = text::Utf8ToCp866(utf8);
  return Bytes(oem.begin(), oem.end());
}

// Prints a short sale: one item with a name line and a discount, paid in cash with change.
void PrintSale(ModelTest& t) {
  // The 7 shows on the receipt as КАССИР 7.
  t.EnterMode(1, 7);
  t.Ok(0x92, B({0x00, 0x01}));
  t.Ok(0x4C, Oem("Молоко 3,2% 1 л"));
  // 8990 prints as 89.90 and 2000 as a quantity of 2: 2 × 89.90 = 179.80.
  t.Sale(8990, 2000);
  // The receipt shows this as СКИДКА =-1.80, taking the total from 179.80 to 178.00.
  t.Ok(0x43, B({0x00, 0x01, 0x01, 0x00, 0, 0, 0, 0x01, 0x80}));
  // Cash of 200.00 against 178.00 leaves change of 22.00.
  t.Ok(0x99, Cat(B({0x00, 0x01}), Amount(20000)));
  t.Ok(0x4A, Cat(B({0x00, 0x01}), Amount(0)));
  t.Ok(0x52);
}

TEST_F(ModelTest, SaleReceiptReadsLikeATillReceipt) {
  PrintSale(*this);
  const std::vector<std::string> expected = {
      "   ДОБРО ПОЖАЛОВАТЬ!",
      "ЗН ККМ 00012345    ДОК 1",
      "14.03.26 10:20  КАССИР 7",
      "        ПРОДАЖА",
      "ЧЕК 1            СМЕНА 1",
      "Молоко 3,2% 1 л",
      "  2 X 89.90      =179.80",
      "СКИДКА            =-1.80",
      "ИТОГ             =178.00",
      "НАЛИЧНЫМИ        =200.00",
      "СДАЧА             =22.00",
      "  СПАСИБО ЗА ПОКУПКУ!",
      "",
  };
  // Streaming the whole tape on failure shows what was printed, not just the first line that
  // differs.
  EXPECT_EQ(model.Tape().Lines(), expected) << model.Tape().Text();
}

class Tape80K : public ModelTest {
 public:
  Tape80K() : ModelTest(ModelKind::kFeliks80K) {}
};

TEST_F(Tape80K, CutDrawerAndBarcodesAreMarked) {
  Ok(0x75);
  Ok(0x80);
  // Twelve digits are sent; the tape shows thirteen, with the EAN-13 check digit. Odd places weigh
  // 1: 4+0+2+4+6+8=24; even places weigh 3: (6+1+3+5+7+9)×3=93; 117 leaves 7 to the next ten, so
  // the check digit is 3.
  Ok(0xC2, B({0x00, '4', '6', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '>'}));
  const std::string qr = "https://check.example/?t=20260314T1020&s=178.00&fn=1";
  Bytes blocks(qr.begin(), qr.end());
  // Padding to 64 bytes splits the text into two 32-byte blocks, sent with 0x15 and 0x25. The tape
  // wraps it at the 40-character width.
  blocks.resize(64, 0);
  Ok(0xC2, Cat(B({0x15}), Bytes(blocks.begin(), blocks.begin() + 32)));
  Ok(0xC2, Cat(B({0x25}), Bytes(blocks.begin() + 32, blocks.end())));
  Ok(0xC2, Cat(B({0x05}), Bytes(32, 0)));
  const std::vector<std::string> expected = {
      "--------------- ✂ ОТРЕЗ ----------------",
      "         [ДЕНЕЖНЫЙ ЯЩИК ОТКРЫТ]",
      "                [EAN-13]",
      "             4601234567893",
      "                [QR-КОД]",
      "https://check.example/?t=20260314T1020&s",
      "=178.00&fn=1",
      "               [/QR-КОД]",
  };
  EXPECT_EQ(model.Tape().Lines(), expected) << model.Tape().Text();
}

// Every kind of document, on both models: no line is wider than the printer.
TEST(TapeWidth, NoLineExceedsTheModelsWidth) {
  for (ModelKind kind : {ModelKind::kFeliksRMK, ModelKind::kFeliks80K}) {
    // TestBody is pure in testing::Test, so this local subclass gives it an empty body and lets
    // one test build a fixture for each model.
    struct Run : ModelTest {
      explicit Run(ModelKind k) : ModelTest(k) {}
      void TestBody() override {}
    } t(kind);
    const std::size_t width = DescribeModel(kind).lineWidth;
    t.EnterMode(4);
    t.Ok(0x50, Cat(B({6, 0, 2, 1}), Bytes(width, 0xAE)));  // a header line of full width
    t.Ok(0x52);
    PrintSale(t);
    t.EnterMode(1);
    // An eight-digit amount gives the widest amount a line has to hold.
    t.Ok(0x49, Cat(B({0x00}), Amount(99999999)));
    // 42 characters are wider than either model's line, so they must wrap.
    t.Ok(0x4C, Bytes(42, 0x8A));  // 42 Cyrillic characters wrap
    t.Ok(0x52);
    t.EnterMode(2);
    t.Ok(0x67, B({0x01}));
    t.Ok(0x52);
    t.EnterMode(3);
    t.Ok(0x5A);
    t.Ok(0x52);
    t.EnterMode(6);
    t.Ok(0xAD, B({0x00, 0x00, 0x01, 0x00, 0x01}));
    t.Ok(0xAC, B({0x01, 0x01, 0x01, 0x26, 0x31, 0x12, 0x26}));
    t.Ok(0x52);
    // text::Length counts characters, not UTF-8 bytes, since each Cyrillic letter takes two bytes.
    for (const std::string& line : t.model.Tape().Lines())
      EXPECT_LE(text::Length(line), width) << DescribeModel(kind).alias << ": " << line;
  }
}

TEST(PaperTapeLayout, PairsWrapsAndCentresCountCharacters) {
  PaperTape tape(24);
  // The value stays whole at the right: 24 − 5 for "=1.00" − 1 space leaves 18 characters of the
  // name, "ОЧЕНЬ ДЛИННОЕ НАЗВ".
  tape.PrintPair("ОЧЕНЬ ДЛИННОЕ НАЗВАНИЕ ТОВАРА", "=1.00");
  // 27 letters wrap to 24 and 3.
  tape.Print("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩ");
  // (24 − 4) / 2 = 10 leading spaces, with no padding after the word.
  tape.PrintCentered("ИТОГ");
  const std::vector<std::string> expected = {
      "ОЧЕНЬ ДЛИННОЕ НАЗВ =1.00",
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦ",
      "ЧШЩ",
      "          ИТОГ",
  };
  EXPECT_EQ(tape.Lines(), expected);
}

TEST_F(ModelTest, ControlCharactersFromTheWireDoNotReachTheTerminal) {
  // ESC and BEL each print as '?', so an escape sequence shows as text and cannot act on a
  // terminal.
  Ok(0x4C, B({'A', 0x1B, '[', '2', 'J', 0x07, 'B'}));
  const std::string qr = "x\x1b]0;title\x07\xc2\x9b";
  Bytes block(qr.begin(), qr.end());
  block.resize(32, 0);
  Ok(0xC2, Cat(B({0x15}), block));
  Ok(0xC2, Cat(B({0x05}), Bytes(32, 0)));
  const std::vector<std::string> lines = model.Tape().Lines();
  // Four lines: the text line, the opening QR mark, the QR data and the closing mark.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "A?[2J?B");
  // ESC and BEL become one '?' each, and the two bytes C2 9B, one control character in UTF-8, also
  // become a single '?'.
  EXPECT_EQ(lines[2], "x?]0;title??");
}

}  // namespace
}  // namespace feliks::emu::testing
