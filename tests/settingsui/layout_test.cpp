// Laying windows out by structure: shares of a row, tables of equal cells whatever their count,
// and design pixels turned into the screen's at other DPI settings.
#include "settingsui/layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace feliks::settingsui::layout {
namespace {

TEST(LayoutRow, SharesOfTheBandLessTheGapsEndOnItsRightEdge) {
  struct Case {
    const char* what;
    Rect band;
    std::vector<int> percents;
    int gap;
    std::vector<Rect> cells;
  };
  const Case cases[] = {
      {"two halves", {16, 40, 300, 23}, {50, 50}, 8, {{16, 40, 146, 23}, {170, 40, 146, 23}}},
      {"one whole", {8, 0, 100, 20}, {100}, 8, {{8, 0, 100, 20}}},
      {"a quarter, a quarter, a half",
       {0, 0, 412, 10},
       {25, 25, 50},
       6,
       {{0, 0, 100, 10}, {106, 0, 100, 10}, {212, 0, 200, 10}}},
      // 100 pixels in thirds: rounding goes to the last cell, the right edge stays.
      {"thirds that do not divide",
       {0, 0, 100, 10},
       {33, 33, 34},
       0,
       {{0, 0, 33, 10}, {33, 0, 33, 10}, {66, 0, 34, 10}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Row(c.band, c.percents, c.gap), c.cells) << c.what;
    const Rect last = Row(c.band, c.percents, c.gap).back();
    EXPECT_EQ(last.left + last.width, c.band.left + c.band.width) << c.what;
  }
}

TEST(LayoutRow, SharesThatDoNotMakeTheWholeRowAreRefused) {
  EXPECT_THROW(Row({0, 0, 100, 10}, {50, 40}, 0), std::invalid_argument);
  EXPECT_THROW(Row({0, 0, 100, 10}, {}, 0), std::invalid_argument);
  EXPECT_THROW(Row({0, 0, 100, 10}, {120, -20}, 0), std::invalid_argument);
}

TEST(LayoutFromRight, ButtonsThatCloseADialogEndAtTheRightEdge) {
  EXPECT_EQ(FromRight(294, 100, {75, 75}, 25, 6),
            (std::vector<Rect>{{138, 100, 75, 25}, {219, 100, 75, 25}}));
  EXPECT_EQ(FromRight(511, 7, {75}, 23, 6), (std::vector<Rect>{{436, 7, 75, 23}}));
  EXPECT_TRUE(FromRight(100, 0, {}, 23, 6).empty());
}

// The page's buttons, two to a row: an odd count ends with a row of one, and the table's bottom
// is that row's, so a frame drawn around the table holds every button.
TEST(LayoutCells, RowByRowAndTheLastRowCountsFullOrNot) {
  const Rect band{16, 44, 300, 23};
  for (int count = 0; count <= 7; ++count) {
    const Table table = Cells(band, count, 2, 8, 29);
    ASSERT_EQ(table.cells.size(), static_cast<std::size_t>(count));
    const int rows = (count + 1) / 2;
    EXPECT_EQ(table.bottom, count == 0 ? band.top : band.top + (rows - 1) * 29 + 23) << count;
    for (int i = 0; i < count; ++i) {
      const Rect& cell = table.cells[static_cast<std::size_t>(i)];
      EXPECT_EQ(cell.top, band.top + (i / 2) * 29) << count << " cells, cell " << i;
      EXPECT_EQ(cell.left, i % 2 == 0 ? 16 : 170) << count << " cells, cell " << i;
      EXPECT_EQ(cell.width, 146);
      EXPECT_LE(cell.top + cell.height, table.bottom) << count << " cells, cell " << i;
    }
  }
  EXPECT_THROW(Cells(band, 3, 3, 8, 29), std::invalid_argument) << "100 % in thirds";
  EXPECT_THROW(Cells(band, 3, 0, 8, 29), std::invalid_argument);
}

TEST(LayoutDpi, DesignPixelsAtOtherSettings) {
  EXPECT_EQ(Scaled(Rect{8, 8, 75, 23}, kDesignDpi), (Rect{8, 8, 75, 23}));
  EXPECT_EQ(Scaled(Rect{8, 8, 75, 23}, 144),
            (Rect{12, 12, 113, 35}));  // edges 124.5 and 46.5 round up
  EXPECT_EQ(Scaled(Size{519, 160}, 120), (Size{649, 200}));
  EXPECT_EQ(Unscaled(Size{649, 200}, 120), (Size{519, 160}));
  EXPECT_EQ(Scaled(-3, 144), -5);
  // Neighbours stay neighbours: each edge is scaled, not each width.
  for (int dpi : {96, 120, 144, 168, 192}) {
    const Rect a = Scaled(Rect{8, 8, 75, 23}, dpi);
    const Rect b = Scaled(Rect{83, 8, 75, 23}, dpi);
    EXPECT_EQ(a.left + a.width, b.left) << dpi;
  }
}

TEST(LayoutDpi, AnchoredPlaceKeepsTheScaledDistanceToItsEdges) {
  ControlDesc button;
  button.place = {100, 50, 75, 25};
  struct Case {
    unsigned anchors;
    int dpi;
    Size now;
    Rect expected;
  };
  const Case cases[] = {
      {kAnchorLeft | kAnchorTop, 96, {300, 200}, {100, 50, 75, 25}},
      {kAnchorRight | kAnchorBottom, 96, {300, 200}, {200, 150, 75, 25}},
      {kAnchorLeft | kAnchorRight | kAnchorTop, 96, {300, 100}, {100, 50, 175, 25}},
      // At 144 dpi the window's designed 200x100 is 300x150 pixels.
      {kAnchorLeft | kAnchorTop, 144, {300, 150}, {150, 75, 113, 38}},
      {kAnchorRight | kAnchorBottom, 144, {360, 200}, {210, 125, 113, 38}},
      {kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom,
       144,
       {330, 160},
       {150, 75, 143, 48}},
  };
  for (const Case& c : cases) {
    button.anchors = c.anchors;
    EXPECT_EQ(AnchoredPlace(button, Size{200, 100}, c.now, c.dpi), c.expected)
        << "anchors " << c.anchors << " at " << c.dpi << " dpi";
  }
}

}  // namespace
}  // namespace feliks::settingsui::layout
