// The register's settings windows as described: every caption, hint, column title and list item
// the user reads, spelled exactly as the system has always shown them, and the page's buttons
// as the one table says.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fiscal/settings_ids.h"
#include "fiscal/settings_page.h"
#include "fiscal/settings_windows.h"
#include "settingsui/description_check.h"

namespace feliks::fiscal::settings {
namespace {

using settingsui::ControlDesc;
using settingsui::ControlKind;
using settingsui::EditRule;
using settingsui::kNoId;
using settingsui::WindowDesc;

// One text the user reads: a control's caption and hint. Controls without an id are found by
// their caption (a caption used twice is listed twice).
struct Text {
  // kNoId marks a control that has no id and is found by its caption instead.
  int id;
  std::string caption;
  std::string hint;
};

// One window: the function that returns its description, the window caption expected, and the
// texts expected on its controls.
struct WindowTexts {
  // Called for each check; TextsOf also compares this pointer to pick out the settings page.
  const WindowDesc& (*description)();
  std::string caption;
  std::vector<Text> texts;
};

const std::vector<WindowTexts>& AllWindows() {
  // Built once on first use and shared by the tests that walk every window.
  static const std::vector<WindowTexts> kWindows = {
      {&TfrmSettings::PageDescription,
       "Параметры",
       {{kNoId, "Параметры связи", ""},
        {kNoId, "Порт:", ""},
        {kNoId, "Скорость:", ""},
        {kNoId, "Пароль:", ""},
        {ids::kBaudRate, "", "Скорость обмена"},
        {ids::kTestConnection, "Проверка связи", "Проверка связи с ФР"},
        {kNoId, "Настройка устройства", ""}}},
      {&TfrmCommonParams::Description,
       "Основные параметры",
       {{ids::kOptionFirst + 20, "Открывать денежный ящик при закрытии чека", ""},
        {ids::kOptionFirst + 22, "Обнулять наличность при закрытии смены", ""},
        {ids::kOptionFirst + 43, "Печатать документ открытия смены", ""},
        {ids::kOptionFirst + 51, "Печать текстовых строк", ""},
        {ids::kOptionFirst + 24, "Автоматическая отрезка бумаги", ""},
        {ids::kOptionFirst + 40, "Построчная печать чека", ""},
        {ids::kOk, "ОК", "Сохранить и закрыть"},
        {ids::kCancel, "Отмена", "Закрыть без сохранения"}}},
      {&TfmHeaderFooter::Description,
       "Вид чека",
       {{kNoId, "Шапка чека\r\n(до 10 строк):", ""},
        {kNoId, "Подвал чека\r\n(до 10 строк):", ""},
        {ids::kOptionFirst + 29, "Печатать название чека продажи", ""},
        {ids::kOptionFirst + 26, "Печатать имя кассира", ""},
        {ids::kOptionFirst + 15, "Печатать название секции", ""},
        {ids::kOk, "ОК", "Сохранить и закрыть"},
        {ids::kCancel, "Отмена", "Закрыть без сохранения"}}},
      {&TfrmOperators::Description,
       "Операторы и пароли",
       {{ids::kOk, "ОК", "Сохранить и закрыть"},
        {ids::kCancel, "Отмена", "Закрыть без сохранения"}}},
      {&TfrmTaxesParams::Description,
       "Отделы и налоги",
       // The system's own spelling; do not correct.
       {{ids::kTaxesGrid, "", "Наименоваания и ставки налогов"},
        {kNoId, "Тип налога:", ""},
        // The system's own spelling (a Latin "OK" in this one window); do not correct.
        {ids::kOk, "OK", "Сохранить и закрыть"},
        {ids::kCancel, "Отмена", "Закрыть без сохранения"}}},
      {&TfmReports::Description,
       "Отчеты",
       {{ids::kXReport, "X - отчет", "Печать отчета без гашения"},
        {ids::kZReport, "Z - отчет", "Печать отчета с гашением"},
        {kNoId, "Периодические отчеты", ""},
        {ids::kReportByDates, "Отчет по датам", "Отчет по ЭКЛЗ в диапазоне дат"},
        {kNoId, "С", ""},
        {ids::kDateFrom, "", "Начальная дата"},
        {kNoId, "По", ""},
        {ids::kDateTo, "", "Конечная дата"},
        {ids::kDatesKind, "", "Вид отчета"},
        {ids::kReportByShifts, "Отчет по номерам смен", "Отчет по ЭКЛЗ в диапазоне смен"},
        {kNoId, "С", ""},
        {ids::kShiftFrom, "", "Начальная смена"},
        {kNoId, "По", ""},
        {ids::kShiftTo, "", "Конечная смена"},
        {ids::kShiftsKind, "", "Вид отчета"},
        {ids::kCancel, "Закрыть", "Закрыть"}}},
  };
  return kWindows;
}

// The texts of a window; the page's device buttons as their one table has them.
std::vector<Text> TextsOf(const WindowTexts& w) {
  // Copied so the device buttons can be appended without touching the shared table.
  std::vector<Text> texts = w.texts;
  // Only the settings page gets kDeviceButtons, each as an id with caption and hint, so the page's
  // expectations follow that table.
  if (w.description == &TfrmSettings::PageDescription) {
    for (const DeviceButton& b : kDeviceButtons)
      texts.push_back({b.id, std::string(b.caption), std::string(b.hint)});
  }
  return texts;
}

// Returns the first control with the id, or nullptr; only real ids are looked up, since many
// controls may share kNoId.
const ControlDesc* Find(const WindowDesc& d, int id) {
  const auto it = std::find_if(d.controls.begin(), d.controls.end(),
                               [id](const ControlDesc& c) { return c.id == id; });
  return it == d.controls.end() ? nullptr : &*it;
}

// Every control whose caption matches exactly, in description order; empty when none does.
std::vector<const ControlDesc*> WithCaption(const WindowDesc& d, const std::string& caption) {
  std::vector<const ControlDesc*> out;
  for (const ControlDesc& c : d.controls)
    if (c.caption == caption) out.push_back(&c);
  return out;
}

TEST(SettingsWindowTexts, EveryCaptionAndHintIsTheSystemsOwn) {
  for (const WindowTexts& w : AllWindows()) {
    const WindowDesc& d = w.description();
    SCOPED_TRACE(d.name);
    EXPECT_EQ(d.caption, w.caption);
    // Multisets, so a caption used twice (the reports window's "С" and "По") must appear exactly
    // twice in both the table and the description.
    std::multiset<std::string> expected, described;
    const std::vector<Text> texts = TextsOf(w);
    for (const Text& t : texts) {
      // Empty captions are not counted, so hint-only entries such as the baud rate list add
      // nothing to the caption comparison.
      if (!t.caption.empty()) expected.insert(t.caption);
      if (t.id != kNoId) {
        const ControlDesc* c = Find(d, t.id);
        ASSERT_NE(c, nullptr) << "control " << t.id;
        EXPECT_EQ(c->caption, t.caption) << "control " << t.id;
        EXPECT_EQ(c->hint, t.hint) << "control " << t.id;
      } else {
        // Every control with that caption must carry the listed hint; a caption listed twice
        // checks the same controls twice, which costs nothing.
        const std::vector<const ControlDesc*> found = WithCaption(d, t.caption);
        ASSERT_FALSE(found.empty()) << t.caption;
        for (const ControlDesc* c : found) EXPECT_EQ(c->hint, t.hint) << t.caption;
      }
    }
    // Nothing captioned beyond these texts, and no hint the table does not know.
    for (const ControlDesc& c : d.controls) {
      if (!c.caption.empty()) described.insert(c.caption);
      // Hints are checked only for membership here: any hint on any control must appear somewhere
      // in the window's texts.
      if (!c.hint.empty()) {
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const Text& t) { return t.hint == c.hint; }))
            << "unexpected hint " << c.hint;
      }
    }
    // Equality both ways: a missing caption or an extra captioned control fails, duplicates
    // included.
    EXPECT_EQ(described, expected);
  }
}

