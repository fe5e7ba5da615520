#include "settingsui/layout.h"

#include <stdexcept>

namespace feliks::settingsui::layout {

int Scaled(int value, int dpi) {
  if (dpi == kDesignDpi) return value;
  const long long scaled = static_cast<long long>(value) * dpi;
  const long long half = kDesignDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi
                                      : -((-scaled + half) / kDesignDpi));
}

Rect Scaled(const Rect& place, int dpi) {
  const int left = Scaled(place.left, dpi);
  const int top = Scaled(place.top, dpi);
  return Rect{left, top, Scaled(place.left + place.width, dpi) - left,
              Scaled(place.top + place.height, dpi) - top};
}

Size Scaled(Size size, int dpi) {
  return Size{Scaled(size.width, dpi), Scaled(size.height, dpi)};
}

int Unscaled(int value, int dpi) {
  if (dpi == kDesignDpi || dpi <= 0) return value;
  const long long scaled = static_cast<long long>(value) * kDesignDpi;
  return static_cast<int>(scaled >= 0 ? (scaled + dpi / 2) / dpi : -((-scaled + dpi / 2) / dpi));
}

Size Unscaled(Size size, int dpi) {
  return Size{Unscaled(size.width, dpi), Unscaled(size.height, dpi)};
}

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

std::vector<Rect> Row(const Rect& band, const std::vector<int>& percents, int gap) {
  int total = 0;
  for (int percent : percents) {
    if (percent <= 0) throw std::invalid_argument("a cell's share must be above 0 %");
    total += percent;
  }
  if (percents.empty() || total != 100)
    throw std::invalid_argument("the shares of a row must add up to 100 %");
  const int room = band.width - gap * static_cast<int>(percents.size() - 1);
  std::vector<Rect> cells;
  int left = band.left;
  int shares = 0;
  for (std::size_t i = 0; i < percents.size(); ++i) {
    shares += percents[i];
    // Each edge from the shares so far: the rounding never adds up along the row.
    const int right = i + 1 == percents.size()
                          ? band.left + band.width
                          : band.left + room * shares / 100 + gap * static_cast<int>(i);
    cells.push_back(Rect{left, band.top, right - left, band.height});
    left = right + gap;
  }
  return cells;
}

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

Table Cells(const Rect& band, int count, int perRow, int gap, int rowStep) {
  if (perRow <= 0 || 100 % perRow != 0)
    throw std::invalid_argument("a table's row must split 100 % evenly");
  Table table;
  const std::vector<int> shares(static_cast<std::size_t>(perRow), 100 / perRow);
  Rect row = band;
  for (int i = 0; i < count; i += perRow) {
    const std::vector<Rect> cells = Row(row, shares, gap);
    for (int k = 0; k < perRow && i + k < count; ++k)
      table.cells.push_back(cells[static_cast<std::size_t>(k)]);
    table.bottom = row.top + row.height;
    row.top += rowStep;
  }
  if (count <= 0) table.bottom = band.top;
  return table;
}

}  // namespace feliks::settingsui::layout
