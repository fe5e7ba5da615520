// Windows laid out by structure instead of pixel by pixel: a row of cells whose widths are
// shares of the row, and a table of equal cells filled row by row, in design pixels (96 dots per
// inch with the dialog font, the unit of every `Rect` of a description). The renderer turns
// design pixels into the screen's at its DPI with Scaled(); AnchoredPlace (window_desc.h) does so
// for a control that follows the window's edges.
#pragma once

#include <cstddef>
#include <vector>

#include "settingsui/window_desc.h"

namespace feliks::settingsui::layout {

// `value` design pixels at `dpi`, to the nearest pixel (halves away from zero).
int Scaled(int value, int dpi);
// The edges scaled, so that controls side by side at 96 dpi stay side by side at any DPI.
Rect Scaled(const Rect& place, int dpi);
Size Scaled(Size size, int dpi);
// Back from the screen's pixels at `dpi` to design pixels (a window sized by its user).
int Unscaled(int value, int dpi);
Size Unscaled(Size size, int dpi);

// Where a control lies, in the screen's pixels at `dpi`, once its window's client area went from
// `designed` (design pixels) to `now` (the screen's pixels): it keeps its distance to the edges
// it is anchored to (to both sides: it stretches).
Rect AnchoredPlace(const ControlDesc& control, Size designed, Size now, int dpi = kDesignDpi);

// Cells across `band` (its left, top, width and height) in order: each takes its share of the
// band's width less the gaps between neighbours, `percents` adding up to 100; the last one ends
// on the band's right edge, so rounding never leaves a gap there.
std::vector<Rect> Shares(const Rect& band, const std::vector<int>& percents, int gap);

// Cells of the given widths side by side, `gap` apart, the last one ending at `right`: the
// buttons that close a dialog, in the order given.
std::vector<Rect> FromRight(int right, int top, const std::vector<int>& widths, int height,
                            int gap);

// `count` equal cells `perRow` to a row, each row Shares() of equal shares of `band` (whose height
// is a cell's), rows `rowStep` apart from the band's top. `bottom` is the last row's bottom,
// whether that row is full or not.
struct Table {
  std::vector<Rect> cells;
  int bottom = 0;
};
Table Cells(const Rect& band, int count, int perRow, int gap, int rowStep);

// A cell of a row: a control's own width (a standard size, or what its caption measures in the
// dialog font), or a share of what the row has left once those widths and the gaps are taken.
struct Width {
  int fixed = 0;    // design pixels; 0: a share
  int percent = 0;  // of the room left
  int gap = -1;     // to the cell before it; -1: the row's
  // The same cell closer to (or further from) the one before, e.g. a field after its caption.
  constexpr Width After(int pixels) const { return Width{fixed, percent, pixels}; }
};
constexpr Width Fixed(int pixels) {
  return Width{pixels, 0, -1};
}
constexpr Width Share(int percent) {
  return Width{0, percent, -1};
}
// Whatever the row has left: a spacer that pushes what follows to the right edge, or a control
// that fills the row.
constexpr Width Rest() {
  return Share(100);
}

// Cells across `band` in order, `gap` apart (unless a cell sets its own). Fixed cells take their
// widths; the shares split what remains and must add up to 100, the last ending on the band's
// right edge. A row of fixed cells only starts at the band's left and may end short of its right.
// Throws std::invalid_argument when the fixed cells do not fit or the shares do not add up.
std::vector<Rect> Row(const Rect& band, const std::vector<Width>& cells, int gap);
// The width a row of these cells needs: its fixed cells and gaps (shares need nothing), so that
// a window can be as wide as its widest row.
int Across(const std::vector<Width>& cells, int gap);

// `height` tall in the middle of `cell` (a label or an edit in a taller row; halves go up), or
// at its top (a drop-down list, whose dropped list opens below it).
Rect Middle(const Rect& cell, int height);
Rect Top(const Rect& cell, int height);
// `cell` less the given margins.
Rect Inset(const Rect& cell, int left, int top, int right, int bottom);

// Rows from top to bottom across a band (a window less its margins, a group box less its
// insets, a column of another flow), `rowGap` apart, the cells of a row `cellGap` apart: a
// window described as rows of cells, none of its controls placed by a hand-set pixel.
class Flow {
 public:
  Flow(int left, int top, int width, int rowGap, int cellGap);

  // The next row, `height` tall, `rowGap` below the last one (none above the first), its cells
  // across the band as Row() lays them out.
  std::vector<Rect> Next(const std::vector<Width>& cells, int height);
  // The same `gapBefore` below the last row: a footer band that follows straight on.
  std::vector<Rect> Next(const std::vector<Width>& cells, int height, int gapBefore);
  // One cell across the whole band.
  Rect Line(int height) { return Next({Rest()}, height)[0]; }
  // `count` equal cells `perRow` to a row (the last row may be short), rows `height` tall.
  std::vector<Rect> Table(int count, int perRow, int height);

  // A box in this flow (a group box, or check boxes set in from the margin) across the band or
  // over `column` (a cell of one of its rows, for its left and width), its first row `top` below
  // the box's top and its rows `side` in from its sides, `rowGap` apart (their cells as this
  // flow's). The box's top is where this flow's next row would be.
  Flow Open(int top, int side, int rowGap) const;
  Flow Open(const Rect& column, int top, int side, int rowGap) const;
  // The box opened as `inner`, down to `bottom` below its last row: its place. This flow goes on
  // below it, as below a row.
  Rect Close(const Flow& inner, int bottom);

  int Left() const { return left_; }
  int BandWidth() const { return width_; }
  // The last row's bottom (the flow's top before its first row).
  int Bottom() const { return bottom_; }

 private:
  int TopOfNext(int gapBefore) const { return rows_ == 0 ? top_ : bottom_ + gapBefore; }

  int left_;
  int top_;
  int width_;
  int rowGap_;
  int cellGap_;
  int bottom_;
  int rows_ = 0;
  // For a box: its own left, width and top.
  Rect box_;
};

// A control as laid out on the screen, for FitToText: its place now, the width its text needs in
// the window's font there (0: a control not fitted to its text) and whether it is a frame, a
// band, tabs or a page host that other controls lie on.
struct Laid {
  Rect place;
  int measured = 0;
  bool holds = false;
};
// Text does not grow exactly with the DPI: each control whose text measures wider than its place
// takes the measured width, unless the wider place would cover a control (what controls lie on
// aside) that its place did not. In order, each seeing the widths taken before it. Answers the
// indexes of the controls widened.
std::vector<std::size_t> FitToText(std::vector<Laid>& controls);

// The description as the renderer lays it out at `dpi`: every place and the window's sizes
// scaled as the renderer scales them (Scaled above), for checking a window at other settings.
WindowDesc Scaled(const WindowDesc& description, int dpi);

}  // namespace feliks::settingsui::layout
