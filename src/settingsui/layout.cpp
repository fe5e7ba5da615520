/*
 * Turns design-time places into pixels at a given dpi and lays out controls in rows. Scaled and
 * Unscaled round to the nearest pixel, halves away from zero, and the WindowDesc overload applies
 * Scaled to the client size, the minimum size, every place and every column width. Row splits a
 * band between fixed widths and percent shares; Shares, Cells and Flow build on it. Flow stacks
 * rows downward, keeps the bottom of the last row, and wraps rows in a box through Open and Close.
 * AnchoredPlace moves or stretches a scaled place by how far the window differs from its scaled
 * design size, and FitToText widens controls whose text needs more room.
 */
#include "settingsui/layout.h"

#include <stdexcept>

namespace feliks::settingsui::layout {

// The product is formed in long long, and a negative value scales as the mirror of its positive,
// so -x always gives -Scaled(x).
int Scaled(int value, int dpi) {
  if (dpi == kDesignDpi) return value;
  const long long scaled = static_cast<long long>(value) * dpi;
  const long long half = kDesignDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi
                                      : -((-scaled + half) / kDesignDpi));
}

// The edges are scaled rather than the width, so two places that share an edge still share it
// after rounding.
Rect Scaled(const Rect& place, int dpi) {
  const int left = Scaled(place.left, dpi);
  const int top = Scaled(place.top, dpi);
  return Rect{left, top, Scaled(place.left + place.width, dpi) - left,
              Scaled(place.top + place.height, dpi) - top};
}

Size Scaled(Size size, int dpi) {
  return Size{Scaled(size.width, dpi), Scaled(size.height, dpi)};
}

// A dpi of zero or less returns the value unchanged rather than dividing by it.
int Unscaled(int value, int dpi) {
  if (dpi == kDesignDpi || dpi <= 0) return value;
  const long long scaled = static_cast<long long>(value) * kDesignDpi;
  return static_cast<int>(scaled >= 0 ? (scaled + dpi / 2) / dpi : -((-scaled + dpi / 2) / dpi));
}

Size Unscaled(Size size, int dpi) {
  return Size{Unscaled(size.width, dpi), Unscaled(size.height, dpi)};
}

// The differences dx and dy are negative when the window is smaller than its scaled design size.
// Left plus Right stretches, Right alone moves, and no side anchor keeps the place: with a scaled
// width of 400, a window now 500 wide and Right alone, left grows by 100.
Rect AnchoredPlace(const ControlDesc& control, Size designed, Size now, int dpi) {
  const Size scaled = Scaled(designed, dpi);
  const int dx = now.width - scaled.width;
  const int dy = now.height - scaled.height;
  Rect r = Scaled(control.place, dpi);
  const unsigned a = control.anchors;
  if ((a & kAnchorLeft) != 0 && (a & kAnchorRight) != 0) {
    r.width += dx;
  } else if ((a & kAnchorRight) != 0) {
    r.left += dx;
  }
  if ((a & kAnchorTop) != 0 && (a & kAnchorBottom) != 0) {
    r.height += dy;
  } else if ((a & kAnchorBottom) != 0) {
    r.top += dy;
  }
  return r;
}

// Zero and negative shares are rejected here; Row checks that the shares add up to 100.
std::vector<Rect> Shares(const Rect& band, const std::vector<int>& percents, int gap) {
  if (percents.empty()) throw std::invalid_argument("the shares of a row must add up to 100 %");
  std::vector<Width> cells;
  for (int percent : percents) {
    if (percent <= 0) throw std::invalid_argument("a cell's share must be above 0 %");
    cells.push_back(Share(percent));
  }
  return Row(band, cells, gap);
}

// Cells run left to right and end at `right`: with right 300, widths {75, 75} and gap 6 they start
// at 144 and 225.
std::vector<Rect> FromRight(int right, int top, const std::vector<int>& widths, int height,
                            int gap) {
  int left = right;
  for (int width : widths) left -= width;
  left -= gap * static_cast<int>(widths.empty() ? 0 : widths.size() - 1);
  std::vector<Rect> cells;
  for (int width : widths) {
    cells.push_back(Rect{left, top, width, height});
    left += width + gap;
  }
  return cells;
}

// The row gap is rowStep minus the row height, so a row's height plus the gap equals rowStep.
Table Cells(const Rect& band, int count, int perRow, int gap, int rowStep) {
  Flow rows(band.left, band.top, band.width, rowStep - band.height, gap);
  Table table;
  table.cells = rows.Table(count, perRow, band.height);
  table.bottom = rows.Bottom();
  return table;
}

std::vector<Rect> Row(const Rect& band, const std::vector<Width>& cells, int gap) {
  int fixed = 0;
  int percents = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Width& cell = cells[i];
    // Each cell must have exactly one of a positive width or a positive share; a cell's own gap
    // below 0 means the row's `gap`.
    if (cell.fixed < 0 || cell.percent < 0 || (cell.fixed == 0) == (cell.percent == 0))
      throw std::invalid_argument("a cell is either a width or a share above 0");
    fixed += cell.fixed + (i == 0 ? 0 : (cell.gap < 0 ? gap : cell.gap));
    percents += cell.percent;
  }
  if (percents != 0 && percents != 100)
    throw std::invalid_argument("the shares of a row must add up to 100 %");
  const int room = band.width - fixed;
  if (room < 0) throw std::invalid_argument("the cells of a row are wider than the row");
  std::vector<Rect> placed;
  int left = band.left;
  int shares = 0;  // the shares so far, and the room they took
  int taken = 0;
  int sharesLeft = percents;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Width& cell = cells[i];
    if (i > 0) left += cell.gap < 0 ? gap : cell.gap;
    int width = cell.fixed;
    if (cell.percent > 0) {
      shares += cell.percent;
      sharesLeft -= cell.percent;
      // Each share's edge from the shares so far, so rounding never adds up along the row; the
      // last share takes what rounding left.
      const int edge = sharesLeft == 0 ? room : room * shares / 100;
      width = edge - taken;
      taken = edge;
    }
    placed.push_back(Rect{left, band.top, width, band.height});
    left += width;
  }
  return placed;
}