TEST(SettingsWindowTexts, ColumnTitlesListItemsAndEditRules) {
  struct Column {
    std::string title;
    // Width 0 skips the width check; every other field is compared exactly.
    int width;  // 0: not checked
    bool editable;
    EditRule rule;
    int maxLength;
    bool secret;
  };
  struct GridCase {
    const WindowDesc& (*description)();
    int grid;
    int rows;
    std::vector<Column> columns;
  };
  // Each grid's row count and its columns in order: title, editability, edit rule, length limit
  // and whether the text is hidden.
  const GridCase grids[] = {
      {&TfmHeaderFooter::Description,
       ids::kHeaderGrid,
       10,
       {{"", 0, false, EditRule::kText, 0, false}, {"", 0, true, EditRule::kText, 0, false}}},
      {&TfmHeaderFooter::Description,
       ids::kFooterGrid,
       10,
       {{"", 0, false, EditRule::kText, 0, false}, {"", 0, true, EditRule::kText, 0, false}}},
      {&TfrmOperators::Description,
       ids::kOperatorsGrid,
       30,
       {{"", 24, false, EditRule::kText, 0, false},
        {" Оператор", 0, true, EditRule::kText, 24, false},
        {" Пароль", 70, true, EditRule::kDigits, 8, true}}},
      {&TfrmTaxesParams::Description,
       ids::kTaxesGrid,
       16,
       {{"Отдел", 40, false, EditRule::kText, 0, false},
        {" Наименование налога", 0, true, EditRule::kText, 0, false},
        {" Ставка", 70, true, EditRule::kRate, 0, false}}},
  };
  for (const GridCase& g : grids) {
    const ControlDesc* grid = Find(g.description(), g.grid);
    ASSERT_NE(grid, nullptr);
    SCOPED_TRACE(g.grid);
    EXPECT_EQ(grid->kind, ControlKind::kGrid);
    EXPECT_EQ(grid->rows, g.rows);
    // Column counts must match before indexing, or the loop below would read past the grid's
    // columns.
    ASSERT_EQ(grid->columns.size(), g.columns.size());
    for (std::size_t i = 0; i < g.columns.size(); ++i) {
      const auto& want = g.columns[i];
      const auto& got = grid->columns[i];
      EXPECT_EQ(got.title, want.title) << "column " << i;
      if (want.width != 0) {
        EXPECT_EQ(got.width, want.width) << "column " << i;
      }
      EXPECT_EQ(got.editable, want.editable) << "column " << i;
      EXPECT_EQ(got.rule, want.rule) << "column " << i;
      EXPECT_EQ(got.maxLength, want.maxLength) << "column " << i;
      EXPECT_EQ(got.secret, want.secret) << "column " << i;
    }
  }
  // The operator name limit is also tied to kOperatorNameMax, so the literal 24 above and that
  // constant must agree.
  EXPECT_EQ(Find(TfrmOperators::Description(), ids::kOperatorsGrid)->columns[1].maxLength,
            static_cast<int>(kOperatorNameMax));

  using Items = std::vector<std::string>;
  // The baud rates in this exact order; a reordered list fails even with the same items.
  EXPECT_EQ(Find(TfrmSettings::PageDescription(), ids::kBaudRate)->items,
            (Items{"4800", "9600", "19200", "38400", "57600", "115200"}));
  EXPECT_EQ(
      Find(TfrmTaxesParams::Description(), ids::kTaxType)->items,
      (Items{"Запрещено", "Налог на весь чек", "Налог на каждую продажу",
             "Налог на чек без печати суммы налога", "Налог на позицию без печати суммы налога"}));
  // Both report kind lists offer the same two choices.
  for (int id : {ids::kDatesKind, ids::kShiftsKind})
    EXPECT_EQ(Find(TfmReports::Description(), id)->items, (Items{"Краткий", "Полный"}));

  // The connection password: four digits at most, never shown; the shift numbers: digits.
  const ControlDesc* password = Find(TfrmSettings::PageDescription(), ids::kPassword);
  // The connection password takes digits only, at most four, and is shown hidden.
  EXPECT_EQ(password->rule, EditRule::kDigits);
  EXPECT_EQ(password->maxLength, 4);
  EXPECT_TRUE(password->secret);
  for (int id : {ids::kShiftFrom, ids::kShiftTo})
    EXPECT_EQ(Find(TfmReports::Description(), id)->rule, EditRule::kDigits);
  // The port is a port selector control, not a plain list, so its items are not compared.
  EXPECT_EQ(Find(TfrmSettings::PageDescription(), ids::kPort)->kind, ControlKind::kPortSelector);
}

