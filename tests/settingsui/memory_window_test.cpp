// The in-memory window plays the user as the real one does: closing asks the presenter, the grid
// edits through the same rules, unknown ids are the presenter's error.
#include "fake_window.h"

#include <gtest/gtest.h>

namespace feliks::settingsui::testing {
namespace {

// Builds the window the tests drive: grid 10 with a number column and a second column that accepts
// digits only, at most four, and shows them masked, plus OK and Cancel buttons.
WindowDesc Grid() {
  WindowDesc d;
  d.name = "GridWindow";
  d.clientSize = {300, 200};
  d.controls = {
      Control(ControlKind::kGrid, 10, "", {0, 0, 300, 150}, 0)
          .Bare()
          .Columns({Column("№", 24), Column("Пароль", 70, EditRule::kDigits, 4, true)}, 3),
      Control(ControlKind::kDefaultButton, kIdOk, "ОК", {140, 160, 75, 25}, 1),
      Control(ControlKind::kButton, kIdCancel, "Отмена", {220, 160, 75, 25}, 2),
  };
  return d;
}

// Records every close request and every committed cell edit, the edits as "row:column=text" (for
// example "1:1=1234"). It refuses only an OK close, and only until allowOk is set.
struct Events : IWindowEvents {
  bool CloseQuery(TModalResult result) override {
    closes.push_back(result);
    return result != TModalResult::mrOk || allowOk;
  }
  bool CellEdited(int, int row, int column, std::string_view text) override {
    edits.push_back(std::to_string(row) + ":" + std::to_string(column) + "=" + std::string(text));
    return true;
  }
  std::vector<TModalResult> closes;
  std::vector<std::string> edits;
  bool allowOk = false;
};

// The script's first OK is refused and the second accepted, so the presenter is asked twice with
// mrOk before ShowModal returns mrOk.
TEST(MemoryWindow, ClosingAsksThePresenterAndTheCloseBoxEndsAScript) {
  Events events;
  MemoryWindow window(Grid(), events);
  window.SetScript([&](MemoryWindow& w) {
    EXPECT_FALSE(w.Click(kIdOk));  // refused: stays open
    events.allowOk = true;
    EXPECT_TRUE(w.Click(kIdOk));
  });
  EXPECT_EQ(window.ShowModal(), TModalResult::mrOk);
  window.SetScript(nullptr);
  // With no script the run ends as if the close box were used: the presenter is asked with
  // mrCancel, which Events allows, and that third request is the last entry in closes.
  EXPECT_EQ(window.ShowModal(), TModalResult::mrCancel);
  EXPECT_EQ(events.closes, (std::vector<TModalResult>{TModalResult::mrOk, TModalResult::mrOk,
                                                      TModalResult::mrCancel}));
}

// F2 opens the editor on row 1, column 1. Typed text is filtered by the column's rule, so
// "12ab3456" loses its letters and stops at four digits, giving "1234". Enter commits it, which is
// the only point where CellEdited is called.
TEST(MemoryWindow, GridEditsGoThroughTheCellsRules) {
  Events events;
  MemoryWindow window(Grid(), events);
  window.ClickRow(10, 1);
  window.Press(10, grid::GridKey::kF2, 1);
  ASSERT_TRUE(window.IsEditing(10));
  window.TypeInEditor(10, "12ab3456");
  EXPECT_EQ(window.EditorText(10), "1234");
  window.Press(10, grid::GridKey::kEnter, 1);
  EXPECT_FALSE(window.IsEditing(10));
  EXPECT_EQ(window.Cell(10, 1, 1), "1234");
  EXPECT_EQ(window.ShownCell(10, 1, 1), "****");

  // Esc drops the edit; choosing another row commits an open one.
  window.Press(10, grid::GridKey::kEnter, 1);
  window.TypeInEditor(10, "9");
  // Escape drops the typed "9" without calling CellEdited, which is why edits holds only two
  // entries.
  window.Press(10, grid::GridKey::kEscape, 1);
  window.Press(10, grid::GridKey::kEnter, 1);
  window.TypeInEditor(10, "77");
  // Clicking row 2 while the editor is open commits "77" as if Enter had been pressed.
  window.ClickRow(10, 2);
  EXPECT_EQ(window.Cell(10, 1, 1), "77");
  EXPECT_EQ(events.edits, (std::vector<std::string>{"1:1=1234", "1:1=77"}));
  // The number column is not editable.
  window.Press(10, grid::GridKey::kEnter, 0);
  EXPECT_FALSE(window.IsEditing(10));
}

// The factory's screen is shared by the windows it creates. The single queued answer makes the
// first question true. Once the queue is empty the second question gets false, yet both questions
// are still recorded.
TEST(MemoryWindow, RecordsBoxesAnswersQuestionsAndRefusesUnknownIds) {
  Events events;
  FakeWindowFactory factory;
  factory.screen->answers = {true};
  std::unique_ptr<IWindow> window = factory.Create(Grid(), events, nullptr);
  window->ShowError("Ошибка");
  EXPECT_TRUE(window->AskYesNo("Продолжить?"));
  EXPECT_FALSE(window->AskYesNo("Ещё раз?"));
  EXPECT_EQ(factory.screen->errors, std::vector<std::string>{"Ошибка"});
  EXPECT_EQ(factory.screen->questions.size(), 2u);
  EXPECT_THROW(window->SetText(999, "x"), std::out_of_range);
  EXPECT_EQ(window->Text(kIdCancel), "Отмена");
}

}  // namespace
}  // namespace feliks::settingsui::testing
