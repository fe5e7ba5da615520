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
    EXPECT_EQ(Shares(c.band, c.percents, c.gap), c.cells) << c.what;
    const Rect last = Shares(c.band, c.percents, c.gap).back();
    EXPECT_EQ(last.left + last.width, c.band.left + c.band.width) << c.what;
  }
}

TEST(LayoutRow, SharesThatDoNotMakeTheWholeRowAreRefused) {
  EXPECT_THROW(Shares({0, 0, 100, 10}, {50, 40}, 0), std::invalid_argument);
  EXPECT_THROW(Shares({0, 0, 100, 10}, {}, 0), std::invalid_argument);
  EXPECT_THROW(Shares({0, 0, 100, 10}, {120, -20}, 0), std::invalid_argument);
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

// A row of cells of the dialog font's own widths and shares of what is left: the reports' row
// as wide as its cells, buttons pushed to the right by the rest, a field closer to its caption.
TEST(LayoutRowOfWidths, FixedWidthsSharesAndTheRest) {
  struct Case {
    const char* what;
    Rect band;
    std::vector<Width> cells;
    int gap;
    std::vector<Rect> placed;
  };
  const Case cases[] = {
      {"fixed cells from the left, the row ending short",
       {8, 8, 300, 23},
       {Fixed(95), Fixed(95)},
       8,
       {{8, 8, 95, 23}, {111, 8, 95, 23}}},
      {"the rest pushes the closing buttons to the right, the second closer",
       {8, 100, 308, 25},
       {Fixed(109), Rest(), Fixed(75), Fixed(75).After(6)},
       8,
       {{8, 100, 109, 25}, {125, 100, 27, 25}, {160, 100, 75, 25}, {241, 100, 75, 25}}},
      {"a caption and the field that fills the row",
       {8, 281, 349, 23},
       {Fixed(66), Rest()},
       8,
       {{8, 281, 66, 23}, {82, 281, 275, 23}}},
      {"a caption just before its field",
       {16, 57, 487, 23},
       {Fixed(18), Fixed(94).After(4)},
       8,
       {{16, 57, 18, 23}, {38, 57, 94, 23}}},
      {"shares of what the fixed cells leave, rounding to the last share",
       {0, 0, 110, 10},
       {Fixed(10), Share(33), Share(67)},
       0,
       {{0, 0, 10, 10}, {10, 0, 33, 10}, {43, 0, 67, 10}}},
      {"a fixed cell after the shares",
       {0, 0, 100, 10},
       {Share(50), Share(50), Fixed(20)},
       5,
       {{0, 0, 35, 10}, {40, 0, 35, 10}, {80, 0, 20, 10}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Row(c.band, c.cells, c.gap), c.placed) << c.what;
  }
  // What a window needs across for such a row.
  EXPECT_EQ(
      Across({Fixed(152), Fixed(18), Fixed(94).After(4), Fixed(18), Fixed(94).After(4), Fixed(79)},
             8),
      487);
  EXPECT_EQ(Across({Fixed(66), Rest()}, 8), 74);
  EXPECT_EQ(Across({}, 8), 0);
}

TEST(LayoutRowOfWidths, CellsThatCannotBeLaidOutAreRefused) {
  const Rect band{0, 0, 100, 10};
  EXPECT_THROW(Row(band, {Fixed(60), Fixed(50)}, 0), std::invalid_argument) << "too wide";
  EXPECT_THROW(Row(band, {Fixed(50), Fixed(50)}, 1), std::invalid_argument) << "the gap";
  EXPECT_THROW(Row(band, {Share(50), Share(40)}, 0), std::invalid_argument);
  EXPECT_THROW(Row(band, {Width{}}, 0), std::invalid_argument) << "neither width nor share";
  EXPECT_THROW(Row(band, {Width{10, 50, -1}}, 0), std::invalid_argument) << "both";
  EXPECT_THROW(Row(band, {Fixed(-5)}, 0), std::invalid_argument);
}

// Rows down a window, a frame whose rows lie inside it, a column of one row holding a box of
// its own: a window of these needs no pixel but its controls' own sizes.
TEST(LayoutFlow, RowsFramesAndColumns) {
  Flow rows(8, 8, 303, 8, 8);
  EXPECT_EQ(rows.Next({Fixed(95), Fixed(95)}, 23),
            (std::vector<Rect>{{8, 8, 95, 23}, {111, 8, 95, 23}}));
  // A frame: its caption's room, rows set in from its sides and closer together.
  Flow framed = rows.Open(18, 8, 6);
  EXPECT_EQ(framed.Line(23), (Rect{16, 57, 287, 23}));
  EXPECT_EQ(framed.Line(23), (Rect{16, 86, 287, 23}));
  EXPECT_EQ(rows.Close(framed, 8), (Rect{8, 39, 303, 78}));
  // The frame is a row of the window: the next comes a gap below it.
  const std::vector<Rect> beside = rows.Next({Fixed(75), Rest()}, 50);
  EXPECT_EQ(beside[1], (Rect{91, 125, 220, 50}));
  // A column under the second cell; an empty box is as tall as its insets.
  Flow column = rows.Open(beside[1], 0, 0, 4);
  EXPECT_EQ(column.Next({Fixed(100)}, 17)[0], (Rect{91, 183, 100, 17}));
  EXPECT_EQ(column.Next({Fixed(120)}, 17)[0], (Rect{91, 204, 120, 17}));
  EXPECT_EQ(rows.Close(column, 0), (Rect{91, 183, 220, 38}));
  Flow empty = rows.Open(18, 8, 6);
  EXPECT_EQ(rows.Close(empty, 8), (Rect{8, 229, 303, 26}));
  // A footer that follows straight on.
  EXPECT_EQ(rows.Next({Rest()}, 41, 0)[0], (Rect{8, 255, 303, 41}));
  EXPECT_EQ(rows.Bottom(), 296);
}

// Equal cells so many to a row: an odd count leaves the last row short, never a cell outside the
// rows counted.
TEST(LayoutFlow, TablesOfOddAndEvenCounts) {
  struct Case {
    int count;
    int perRow;
    int bottom;
    Rect last;
  };
  const Case cases[] = {
      {1, 2, 23, {0, 0, 146, 23}},
      {2, 2, 23, {154, 0, 146, 23}},
      {3, 2, 52, {0, 29, 146, 23}},
      {5, 2, 81, {0, 58, 146, 23}},
      {7, 4, 52, {154, 29, 69, 23}},
      {3, 1, 81, {0, 58, 300, 23}},
      {0, 2, 0, {}},
  };
  for (const Case& c : cases) {
    Flow rows(0, 0, 300, 6, 8);
    const std::vector<Rect> cells = rows.Table(c.count, c.perRow, 23);
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(rows.Bottom(), c.bottom) << c.count << " by " << c.perRow;
    if (c.count > 0) EXPECT_EQ(cells.back(), c.last) << c.count << " by " << c.perRow;
  }
}

TEST(LayoutPlace, MiddleTopAndInset) {
  EXPECT_EQ(Middle(Rect{16, 26, 50, 23}, 13), (Rect{16, 31, 50, 13}));
  EXPECT_EQ(Middle(Rect{74, 84, 42, 23}, 21), (Rect{74, 85, 42, 21}));
  EXPECT_EQ(Middle(Rect{8, 322, 308, 53}, 25), (Rect{8, 336, 308, 25}));
  EXPECT_EQ(Top(Rect{74, 26, 146, 23}, 21), (Rect{74, 26, 146, 21}));
  EXPECT_EQ(Inset(Rect{0, 0, 324, 36}, 4, 2, 6, 2), (Rect{4, 2, 314, 32}));
}

// Labels whose text measures wider than their place at another DPI: widened where nothing else
// lies, left as they are where the wider place would cover a neighbour.
TEST(LayoutFitToText, MeasuredTextWidensALabelWhereTheRowIsFree) {
  struct Case {
    const char* what;
    std::vector<Laid> controls;
    std::vector<std::size_t> widened;
    std::vector<Rect> places;
  };
  const Rect label{24, 46, 75, 20};
  const Case cases[] = {
      {"fits already", {{label, 70}}, {}, {label}},
      {"not measured", {{label, 0}}, {}, {label}},
      {"free room to the right", {{label, 90}}, {0}, {{24, 46, 90, 20}}},
      {"a field in the way", {{label, 90}, {{111, 46, 219, 32}}}, {}, {label, {111, 46, 219, 32}}},
      {"a field beyond the text",
       {{label, 80}, {{111, 46, 219, 32}}},
       {0},
       {{24, 46, 80, 20}, {111, 46, 219, 32}}},
      {"the frame it lies on is no neighbour",
       {{{12, 12, 400, 200}, 0, true}, {label, 90}},
       {1},
       {{12, 12, 400, 200}, {24, 46, 90, 20}}},
      {"a neighbour it overlapped before does not stop it",
       {{label, 90}, {{90, 46, 10, 20}}},
       {0},
       {{24, 46, 90, 20}, {90, 46, 10, 20}}},
      {"two labels in a row, each into the room before the next",
       {{label, 120}, {{150, 46, 75, 20}, 80}},
       {0, 1},
       {{24, 46, 120, 20}, {150, 46, 80, 20}}},
  };
  for (const Case& c : cases) {
    std::vector<Laid> controls = c.controls;
    EXPECT_EQ(FitToText(controls), c.widened) << c.what;
    ASSERT_EQ(controls.size(), c.places.size());
    for (std::size_t i = 0; i < controls.size(); ++i)
      EXPECT_EQ(controls[i].place, c.places[i]) << c.what << ", control " << i;
  }
}

TEST(LayoutDpi, AWholeDescriptionScaled) {
  WindowDesc d;
  d.clientSize = {519, 156};
  d.minimumSize = {320, 400};
  ControlDesc grid;
  grid.place = {8, 8, 75, 23};
  grid.columns = {{"", 24}, {"", 0}};
  d.controls = {grid};
  const WindowDesc scaled = Scaled(d, 144);
  EXPECT_EQ(scaled.clientSize, (Size{779, 234}));
  EXPECT_EQ(scaled.minimumSize, (Size{480, 600}));
  EXPECT_EQ(scaled.controls[0].place, (Rect{12, 12, 113, 35}));
  EXPECT_EQ(scaled.controls[0].columns[0].width, 36);
  EXPECT_EQ(scaled.controls[0].columns[1].width, 0) << "the rest of the grid stays the rest";
  EXPECT_EQ(Scaled(d, kDesignDpi).controls[0].place, d.controls[0].place);
}

}  // namespace
}  // namespace feliks::settingsui::layout
