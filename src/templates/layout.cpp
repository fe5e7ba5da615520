/*
 * Lays out one template line in fixed-width characters. CalcColumnWidths shares a row among the
 * line's columns, and CalcRowCount picks the line's row count from those widths and the text
 * lengths. FormatFieldRows then cuts or wraps one column's text, aligns it, and returns exactly
 * that many rows. Text is decoded from UTF-8 into code points before any cutting, so widths count
 * characters, and each row is encoded back afterwards.
 */
#include "templates/layout.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "core/variant.h"

namespace feliks::templates {

namespace {

std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  // The loop relies on text::DecodeOne moving pos past the character it has just read; each call
  // adds one code point.
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(text::DecodeOne(utf8, pos));
  return out;
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) text::AppendUtf8(out, c);
  return out;
}

// Keeps at most `count` characters of `s`, choosing which by the horizontal alignment.
std::u32string_view Fit(std::u32string_view s, std::size_t count, int horizontalAlign) {
  if (s.size() <= count) return s;
  // Right keeps the tail and left keeps the head. Center drops (size - count) / 2 from the front:
  // 10 characters fitted into 4 skip 3 and keep characters 3..6.
  switch (horizontalAlign) {
    case haRight:
      return s.substr(s.size() - count);
    case haCenter:
      return s.substr((s.size() - count) / 2, count);
    default:
      return s.substr(0, count);
  }
}

std::u32string Align(std::u32string_view piece, std::size_t width, int horizontalAlign) {
  // Callers pass pieces of at most width characters (substr(at, w)), so room cannot wrap around.
  // Example: a 3-character piece centred in 8 gives room 5, 2 blanks before and 3 after.
  const std::size_t room = width - piece.size();
  std::size_t before = 0;
  if (horizontalAlign == haRight) before = room;
  if (horizontalAlign == haCenter) before = room / 2;
  std::u32string out(before, U' ');
  out += piece;
  out.append(room - before, U' ');
  return out;
}

}  // namespace

std::vector<int> CalcColumnWidths(std::span<const ColumnWidthInput> columns, int rowLength) {
  long long fixedSum = 0;
  long long weightSum = 0;
  for (const auto& c : columns) (c.resizable ? weightSum : fixedSum) += std::max(c.length, 0);
  // freeRoom can be negative when fixed columns exceed the row; resizable columns then get 0
  // through the clamps below.
  const long long freeRoom = rowLength - fixedSum;
  const double scale = weightSum > 0 ? static_cast<double>(freeRoom) / weightSum : 0.0;
  std::vector<int> widths;
  widths.reserve(columns.size());
  long long handedOut = 0;
  for (const auto& c : columns) {
    long long width = c.length;
    if (c.resizable) {
      // Example: row 32, fixed 10, weights 1 and 2 give freeRoom 22 and scale 7.33. The shares are
      // 7 and 15, and the second is capped at 22 - 7 = 15. Equal weights sharing 5 round 2.5 to 2
      // each, leaving 1 unused.
      const double share = RoundHalfEven(std::max(c.length, 0) * scale);
      width =
          std::min(static_cast<long long>(std::clamp(share, -1e18, 1e18)), freeRoom - handedOut);
      width = std::max(width, 0LL);
      handedOut += width;
    }
    // A fixed column with a negative Length ends up with width 0 here.
    widths.push_back(static_cast<int>(std::clamp<long long>(width, 0, INT32_MAX)));
  }
  return widths;
}

int CalcRowCount(std::span<const ColumnRowsInput> columns, int minRows, int maxRows) {
  int rows = minRows;
  for (const auto& c : columns) {
    int need = 0;
    if (c.width > 0) {
      const std::size_t width = static_cast<std::size_t>(c.width);
      // Non-wrapping columns count as exactly width characters, so their need is one row.
      const std::size_t chars = c.textPlacement == tpWrap ? c.textLength : width;
      // Ceiling division: 25 characters in width 10 need 3 rows.
      need = static_cast<int>(std::min<std::size_t>((chars + width - 1) / width, INT32_MAX));
    }
    // max is applied before min, so MaxRows wins over both MinRows and any column's need, even
    // when MaxRows < MinRows.
    rows = std::min(maxRows, std::max(rows, need));
  }
  return std::max(rows, 0);
}

std::vector<std::string> FormatFieldRows(std::string_view textUtf8, int width, int rows,
                                         int textPlacement, int verticalAlign,
                                         int horizontalAlign) {
  std::vector<std::string> out;
  if (width <= 0 || rows <= 0) return out;
  // Checked before decoding or allocating, so a huge width × rows fails without using memory.
  if (static_cast<long long>(width) * rows > kMaxColumnBlockChars)
    throw TemplateError("Колонка шаблона слишком велика: " + std::to_string(rows) + " строк по " +
                        std::to_string(width) + " символов");
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t n = static_cast<std::size_t>(rows);
  const std::u32string text = Decode(textUtf8);

  std::u32string_view chosen;
  std::u32string hashes;
  if (textPlacement == tpCut) {
    chosen = Fit(text, w, horizontalAlign);
  } else if (textPlacement == tpHashes) {
    if (text.size() > w) hashes.assign(w, U'#');
    chosen = text.size() > w ? std::u32string_view(hashes) : std::u32string_view(text);
  } else {
    // Wrapped text is first fitted to the whole block (w * n characters), so overflow is dropped
    // according to the horizontal alignment.
    chosen = Fit(text, w * n, horizontalAlign);
  }

  std::vector<std::string> pieces;
  // Chunks of w characters; only the last can be short and is padded by Align. Empty text yields
  // no pieces, and every row comes out blank.
  for (std::size_t at = 0; at < chosen.size() && pieces.size() < n; at += w)
    pieces.push_back(Encode(Align(chosen.substr(at, w), w, horizontalAlign)));

  const std::size_t empty = n - pieces.size();
  std::size_t before = 0;
  // Example: 3 rows and 1 piece give 2 empty rows; bottom puts both before it, center puts 1
  // before it.
  if (verticalAlign == vaBottom) before = empty;
  if (verticalAlign == vaCenter) before = empty / 2;
  const std::string blank(w, ' ');
  out.assign(before, blank);
  for (auto& piece : pieces) out.push_back(std::move(piece));
  // Pads the remaining rows after the pieces, so the result always has exactly n rows.
  out.resize(n, blank);
  return out;
}

std::string FormatFieldBlock(std::string_view text, int width, int rows, int textPlacement,
                             int verticalAlign, int horizontalAlign) {
  std::string out;
  // Rows are joined with no separator, so the block is rows × width characters.
  for (const auto& row :
       FormatFieldRows(text, width, rows, textPlacement, verticalAlign, horizontalAlign))
    out += row;
  return out;
}

}  // namespace feliks::templates
