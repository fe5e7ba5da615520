/*
 * Decides how a grid cell or an edit box handles keys and typed or pasted text, working from a
 * CellEditing record that FromColumn can build from a column. EditorFor picks the in-place editor,
 * and ItemsFor and ItemIndexFor fill a drop-down and choose the item it opens on. Typed filters a
 * single character, and Pasted runs each pasted character through Typed, so typing and pasting
 * follow one rule. KeyAction maps keys to actions, while MoveColumn and EditorPlace give where the
 * current cell moves and where its editor lies. None of the functions keeps state.
 */
#include "settingsui/grid_rules.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "core/text.h"

namespace feliks::settingsui::grid {

namespace {

bool IsDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

// Compares byte by byte through std::tolower; it is used here only against "True".
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

EditorKind EditorFor(const CellEditing& editing) {
  if (!editing.editable) return EditorKind::kNone;
  return editing.rule == EditRule::kBoolean || editing.rule == EditRule::kChoice
             ? EditorKind::kDropDown
             : EditorKind::kEditBox;
}

std::vector<std::string> ItemsFor(const CellEditing& editing) {
  if (editing.rule == EditRule::kBoolean) return {std::string(kFalse), std::string(kTrue)};
  if (editing.rule == EditRule::kChoice) return editing.items;
  return {};
}

int ItemIndexFor(const CellEditing& editing, std::string_view text) {
  // Any text that does not read as true in some letter case, the empty text included, opens on
  // "False" (0).
  if (editing.rule == EditRule::kBoolean) return EqualsNoCase(text, kTrue) ? 1 : 0;
  const std::vector<std::string> items = ItemsFor(editing);
  // A choice needs an exact, case-sensitive match; other rules have no items and get -1.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<int>(i);
  return -1;
}

// Any text not reading as true, such as "" or "yes", becomes "True".
std::string ToggleBoolean(std::string_view text) {
  return std::string(EqualsNoCase(text, kTrue) ? kFalse : kTrue);
}

char32_t Typed(const CellEditing& editing, std::string_view text, char32_t key, char separator) {
  if (key < U' ' || key == 0x7F) return 0;
  // The limit counts characters through text::Length, not bytes, and a maxLength of 0 or less
  // means no limit; at maxLength 3 with "abc", every key is dropped.
  if (editing.maxLength > 0 && text::Length(text) >= static_cast<std::size_t>(editing.maxLength))
    return 0;
  switch (editing.rule) {
    case EditRule::kText:
      return key;
    case EditRule::kDigits:
      return IsDigit(key) ? key : 0;
    case EditRule::kRate:
      if (IsDigit(key)) return key;
      // Only `separator` is searched for, so with ',' the text "1,5" drops a further '.'.
      if (key == U',' || key == U'.')
        return text.find(separator) == std::string_view::npos ? static_cast<char32_t>(separator)
                                                              : 0;
      return 0;
    case EditRule::kBoolean:
    case EditRule::kChoice:
      return 0;  // chosen from the list, never typed
  }
  return 0;
}

std::string Pasted(const CellEditing& editing, std::string_view text, std::string_view pasted,
                   char separator) {
  // Each character is tested against the text plus the characters already kept, so the limit and
  // the single separator hold across the paste. For example, a rate "1" with pasted "2.5.6" gives
  // "2,56".
  std::string whole(text);
  const std::size_t before = whole.size();
  std::size_t pos = 0;
  while (pos < pasted.size()) {
    const char32_t key = text::DecodeOne(pasted, pos);
    const char32_t kept = Typed(editing, whole, key, separator);
    if (kept != 0) text::AppendUtf8(whole, kept);
  }
  // Returns only the kept characters, not the whole text.
  return whole.substr(before);
}

std::string Shown(const CellEditing& editing, std::string_view text) {
  if (!editing.secret) return std::string(text);
  // One asterisk per character, not per UTF-8 byte.
  return std::string(text::Length(text), '*');
}

GridAction KeyAction(const CellEditing& editing, GridKey key, bool editorOpen, bool wholeRows) {
  // With the editor open, keys go to the editor even in row selection.
  if (editorOpen) {
    switch (key) {
      case GridKey::kEnter:
        return GridAction::kCommit;
      case GridKey::kEscape:
        return GridAction::kCancel;
      case GridKey::kTab:
      case GridKey::kUp:
      case GridKey::kDown:
        // A drop-down's own Up and Down move through its items.
        if (key != GridKey::kTab && EditorFor(editing) == EditorKind::kDropDown)
          return GridAction::kNone;
        return GridAction::kCommitMove;
      default:
        return GridAction::kNone;
    }
  }
  // With the editor closed, a row-selection grid or a read-only cell never opens an editor or
  // toggles.
  if (wholeRows || !editing.editable) return GridAction::kNone;
  switch (key) {
    case GridKey::kEnter:
    case GridKey::kF2:
    case GridKey::kDoubleClick:
      return GridAction::kOpen;
    case GridKey::kSpace:
      return editing.rule == EditRule::kBoolean ? GridAction::kToggle : GridAction::kNone;
    default:
      return GridAction::kNone;
  }
}

// With no editable column the move is one column, clamped: with 3 columns, current 2 and step +1
// it stays at 2, and an empty grid gives 0. Otherwise non-editable columns are skipped: with
// editable {0, 2}, moving right from 0 gives 2, and when none lies further the column stays.
int MoveColumn(const std::vector<GridColumnDesc>& columns, int current, int step) {
  const int count = static_cast<int>(columns.size());
  const bool anyEditable = std::any_of(columns.begin(), columns.end(),
                                       [](const GridColumnDesc& c) { return c.editable; });
  if (!anyEditable) return count == 0 ? 0 : std::clamp(current + step, 0, count - 1);
  for (int column = current + step; column >= 0 && column < count; column += step)
    if (columns[static_cast<std::size_t>(column)].editable) return column;
  return current;
}

Rect EditorPlace(Rect rowBounds, const std::vector<int>& columnWidths, int column) {
  if (column < 0 || column >= static_cast<int>(columnWidths.size())) return {};
  // The left edge is the sum of the widths before the column: with {80, 120, 60} and column 2 the
  // editor lies at +200 with width 60.
  const int left = std::accumulate(columnWidths.begin(), columnWidths.begin() + column, 0);
  return Rect{rowBounds.left + left, rowBounds.top, columnWidths[static_cast<std::size_t>(column)],
              rowBounds.height};
}

// Only these four fields are copied; `items` keeps its default value.
CellEditing FromColumn(const GridColumnDesc& column) {
  CellEditing editing;
  editing.editable = column.editable;
  editing.rule = column.rule;
  editing.maxLength = column.maxLength;
  editing.secret = column.secret;
  return editing;
}

}  // namespace feliks::settingsui::grid
