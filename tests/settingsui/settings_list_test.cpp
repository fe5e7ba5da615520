// The settings list: rows on demand and in-place editing straight into the device object.
#include "settingsui/settings_list.h"

#include "settings_fixture.h"
#include "settingsui/control_ids.h"

namespace feliks::settingsui::testing {
namespace {

using grid::GridKey;
// Control id of the list grid; every W() call in these tests addresses the grid by it.
constexpr int kList = ids::kSettingsList;

// The list is built on the driver and factory that SettingsWindowTest sets up. Tests reach its
// window through W() and find rows by setting ID through Row.
class SettingsListTest : public SettingsWindowTest {
 protected:
  void SetUp() override {
    SettingsWindowTest::SetUp();
    // Comes after the base SetUp, which must first create driver_ and factory_.
    list_ = std::make_unique<TfrmSettingsList>(*driver_, factory_);
  }
  int Row(std::string_view id) {
    for (int i = 0; i < driver_->SettingsCount(); ++i) {
      if (driver_->GetSetting(i)->ID == id) return i;
    }
    ADD_FAILURE() << "no setting " << id;
    return -1;
  }
  // Downcasts the list's window to MemoryWindow, which lets the tests click, press keys and read
  // cells.
  MemoryWindow& W() { return static_cast<MemoryWindow&>(list_->Window()); }
  // Select the row, open the editor with `key`, type `text` and finish with `finish`.
  void Edit(int row, const std::string& text, GridKey open = GridKey::kF2,
            GridKey finish = GridKey::kEnter) {
    W().ClickRow(kList, row);
    W().Press(kList, open, 1);
    // An ASSERT in a helper returns from Edit only; the calling test goes on to its checks.
    ASSERT_TRUE(W().IsEditing(kList));
    W().TypeInEditor(kList, text);
    W().Press(kList, finish, 1);
  }

