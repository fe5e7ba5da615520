// The settings list: rows on demand and in-place editing straight into the device object.
#include "settingsui/settings_list.h"

#include "settings_fixture.h"
#include "settingsui/control_ids.h"

namespace feliks::settingsui::testing {
namespace {

class SettingsListTest : public SettingsWindowTest {
 protected:
  void SetUp() override {
    SettingsWindowTest::SetUp();
    list_ = std::make_unique<TfrmSettingsList>(*driver_, view_);
  }
  int Row(std::string_view id) {
    for (int i = 0; i < driver_->SettingsCount(); ++i) {
      if (driver_->GetSetting(i)->ID == id) return i;
    }
    ADD_FAILURE() << "no setting " << id;
    return -1;
  }

  ScriptedListView view_;
  std::unique_ptr<TfrmSettingsList> list_;
};

TEST_F(SettingsListTest, RowsShowCaptionValueAndDefault) {
  EXPECT_EQ(view_.rowCount, driver_->SettingsCount());
  Set("PortNumber", Variant(std::int32_t{7}));
  Set("UseTaxes", Variant(true));
  const int port = Row("PortNumber");
  EXPECT_EQ(list_->RowText(port, 0), "Порт");
  EXPECT_EQ(list_->RowText(port, 1), "7");
  EXPECT_EQ(list_->RowText(port, 2), "1");
  EXPECT_EQ(list_->RowText(Row("UseTaxes"), 1), "True");
  EXPECT_EQ(list_->RowText(Row("UseTaxes"), 2), "False");
  Set("UseTaxes", Variant::Null());  // a value with no text form shows empty, never throws
  EXPECT_EQ(list_->RowText(Row("UseTaxes"), 1), "");
  EXPECT_EQ(list_->RowText(driver_->SettingsCount(), 0), "");
}

TEST_F(SettingsListTest, PasswordsAreMaskedInTheListAndTheEditor) {
  const int row = Row("ConnectPassword");
  EXPECT_EQ(list_->RowText(row, 1), "******");
  EXPECT_EQ(list_->RowText(row, 2), "******");
  list_->lvSettingsChange(row);
  list_->BeginEdit();
  EXPECT_EQ(view_.editor, "secret");
  EXPECT_EQ(view_.editText, "0000");  // kept as it is unless the operator types another
  view_.editText = "1234";
  list_->EditorKeyDown(ListKey::kEnter);
  EXPECT_EQ(Setting("ConnectPassword"), Variant("1234"));
}

TEST_F(SettingsListTest, SelectionShowsTheDescription) {
  list_->lvSettingsChange(Row("PortNumber"));
  EXPECT_EQ(view_.Text(ids::kStatus), "Номер порта RS232");
  list_->lvSettingsChange(-1);
  EXPECT_EQ(view_.Text(ids::kStatus), "");
}

TEST_F(SettingsListTest, BooleanTrueChangedToFalseWithEnterStoresFalse) {
  Set("UseTaxes", Variant(true));
  const int row = Row("UseTaxes");
  list_->lvSettingsChange(row);
  list_->ListKeyDown(ListKey::kEnter);
  ASSERT_EQ(view_.editor, "combo");
  EXPECT_EQ(view_.comboIndex, 1);  // preset on "True"
  view_.comboIndex = 0;            // "False"
  list_->EditorKeyDown(ListKey::kEnter);
  EXPECT_EQ(Setting("UseTaxes"), Variant(false));
  EXPECT_EQ(view_.editor, "");
  EXPECT_EQ(view_.redrawnRows, std::vector<int>{row});
  EXPECT_GE(view_.listFocused, 1);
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
    view_.Edit(Row(c.id), c.typed);
    EXPECT_EQ(Setting(c.id), c.stored) << c.id << " <- '" << c.typed << "'";
  }
}

TEST_F(SettingsListTest, EditorIsLaidOverTheValueCell) {
  const int row = Row("PortNumber");
  list_->lvSettingsChange(row);
  list_->BeginEdit();
  ASSERT_EQ(view_.editor, "edit");
  EXPECT_EQ(view_.editText, "1");
  // Exactly the value cell: no higher than the row, so the row below stays readable.
  const Rect rowBounds = view_.RowBounds(row);
  EXPECT_EQ(view_.editorBounds, (Rect{view_.ColumnWidth(0) + rowBounds.left, rowBounds.top,
                                      view_.ColumnWidth(1), rowBounds.height}));
}

TEST_F(SettingsListTest, EndingAnEditByEachKey) {
  const int port = Row("PortNumber");
  struct Case {
    const char* what;
    std::function<void(TfrmSettingsList&)> finish;
    Variant stored;
  } cases[] = {
      {"Esc in the editor cancels", [](TfrmSettingsList& l) { l.EditorKeyDown(ListKey::kEscape); },
       Variant(std::int32_t{1})},
      {"the editor losing the focus commits", [](TfrmSettingsList& l) { l.EditorExit(); },
       Variant(5.0)},
      {"Esc in the list commits", [](TfrmSettingsList& l) { l.ListKeyDown(ListKey::kEscape); },
       Variant(5.0)},
      {"another row selected commits", [&](TfrmSettingsList& l) { l.lvSettingsChange(port + 1); },
       Variant(5.0)},
  };
  for (const Case& c : cases) {
    Set("PortNumber", Variant(std::int32_t{1}));
    list_->lvSettingsChange(port);
    list_->ListKeyDown(ListKey::kF2);
    view_.editText = "5";
    c.finish(*list_);
    EXPECT_EQ(Setting("PortNumber"), c.stored) << c.what;
    EXPECT_EQ(list_->Editing(), TfrmSettingsList::Editor::kNone) << c.what;
  }
}

TEST_F(SettingsListTest, NoEditWithoutSelectionAndNoSecondEditor) {
  list_->BeginEdit();
  EXPECT_EQ(view_.editor, "");
  list_->lvSettingsChange(Row("PortNumber"));
  list_->Command(ids::kMenuEdit);
  view_.editText = "3";
  list_->BeginEdit();  // already editing: the typed text stays
  EXPECT_EQ(view_.editText, "3");
  list_->EditorKeyDown(ListKey::kEnter);
  EXPECT_EQ(Setting("PortNumber"), Variant(3.0));
}

TEST_F(SettingsListTest, DefaultsForOneRowAndForAll) {
  Set("PortNumber", Variant(std::int32_t{9}));
  Set("BaudRate", Variant(std::int32_t{9600}));
  list_->lvSettingsChange(Row("PortNumber"));
  list_->Command(ids::kMenuDefault);
  EXPECT_EQ(Setting("PortNumber"), Variant(std::int32_t{1}));
  EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{9600}));
  const int redrawsBefore = view_.redrawAlls;
  list_->Command(ids::kListDefault);
  EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{115200}));
  EXPECT_EQ(view_.redrawAlls, redrawsBefore + 1);
}

}  // namespace
}  // namespace feliks::settingsui::testing
