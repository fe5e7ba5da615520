// Fixed-width layout of template lines: column widths, row counts and the block of rows of one
// column. Every width, cut and count is in characters, so Cyrillic lays out like Latin.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feliks::templates {

// HorizontalAlign
inline constexpr int haLeft = 0;
inline constexpr int haRight = 1;
inline constexpr int haCenter = 2;
// VerticalAlign
inline constexpr int vaTop = 0;
inline constexpr int vaBottom = 1;
inline constexpr int vaCenter = 2;
// TextPlacement
inline constexpr int tpWrap = 0;    // wrap over several rows
inline constexpr int tpCut = 1;     // cut to one row
inline constexpr int tpHashes = 2;  // one row, or a row of "#" when too long
// DisplayType
inline constexpr int dtText = 0;
inline constexpr int dtBarcode = 1;
inline constexpr int dtImage = 2;

// Bounds on what one line of a template may ask for. They are far beyond any paper tape and
// keep a malformed template (MinRows of two billion, a Length of a billion) from taking the
// host process's memory; going past them throws TemplateError.
inline constexpr int kMaxLineRows = 10000;
inline constexpr long long kMaxColumnBlockChars = 1LL << 22;

// A template that cannot be rendered within those bounds.
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ColumnWidthInput {
  bool resizable = false;
  int length = 0;  // the width, or the weight of a resizable column
};

// Working widths of a line's columns in a row of `rowLength` characters. Fixed columns keep
// their Length; resizable ones share the room the fixed ones leave, in proportion to their
// Length, rounded half to even and never past the room left.
//
// A column whose width comes out 0 or less (a Length of 0 or less, or no room left for a
// resizable one) gets width 0: it takes no room, needs no rows and prints nothing. A negative
// Length counts as 0 in the sums, so it can neither widen the free room nor the row.
std::vector<int> CalcColumnWidths(std::span<const ColumnWidthInput> columns, int rowLength);

struct ColumnRowsInput {
  int width = 0;
  int textPlacement = tpWrap;
  std::size_t textLength = 0;  // characters
};

// Rows of a line: MinRows raised to the largest need of a column (a wrapped column needs
// ceil(text / width) rows, any other placement one), then capped by MaxRows, MaxRows winning.
// A column of width 0 needs no rows. Never below 0.
int CalcRowCount(std::span<const ColumnRowsInput> columns, int minRows, int maxRows);

// The rows of one column: exactly `rows` strings of `width` characters, the text placed,
// cut and aligned as the column says. Empty when width or rows is 0 or less.
std::vector<std::string> FormatFieldRows(std::string_view text, int width, int rows,
                                         int textPlacement, int verticalAlign, int horizontalAlign);
// The same rows joined into one block of rows x width characters.
std::string FormatFieldBlock(std::string_view text, int width, int rows, int textPlacement,
                             int verticalAlign, int horizontalAlign);

}  // namespace feliks::templates
