// Windows laid out by structure instead of pixel by pixel: a row of cells whose widths are
// shares of the row, and a table of equal cells filled row by row, in design pixels (96 dots per
// inch with the dialog font, the unit of every `Rect` of a description). The renderer turns
// design pixels into the screen's at its DPI with Scaled(); AnchoredPlace (window_desc.h) does so
// for a control that follows the window's edges.
#pragma once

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
std::vector<Rect> Row(const Rect& band, const std::vector<int>& percents, int gap);

// Cells of the given widths side by side, `gap` apart, the last one ending at `right`: the
// buttons that close a dialog, in the order given.
std::vector<Rect> FromRight(int right, int top, const std::vector<int>& widths, int height,
                            int gap);

// `count` equal cells `perRow` to a row, each row a Row() of equal shares of `band` (whose height
// is a cell's), rows `rowStep` apart from the band's top. `bottom` is the last row's bottom,
// whether that row is full or not.
struct Table {
  std::vector<Rect> cells;
  int bottom = 0;
};
Table Cells(const Rect& band, int count, int perRow, int gap, int rowStep);

}  // namespace feliks::settingsui::layout
