// What a grid cell or an edit box takes from the keyboard, in portable code: the renderer asks
// these rules for every typed or pasted character and every key in a grid, so the Linux tests
// reach them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settingsui/window.h"

namespace feliks::settingsui::grid {

inline constexpr std::string_view kFalse = "False";
inline constexpr std::string_view kTrue = "True";

// Which in-place editor a cell gets.
enum class EditorKind { kNone, kEditBox, kDropDown };
EditorKind EditorFor(const CellEditing& editing);

// The drop-down's items: "False", "True" for a Boolean cell, the cell's items for a choice.
std::vector<std::string> ItemsFor(const CellEditing& editing);
// The item a drop-down opens on for the cell's `text` (-1: none). A Boolean opens on "True"
// exactly when the text reads as true, else on "False".
int ItemIndexFor(const CellEditing& editing, std::string_view text);
// "True" <-> "False" (Space on a Boolean cell).
std::string ToggleBoolean(std::string_view text);

// What a typed character becomes in an edit box holding `text` (the selection already
// removed); 0 drops it. Control characters (Backspace) are not asked about. For a rate either
// separator key gives `separator`, once.
char32_t Typed(const CellEditing& editing, std::string_view text, char32_t key,
               char separator = ',');
// Pasted text through the same rule, a character at a time; line breaks and other control
// characters are dropped.
std::string Pasted(const CellEditing& editing, std::string_view text, std::string_view pasted,
                   char separator = ',');

// What a cell shows: asterisks, one per character, for a secret.
std::string Shown(const CellEditing& editing, std::string_view text);

// Keys and mouse gestures of a grid and of its editor.
enum class GridKey { kEnter, kF2, kEscape, kSpace, kDoubleClick, kTab, kUp, kDown, kLeft, kRight };
enum class GridAction {
  kNone,        // the key does its usual work
  kOpen,        // open the editor on the current cell
  kCommit,      // close the editor, keeping its text
  kCancel,      // close the editor, dropping its text
  kToggle,      // a Boolean cell: flip its value without an editor
  kCommitMove,  // commit, then move (Up/Down/Tab)
};
// What `key` does in a grid whose current cell is edited as `editing`; `editorOpen`: the key
// reached the open editor. `wholeRows`: the grid is in row selection (nothing is edited).
GridAction KeyAction(const CellEditing& editing, GridKey key, bool editorOpen, bool wholeRows);

// The current cell's column after Left (`step` -1) or Right (+1) in a cell grid: the next
// editable column that way, else where it is; a grid without editable columns moves one column,
// within its columns.
int MoveColumn(const std::vector<GridColumnDesc>& columns, int current, int step);

// Where the editor lies over cell `column` of a row at `rowBounds` (grid client coordinates)
// with the given column widths: exactly over the cell, so that the row below stays readable
// (a grid with a drop-down editor has rows as tall as the closed list).
Rect EditorPlace(Rect rowBounds, const std::vector<int>& columnWidths, int column);

// The column's description as a cell's editing.
CellEditing FromColumn(const GridColumnDesc& column);

}  // namespace feliks::settingsui::grid