// Sums only fixed widths and gaps; shares add nothing.
int Across(const std::vector<Width>& cells, int gap) {
  int width = 0;
  for (std::size_t i = 0; i < cells.size(); ++i)
    width += cells[i].fixed + (i == 0 ? 0 : (cells[i].gap < 0 ? gap : cells[i].gap));
  return width;
}

// An odd leftover rounds toward the top: a 20-high control in a 25-high cell lies 2 below its top.
Rect Middle(const Rect& cell, int height) {
  return Rect{cell.left, cell.top + (cell.height - height) / 2, cell.width, height};
}

Rect Top(const Rect& cell, int height) {
  return Rect{cell.left, cell.top, cell.width, height};
}

Rect Inset(const Rect& cell, int left, int top, int right, int bottom) {
  return Rect{cell.left + left, cell.top + top, cell.width - left - right,
              cell.height - top - bottom};
}

// bottom_ starts at `top`, and box_ starts with zero height until Close sizes it.
Flow::Flow(int left, int top, int width, int rowGap, int cellGap)
    : left_(left),
      top_(top),
      width_(width),
      rowGap_(rowGap),
      cellGap_(cellGap),
      bottom_(top),
      box_{left, top, width, 0} {}

std::vector<Rect> Flow::Next(const std::vector<Width>& cells, int height) {
  return Next(cells, height, rowGap_);
}

// Each placed row moves bottom_ to its lower edge and counts as one row.
std::vector<Rect> Flow::Next(const std::vector<Width>& cells, int height, int gapBefore) {
  const int top = TopOfNext(gapBefore);
  std::vector<Rect> placed = layout::Row(Rect{left_, top, width_, height}, cells, cellGap_);
  bottom_ = top + height;
  ++rows_;
  return placed;
}

// perRow must divide 100 (for example 2, 4 or 5). With count 5 and perRow 2 there are three rows,
// and the last row gives one cell.
std::vector<Rect> Flow::Table(int count, int perRow, int height) {
  if (perRow <= 0 || 100 % perRow != 0)
    throw std::invalid_argument("a table's row must split 100 % evenly");
  const std::vector<Width> row(static_cast<std::size_t>(perRow), Share(100 / perRow));
  std::vector<Rect> cells;
  for (int i = 0; i < count; i += perRow) {
    const std::vector<Rect> across = Next(row, height);
    for (int k = 0; k < perRow && i + k < count; ++k)
      cells.push_back(across[static_cast<std::size_t>(k)]);
  }
  return cells;
}

Flow Flow::Open(int top, int side, int rowGap) const {
  return Open(Rect{left_, 0, width_, 0}, top, side, rowGap);
}

// The box starts where this flow's next row would start; the inner flow is inset by `side` on both
// sides and by `top`, and its row gap is `rowGap`.
Flow Flow::Open(const Rect& column, int top, int side, int rowGap) const {
  const int boxTop = TopOfNext(rowGap_);
  Flow inner(column.left + side, boxTop + top, column.width - 2 * side, rowGap, cellGap_);
  inner.box_ = Rect{column.left, boxTop, column.width, 0};
  return inner;
}

// The box reaches the inner flow's bottom plus `bottom`, and this flow continues below it as if
// the box were one row.
Rect Flow::Close(const Flow& inner, int bottom) {
  Rect box = inner.box_;
  box.height = inner.bottom_ + bottom - box.top;
  bottom_ = box.top + box.height;
  ++rows_;
  return box;
}

// A control is widened to its measured width in place, keeping its left edge, only if the wider
// place covers no control outside the containers that it did not already overlap. Later controls
// are tested against places already widened. The indices of the widened controls are returned.
std::vector<std::size_t> FitToText(std::vector<Laid>& controls) {
  const auto overlaps = [](const Rect& a, const Rect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
  };
  std::vector<std::size_t> widened;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    Laid& c = controls[i];
    if (c.measured <= c.place.width) continue;
    Rect wider = c.place;
    wider.width = c.measured;
    bool free = true;
    for (std::size_t k = 0; k < controls.size() && free; ++k) {
      const Laid& other = controls[k];
      if (k == i || other.holds) continue;
      if (overlaps(wider, other.place) && !overlaps(c.place, other.place)) free = false;
    }
    if (!free) continue;
    c.place = wider;
    widened.push_back(i);
  }
  return widened;
}

// Works on a copy; fields other than sizes, places and column widths are copied unchanged.
WindowDesc Scaled(const WindowDesc& description, int dpi) {
  WindowDesc scaled = description;
  scaled.clientSize = Scaled(description.clientSize, dpi);
  scaled.minimumSize = Scaled(description.minimumSize, dpi);
  for (ControlDesc& control : scaled.controls) {
    control.place = Scaled(control.place, dpi);
    for (GridColumnDesc& column : control.columns) column.width = Scaled(column.width, dpi);
  }
  return scaled;
}

}  // namespace feliks::settingsui::layout