TEST(SettingsWindowTexts, TheTableWindowsEndWithAHiddenBarOverOkAndCancel) {
  // The four table windows share one layout: a hidden progress bar above OK and Cancel, shown as
  // top-level windows.
  for (auto description : {&TfrmCommonParams::Description, &TfmHeaderFooter::Description,
                           &TfrmOperators::Description, &TfrmTaxesParams::Description}) {
    const WindowDesc& d = description();
    SCOPED_TRACE(d.name);
    const ControlDesc* bar = Find(d, ids::kProgress);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->kind, ControlKind::kProgressBar);
    EXPECT_FALSE(bar->visible);
    EXPECT_EQ(Find(d, ids::kOk)->kind, ControlKind::kDefaultButton);
    EXPECT_EQ(Find(d, ids::kCancel)->kind, ControlKind::kButton);
    // The bar's bottom edge (top + height) must lie strictly above OK's top; for example, a bar
    // with top 300 and height 16 needs OK at 317 or lower.
    EXPECT_LT(bar->place.top + bar->place.height, Find(d, ids::kOk)->place.top);
    EXPECT_FALSE(d.child);
  }
  // "Закрыть" is both the default and the cancel button of the reports.
  EXPECT_EQ(Find(TfmReports::Description(), ids::kCancel)->kind, ControlKind::kDefaultButton);
  // The settings page alone is a child window.
  EXPECT_TRUE(TfrmSettings::PageDescription().child);
}

