// The keys a grid cell takes, as the Win32 grid asks them.
#include "settingsui/grid_rules.h"

#include <gtest/gtest.h>

namespace feliks::settingsui::grid {
namespace {

// Cell makes an editable cell with the given rule, length limit and secret flag. A maxLength of 0
// sets no limit here. A default CellEditing{} is not editable.
CellEditing Cell(EditRule rule, int maxLength = 0, bool secret = false) {
  CellEditing editing;
  editing.editable = true;
  editing.rule = rule;
  editing.maxLength = maxLength;
  editing.secret = secret;
  return editing;
}

TEST(GridRules, TypedCharactersFollowTheCellsRule) {
  struct Case {
    const char* what;
    CellEditing editing;
    std::string text;
    char32_t key;
    char32_t kept;
  };
  // Typed returns the character to insert, or 0 to drop the key. The limit counts characters, not
  // bytes: "абв" is full at 3, while "аб" still takes one more.
  const Case cases[] = {
      {"text takes letters", Cell(EditRule::kText), "ab", U'Ж', U'Ж'},
      {"digits take a digit", Cell(EditRule::kDigits), "12", U'7', U'7'},
      {"digits drop a letter", Cell(EditRule::kDigits), "12", U'a', 0},
      {"digits drop a minus", Cell(EditRule::kDigits), "", U'-', 0},
      {"a rate takes a digit", Cell(EditRule::kRate), "1", U'8', U'8'},
      {"a point becomes the separator", Cell(EditRule::kRate), "18", U'.', U','},
      {"a comma is the separator", Cell(EditRule::kRate), "18", U',', U','},
      {"only one separator", Cell(EditRule::kRate), "18,5", U'.', 0},
      {"a rate drops letters", Cell(EditRule::kRate), "18", U'x', 0},
      {"the length limit counts characters", Cell(EditRule::kText, 3), "абв", U'г', 0},
      {"below the limit a character goes in", Cell(EditRule::kText, 3), "аб", U'в', U'в'},
      {"control characters are not typed", Cell(EditRule::kText), "", U'\t', 0},
      {"a Boolean is never typed", Cell(EditRule::kBoolean), "True", U'F', 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Typed(c.editing, c.text, c.key), c.kept) << c.what;
}

TEST(GridRules, ARateUsesTheLocalesSeparator) {
  // The fourth argument is the locale's separator. With '.', a typed comma becomes '.', and "18.5"
  // already holds one, so a second is dropped.
  EXPECT_EQ(Typed(Cell(EditRule::kRate), "18", U',', '.'), U'.');
  EXPECT_EQ(Typed(Cell(EditRule::kRate), "18.5", U',', '.'), 0u);
}

TEST(GridRules, PastedTextIsFilteredAndCut) {
  // Pasted keeps only digits here, so letters, CR, LF and the space all go.
  EXPECT_EQ(Pasted(Cell(EditRule::kDigits), "1", "2a3\r\n4 5"), "2345");
  // With a limit of 4 and "12" already in the cell, only two characters fit: "34".
  EXPECT_EQ(Pasted(Cell(EditRule::kDigits, 4), "12", "3456"), "34");
  // The first point becomes the separator and later points are dropped, so "12.5.0" turns into
  // "12,50".
  EXPECT_EQ(Pasted(Cell(EditRule::kRate), "", "12.5.0"), "12,50");
  // "Ива" uses 3 of the 5 characters, so the first two pasted ones, "но", go in.
  EXPECT_EQ(Pasted(Cell(EditRule::kText, 5), "Ива", "нов Иван\n"), "но");
  EXPECT_EQ(Pasted(Cell(EditRule::kText), "", "a\tb\nc"), "abc");
}

TEST(GridRules, SecretsShowOneAsteriskPerCharacter) {
  EXPECT_EQ(Shown(Cell(EditRule::kDigits, 0, true), "1234"), "****");
  // "пароль" has six characters, so it shows six asterisks even though its UTF-8 form is longer.
  EXPECT_EQ(Shown(Cell(EditRule::kText, 0, true), "пароль"), "******");
  EXPECT_EQ(Shown(Cell(EditRule::kText, 0, true), ""), "");
  EXPECT_EQ(Shown(Cell(EditRule::kText), "пароль"), "пароль");
}

TEST(GridRules, BooleansChooseFromFalseAndTrueAndToggle) {
  const CellEditing boolean = Cell(EditRule::kBoolean);
  EXPECT_EQ(EditorFor(boolean), EditorKind::kDropDown);
  EXPECT_EQ(ItemsFor(boolean), (std::vector<std::string>{"False", "True"}));
  EXPECT_EQ(ItemIndexFor(boolean, "True"), 1);
  EXPECT_EQ(ItemIndexFor(boolean, "true"), 1);
  EXPECT_EQ(ItemIndexFor(boolean, "False"), 0);
  // Matching is case-insensitive, but every other text reads as False. This is also why toggling
  // an empty value gives "True".
  EXPECT_EQ(ItemIndexFor(boolean, "1"), 0);  // only the text "True" reads as true
  EXPECT_EQ(ToggleBoolean("True"), "False");
  EXPECT_EQ(ToggleBoolean("False"), "True");
  EXPECT_EQ(ToggleBoolean(""), "True");

  CellEditing choice = Cell(EditRule::kChoice);
  choice.items = {"НДС", "Налог с продаж"};
  EXPECT_EQ(ItemIndexFor(choice, "Налог с продаж"), 1);
  // A value missing from a choice's items gives -1, not the first item.
  EXPECT_EQ(ItemIndexFor(choice, "другое"), -1);
  EXPECT_EQ(EditorFor(Cell(EditRule::kDigits)), EditorKind::kEditBox);
  EXPECT_EQ(EditorFor(CellEditing{}), EditorKind::kNone);
}

TEST(GridRules, KeysOpenCommitCancelAndToggle) {
  const CellEditing text = Cell(EditRule::kText);
  const CellEditing boolean = Cell(EditRule::kBoolean);
  const CellEditing fixed{};
  struct Case {
    const char* what;
    CellEditing editing;
    GridKey key;
    bool editorOpen;
    bool wholeRows;
    GridAction action;
  };
  // With whole-row selection nothing opens. Down commits and moves on in an edit box, but in a
  // drop-down it is left to the list.
  const Case cases[] = {
      {"Enter opens", text, GridKey::kEnter, false, false, GridAction::kOpen},
      {"F2 opens", text, GridKey::kF2, false, false, GridAction::kOpen},
      {"a double click opens", text, GridKey::kDoubleClick, false, false, GridAction::kOpen},
      {"a read-only cell stays shut", fixed, GridKey::kEnter, false, false, GridAction::kNone},
      {"row selection opens nothing", text, GridKey::kF2, false, true, GridAction::kNone},
      {"Space toggles a Boolean", boolean, GridKey::kSpace, false, false, GridAction::kToggle},
      {"Space does not toggle text", text, GridKey::kSpace, false, false, GridAction::kNone},
      {"Enter in the editor commits", text, GridKey::kEnter, true, false, GridAction::kCommit},
      {"Esc in the editor cancels", text, GridKey::kEscape, true, false, GridAction::kCancel},
      {"Down in the edit box moves on", text, GridKey::kDown, true, false, GridAction::kCommitMove},
      {"Down in the drop-down picks", boolean, GridKey::kDown, true, false, GridAction::kNone},
      {"Tab leaves the editor", boolean, GridKey::kTab, true, false, GridAction::kCommitMove},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyAction(c.editing, c.key, c.editorOpen, c.wholeRows), c.action) << c.what;
}

TEST(GridRules, LeftAndRightMoveAmongTheEditableColumns) {
  // The departments: number, name, rate; the operators' likewise.
  const std::vector<GridColumnDesc> sections = {Column("Отдел", 40),
                                                Column("Имя", 200, EditRule::kText),
                                                Column("Ставка", 70, EditRule::kRate)};
  const std::vector<GridColumnDesc> fixed = {Column("a", 40), Column("b", 40)};
  struct Case {
    const char* what;
    const std::vector<GridColumnDesc>& columns;
    int current, step, expected;
  };
  // MoveColumn skips columns that cannot be edited. From column 1, a step left finds only the
  // number column, so it stays at 1. With no editable column at all, it moves one step within
  // bounds: 0+1 = 1, and 0-1 stays at 0.
  const Case cases[] = {
      {"right to the next editable", sections, 1, 1, 2},
      {"right at the last stays", sections, 2, 1, 2},
      {"left never onto the number", sections, 1, -1, 1},
      {"left from the rate", sections, 2, -1, 1},
      {"no editable column: one step", fixed, 0, 1, 1},
      {"no editable column: within", fixed, 0, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MoveColumn(c.columns, c.current, c.step), c.expected) << c.what;
}

TEST(GridRules, TheEditorLiesOverItsCell) {
  // The settings list: the value cell of a row at (-4, 37) 370x17 with columns 190, 90, 90;
  // no higher than the row, so the row below stays readable.
  EXPECT_EQ(EditorPlace(Rect{-4, 37, 370, 17}, {190, 90, 90}, 1), (Rect{186, 37, 90, 17}));
  EXPECT_EQ(EditorPlace(Rect{0, 0, 100, 16}, {40, 60}, 0), (Rect{0, 0, 40, 16}));
  // Index 2 is past the two columns, so the result is an empty Rect.
  EXPECT_EQ(EditorPlace(Rect{0, 0, 100, 16}, {40, 60}, 2), Rect{});
}

}  // namespace
}  // namespace feliks::settingsui::grid