  std::unique_ptr<TfrmSettingsList> list_;
};

TEST_F(SettingsListTest, RowsShowCaptionValueAndDefault) {
  EXPECT_EQ(W().RowCount(kList), driver_->SettingsCount());
  // Values are written straight into the device object. The rows are read on demand, so the grid
  // shows them without a refresh.
  Set("PortNumber", Variant(std::int32_t{7}));
  Set("UseTaxes", Variant(true));
  const int port = Row("PortNumber");
  EXPECT_EQ(W().Cell(kList, port, 0), "Порт");
  EXPECT_EQ(W().Cell(kList, port, 1), "7");
  EXPECT_EQ(W().Cell(kList, port, 2), "1");
  EXPECT_EQ(list_->RowText(Row("UseTaxes"), 1), "True");
  EXPECT_EQ(list_->RowText(Row("UseTaxes"), 2), "False");
  Set("UseTaxes", Variant::Null());  // a value with no text form shows empty, never throws
  EXPECT_EQ(list_->RowText(Row("UseTaxes"), 1), "");
  // A row past the last one gives empty text rather than failing.
  EXPECT_EQ(list_->RowText(driver_->SettingsCount(), 0), "");
}

TEST_F(SettingsListTest, PasswordsAreMaskedInTheListAndTheEditor) {
  const int row = Row("ConnectPassword");
  // The value and the default are both masked with six asterisks, whatever their length.
  EXPECT_EQ(W().Cell(kList, row, 1), "******");
  EXPECT_EQ(W().Cell(kList, row, 2), "******");
  W().ClickRow(kList, row);
  W().Press(kList, GridKey::kF2, 1);
  ASSERT_TRUE(W().IsEditing(kList));
  // Kept as it is unless the operator types another; the edit box shows asterisks.
  EXPECT_EQ(W().EditorText(kList), "0000");
  W().TypeInEditor(kList, "1234");
  W().Press(kList, GridKey::kEnter, 1);
  // The typed password is stored as a string, exactly as typed.
  EXPECT_EQ(Setting("ConnectPassword"), Variant("1234"));
}

TEST_F(SettingsListTest, SelectionShowsTheDescription) {
  W().ClickRow(kList, Row("PortNumber"));
  EXPECT_EQ(W().Text(ids::kStatus), "Номер порта RS232");
  // Row -1 clears the selection, and with it the status text.
  W().ClickRow(kList, -1);
  EXPECT_EQ(W().Text(ids::kStatus), "");
}

TEST_F(SettingsListTest, BooleanTrueChangedToFalseWithEnterStoresFalse) {
  Set("UseTaxes", Variant(true));
  const int row = Row("UseTaxes");
  W().ClickRow(kList, row);
  // On a boolean row Enter opens a drop-down instead of the edit box. Its index 0 is "False" and 1
  // is "True".
  W().Press(kList, GridKey::kEnter, 1);
  ASSERT_TRUE(W().IsEditing(kList));
  EXPECT_EQ(W().EditorIndex(kList), 1);  // the drop-down, preset on "True"
  W().ChooseInEditor(kList, 0);          // "False"
  W().Press(kList, GridKey::kEnter, 1);
  EXPECT_EQ(Setting("UseTaxes"), Variant(false));
  EXPECT_FALSE(W().IsEditing(kList));
  EXPECT_EQ(W().Cell(kList, row, 1), "False");
}

TEST_F(SettingsListTest, TypedTextIsConvertedByTheSettingsType) {
  struct Case {
    const char* id;
    const char* typed;
    Variant stored;
  } cases[] = {
      {"PortNumber", "12", Variant(12.0)},
      {"PortNumber", "COM", Variant(0.0)},  // letters in a number store 0
      {"OperatorPassword", "  4x ", Variant("  4x ")},
  };
  for (const Case& c : cases) {
    Edit(Row(c.id), c.typed);
    EXPECT_EQ(Setting(c.id), c.stored) << c.id << " <- '" << c.typed << "'";
  }
}

TEST_F(SettingsListTest, OnlyTheValueIsEditedAndItStartsWithTheValue) {
  const int row = Row("PortNumber");
  W().ClickRow(kList, row);
  // Column 0 refuses to edit; only the value column opens an editor.
  W().BeginCellEdit(kList, row, 0);  // the name
  EXPECT_FALSE(W().IsEditing(kList));
  W().Press(kList, GridKey::kDoubleClick, 1);
  ASSERT_TRUE(W().IsEditing(kList));
  // The editor starts with the current value, "1" in a fresh fixture.
  EXPECT_EQ(W().EditorText(kList), "1");
  EXPECT_EQ(W().EditorIndex(kList), -1);  // the edit box, not the drop-down
}

TEST_F(SettingsListTest, EndingAnEditByEachWay) {
  const int port = Row("PortNumber");
  struct Case {
    const char* what;
    std::function<void(MemoryWindow&)> finish;
    Variant stored;
  } cases[] = {
      {"Esc in the editor cancels", [](MemoryWindow& w) { w.Press(kList, GridKey::kEscape, 1); },
       Variant(std::int32_t{1})},
      {"Enter commits", [](MemoryWindow& w) { w.Press(kList, GridKey::kEnter, 1); }, Variant(5.0)},
      {"the editor losing the focus commits", [](MemoryWindow& w) { w.EndCellEdit(kList, false); },
       Variant(5.0)},
      {"another row selected commits", [&](MemoryWindow& w) { w.ClickRow(kList, port + 1); },
       Variant(5.0)},
      {"OK commits before closing", [](MemoryWindow& w) { w.Click(ids::kOK); }, Variant(5.0)},
  };
  for (const Case& c : cases) {
    // Each case starts again from int32 1, so an earlier commit of 5.0 never carries over. Escape
    // leaves that int32 untouched; every other ending stores 5.0.
    Set("PortNumber", Variant(std::int32_t{1}));
    W().ClickRow(kList, port);
    W().Press(kList, GridKey::kF2, 1);
    W().TypeInEditor(kList, "5");
    c.finish(W());
    EXPECT_EQ(Setting("PortNumber"), c.stored) << c.what;
    EXPECT_FALSE(W().IsEditing(kList)) << c.what;
  }
}

TEST_F(SettingsListTest, NoEditWithoutSelectionAndNoSecondEditor) {
  // With no row selected, the Edit menu opens nothing.
  W().ChooseMenu(ids::kMenuEdit);
  EXPECT_FALSE(W().IsEditing(kList));
  W().ClickRow(kList, Row("PortNumber"));
  W().ChooseMenu(ids::kMenuEdit);
  W().TypeInEditor(kList, "3");
  list_->BeginEdit();  // already editing: the typed text stays
  EXPECT_EQ(W().EditorText(kList), "3");
  W().Press(kList, GridKey::kEnter, 1);
  EXPECT_EQ(Setting("PortNumber"), Variant(3.0));
}

// The Default menu resets only the selected row and redraws only that row. The list's Default
// button resets every setting and redraws with row -1, the whole list. Redraws().back() is the
// latest (control, row) pair.
TEST_F(SettingsListTest, DefaultsForOneRowAndForAll) {
  Set("PortNumber", Variant(std::int32_t{9}));
  Set("BaudRate", Variant(std::int32_t{9600}));
  W().ClickRow(kList, Row("PortNumber"));
  W().ChooseMenu(ids::kMenuDefault);
  EXPECT_EQ(Setting("PortNumber"), Variant(std::int32_t{1}));
  EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{9600}));
  EXPECT_EQ(W().Redraws().back(), (std::pair<int, int>{kList, Row("PortNumber")}));
  W().Click(ids::kListDefault);
  EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{115200}));
  EXPECT_EQ(W().Redraws().back(), (std::pair<int, int>{kList, -1}));
}

}  // namespace
}  // namespace feliks::settingsui::testing