TEST(SettingsWindowTexts, EveryDescriptionPassesTheChecks) {
  // Each description is checked at the design DPI and at 144; CheckDescription returns its
  // findings as strings, and an empty list means every check passed.
  for (int dpi : {settingsui::kDesignDpi, 144})
    for (const WindowTexts& w : AllWindows())
      EXPECT_EQ(settingsui::CheckDescription(w.description(), dpi), std::vector<std::string>{})
          << w.description().name << " at " << dpi << " dpi";
}

// The page's buttons come from the one table, in its order, two to a row.
TEST(SettingsPageButtons, ThePagePlacesTheTablesButtonsInItsOrder) {
  // The page's buttons must appear in kDeviceButtons order: tab order strictly rising, two to a
  // row.
  const WindowDesc& d = TfrmSettings::PageDescription();
  std::vector<const ControlDesc*> buttons;
  for (const DeviceButton& b : kDeviceButtons) {
    const ControlDesc* c = Find(d, b.id);
    ASSERT_NE(c, nullptr) << b.caption;
    EXPECT_EQ(c->caption, b.caption);
    EXPECT_EQ(c->hint, b.hint);
    buttons.push_back(c);
  }
  for (std::size_t i = 1; i < buttons.size(); ++i) {
    EXPECT_GT(buttons[i]->tabOrder, buttons[i - 1]->tabOrder);
    // An odd index shares the row of the button before it and sits to its right; an even index
    // starts a lower row. For example, buttons 0 and 1 share a top, and button 2 lies below button
    // 1.
    if (i % 2 == 1) {
      EXPECT_EQ(buttons[i]->place.top, buttons[i - 1]->place.top);
      EXPECT_GT(buttons[i]->place.left, buttons[i - 1]->place.left);
    } else {
      EXPECT_GT(buttons[i]->place.top, buttons[i - 1]->place.top);
    }
  }
}

}  // namespace
}  // namespace feliks::fiscal::settings
