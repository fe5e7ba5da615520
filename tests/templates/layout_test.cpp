/*
 * Tests the layout arithmetic behind rendering. CalcColumnWidths splits a row between fixed and
 * weighted columns. CalcRowCount decides how many rows a line needs. FormatFieldRows cuts one
 * column's text into rows of the column width, using placement and alignment. FormatFieldBlock is
 * checked only to hold exactly rows times width characters. Lengths are counted with text::Length,
 * so a Cyrillic letter counts as one.
 */
#include "templates/layout.h"

#include <gtest/gtest.h>

#include <numeric>

#include "core/text.h"

namespace feliks::templates {
namespace {

// Each column is {resizable, value}: a fixed length when not resizable, a weight when resizable.
struct WidthCase {
  const char* what;
  int rowLength;
  std::vector<ColumnWidthInput> columns;
  std::vector<int> widths;
};

// Worked example: 40 minus the fixed 10 leaves 30, split by weights 1:2 into 10 and 20. The last
// resizable column never takes more than the room left. Rounding 11.5 up to 12 therefore shrinks
// it to 11 (total 23), while rounding 10.5 down leaves one character unused (10 and 10 in 21).
// Negative and zero values take no room.
TEST(CalcColumnWidths, SharesFreeRoomByWeight) {
  const WidthCase cases[] = {
      {"fixed 10 + weights 1 and 2 in 40", 40, {{false, 10}, {true, 1}, {true, 2}}, {10, 10, 20}},
      {"scale 10.5 rounds half to even", 21, {{true, 1}, {true, 1}}, {10, 10}},
      {"scale 11.5 rounds half to even", 23, {{true, 1}, {true, 1}}, {12, 11}},
      {"last column gets what is left", 20, {{true, 1}, {true, 1}, {true, 1}}, {7, 7, 6}},
      {"no resizable columns", 40, {{false, 5}, {false, 7}}, {5, 7}},
      {"fixed columns wider than the row", 10, {{false, 8}, {false, 8}}, {8, 8}},
      // Widths of 0 or less: the column takes no room and prints nothing.
      {"no room left for a resizable column", 20, {{false, 20}, {true, 1}}, {20, 0}},
      {"fixed columns overflow the row", 20, {{false, 25}, {true, 1}, {true, 3}}, {25, 0, 0}},
      {"zero length", 20, {{false, 0}, {true, 1}}, {0, 20}},
      {"negative fixed length takes no room", 20, {{false, -5}, {true, 1}}, {0, 20}},
      {"negative weight does not widen the row", 10, {{true, -1}, {true, 3}}, {0, 10}},
      {"zero weights", 20, {{true, 0}, {true, 0}}, {0, 0}},
      {"Cyrillic row of 32", 32, {{false, 12}, {true, 1}}, {12, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalcColumnWidths(c.columns, c.rowLength), c.widths) << c.what;
  }
}

// Sweeps row lengths 20 to 60 with one fixed column of 7 and weights 3, 5 and 1. The property
// checked is that rounding never makes the columns sum past the row.
TEST(CalcColumnWidths, RowNeverWiderThanRoomForResizableColumns) {
  for (int row = 20; row <= 60; ++row) {
    std::vector<ColumnWidthInput> columns{{false, 7}, {true, 3}, {true, 5}, {true, 1}};
    const auto widths = CalcColumnWidths(columns, row);
    EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0), row) << row;
  }
}

struct RowsCase {
  const char* what;
  std::vector<ColumnRowsInput> columns;
  int minRows;
  int maxRows;
  int rows;
};

// A wrapping column needs the text length divided by the width, rounded up (12 in 5 gives 3). Cut
// and hash placements need 1 row, and width 0 needs none. The largest need is raised to minRows
// and then capped at maxRows, so maxRows wins when the bounds cross. Negative bounds give 0.
TEST(CalcRowCount, NeedClampedBetweenMinAndMax) {
  const RowsCase cases[] = {
      {"12 chars in width 5 wrap to 3, capped at 2", {{5, tpWrap, 12}}, 1, 2, 2},
      {"12 chars in width 5 wrap to 3", {{5, tpWrap, 12}}, 1, 5, 3},
      {"cut placement needs one row", {{5, tpCut, 12}}, 1, 5, 1},
      {"hash placement needs one row", {{5, tpHashes, 12}}, 0, 5, 1},
      {"empty text keeps MinRows", {{5, tpWrap, 0}}, 2, 5, 2},
      {"no columns gives MinRows", {}, 1, 1, 1},
      {"MaxRows wins over MinRows", {{5, tpWrap, 1}}, 4, 2, 2},
      {"largest need of the columns", {{5, tpWrap, 6}, {3, tpWrap, 9}}, 1, 9, 3},
      {"width 0 needs nothing", {{0, tpWrap, 12}}, 1, 5, 1},
      {"negative rows count as none", {}, -3, -1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalcRowCount(c.columns, c.minRows, c.maxRows), c.rows) << c.what;
  }
}

struct BlockCase {
  const char* what;
  std::string text;
  int width;
  int rows;
  int placement;
  int vertical;
  int horizontal;
  std::vector<std::string> expected;
};

// Wrapping counts every character, blanks and CR LF included. When the text exceeds rows times
// width, the horizontal alignment decides what is lost. Left keeps the start, right keeps the end,
// and centre drops from both sides (12 in 10 cells drops A and L). Vertical centring of 1 piece in
// 4 rows puts the odd blank row after it.
TEST(FormatFieldRows, PlacesCutsAndAligns) {
  const BlockCase cases[] = {
      {"wrap, last 2 characters lost",
       "ABCDEFGHIJKL",
       5,
       2,
       tpWrap,
       vaTop,
       haLeft,
       {"ABCDE", "FGHIJ"}},
      {"wrap right-aligned, first 2 lost",
       "ABCDEFGHIJKL",
       5,
       2,
       tpWrap,
       vaTop,
       haRight,
       {"CDEFG", "HIJKL"}},
      {"wrap centred keeps the middle",
       "ABCDEFGHIJKL",
       5,
       2,
       tpWrap,
       vaTop,
       haCenter,
       {"BCDEF", "GHIJK"}},
      {"wrap pads the last piece", "ABCDEFG", 5, 2, tpWrap, vaTop, haLeft, {"ABCDE", "FG   "}},
      {"wrap right pads on the left", "ABCDEFG", 5, 2, tpWrap, vaTop, haRight, {"ABCDE", "   FG"}},
      {"wrap ignores blanks and line breaks",
       "ab cd\r\nef",
       4,
       3,
       tpWrap,
       vaTop,
       haLeft,
       {"ab c", "d\r\ne", "f   "}},
      {"hashes when too long", "12345", 4, 1, tpHashes, vaTop, haLeft, {"####"}},
      {"hash placement fits", "123", 4, 1, tpHashes, vaTop, haRight, {" 123"}},
      {"cut keeps the first", "ABCDEFGH", 4, 1, tpCut, vaTop, haLeft, {"ABCD"}},
      {"cut right keeps the last", "ABCDEFGH", 4, 1, tpCut, vaTop, haRight, {"EFGH"}},
      {"cut centre keeps the middle", "ABCDEFGH", 4, 1, tpCut, vaTop, haCenter, {"CDEF"}},
      {"centre puts the odd blank after", "ab", 5, 1, tpCut, vaTop, haCenter, {" ab  "}},
      {"unknown alignment pads right", "ab", 4, 1, tpCut, vaTop, 7, {"ab  "}},
      {"top: piece then blanks", "x", 3, 3, tpCut, vaTop, haLeft, {"x  ", "   ", "   "}},
      {"bottom: blanks then piece", "x", 3, 3, tpCut, vaBottom, haLeft, {"   ", "   ", "x  "}},
      {"centre of 4 rows: 1 blank before, 2 after",
       "x",
       3,
       4,
       tpCut,
       vaCenter,
       haLeft,
       {"   ", "x  ", "   ", "   "}},
      {"empty text gives blank rows", "", 2, 2, tpWrap, vaTop, haLeft, {"  ", "  "}},
      {"Cyrillic counts characters",
       "Молоко 3,2%",
       6,
       2,
       tpWrap,
       vaTop,
       haLeft,
       {"Молоко", " 3,2% "}},
      {"Cyrillic cut", "Сметана", 4, 1, tpCut, vaTop, haRight, {"тана"}},
      {"width 0 yields nothing", "abc", 0, 2, tpWrap, vaTop, haLeft, {}},
      {"negative width yields nothing", "abc", -3, 2, tpWrap, vaTop, haLeft, {}},
      {"no rows yields nothing", "abc", 3, 0, tpWrap, vaTop, haLeft, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFieldRows(c.text, c.width, c.rows, c.placement, c.vertical, c.horizontal),
              c.expected)
        << c.what;
    // The block is the rows joined: exactly rows x width characters.
    const std::string block =
        FormatFieldBlock(c.text, c.width, c.rows, c.placement, c.vertical, c.horizontal);
    // The expected count is formed only when both dimensions are positive; otherwise the block
    // must be empty.
    const std::size_t cells = c.width > 0 && c.rows > 0 ? std::size_t(c.width * c.rows) : 0;
    EXPECT_EQ(text::Length(block), cells) << c.what;
  }
}

// 2^20 by 2^10 gives 2^30 cells, and a width of two billion is also too large. Both must throw
// TemplateError instead of building the block.
TEST(FormatFieldRows, RefusesBlocksPastTheBound) {
  EXPECT_THROW(FormatFieldRows("x", 1 << 20, 1 << 10, tpWrap, vaTop, haLeft), TemplateError);
  EXPECT_THROW(FormatFieldRows("x", 2000000000, 1, tpCut, vaTop, haLeft), TemplateError);
}

}  // namespace
}  // namespace feliks::templates
