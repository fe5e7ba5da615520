// Every window's description: the checks that need no screen, and every caption, hint, help
// context and column title as the person at the window reads it.
#include <gtest/gtest.h>

#include "fiscal/driver.h"
#include "settingsui/common_settings.h"
#include "settingsui/control_ids.h"
#include "settingsui/description_check.h"
#include "settingsui/settings_list.h"

namespace feliks::settingsui {
namespace {

// A driver with two additional actions, so that the menu's computed items are checked too.
class ActionsDriver : public fiscal::TDriver {
 protected:
  // The base initialization runs first. The two actions then become menu items from
  // kMenuActionFirst on, in the order they were added.
  void AfterInitialize() override {
    fiscal::TDriver::AfterInitialize();
    AddAdditionalAction("Tape", "Прогон ленты");
    AddAdditionalAction("Cut", "Отрезка");
  }
};

// CheckDescription returns the problems it finds, so an empty vector is a pass. The common window
// is checked twice, once with a plain driver and once with the two actions, because its menu is
// computed from the driver.
TEST(WindowDescriptions, EveryWindowPassesTheChecks) {
  auto plain = fiscal::CreateDriver();
  auto actions = framework::CreateObject<ActionsDriver>();
  const WindowDesc windows[] = {
      TfrmCommonSettings::Description(*plain),
      TfrmCommonSettings::Description(*actions),
      TfrmCommonSettings::InfoDescription(),
      TfrmSettingsList::Description(),
  };
  // As described, and as the renderer lays them out on a screen of 150 %.
  for (int dpi : {kDesignDpi, 144})
    for (const WindowDesc& window : windows)
      EXPECT_EQ(CheckDescription(window, dpi), std::vector<std::string>{})
          << window.name << " at " << dpi << " dpi";
}

// One control's expected caption, hint and help context; "" and 0 stand for none.
struct Expected {
  int id;
  const char* caption;
  const char* hint;
  int help;
};

// Looks up each control by id. A missing id stops the helper through ASSERT_NE, so the remaining
// controls go unchecked. Every message names the window and the id.
void ExpectControls(const WindowDesc& window, std::initializer_list<Expected> expected) {
  for (const Expected& e : expected) {
    const ControlDesc* control = window.Find(e.id);
    ASSERT_NE(control, nullptr) << window.name << " " << e.id;
    EXPECT_EQ(control->caption, e.caption) << window.name << " " << e.id;
    EXPECT_EQ(control->hint, e.hint) << window.name << " " << e.id;
    EXPECT_EQ(control->helpContext, e.help) << window.name << " " << e.id;
  }
}

// Flattens a menu into (id, caption) pairs, so that a single EXPECT_EQ checks the whole menu and
// its order; separators appear as kNoId with an empty caption.
std::vector<std::pair<int, std::string>> Items(const WindowDesc::Menu& menu) {
  std::vector<std::pair<int, std::string>> items;
  for (const MenuItemDesc& item : menu.items) items.emplace_back(item.id, item.caption);
  return items;
}

TEST(WindowDescriptions, CommonWindowCaptionsHintsAndHelp) {
  auto driver = framework::CreateObject<ActionsDriver>();
  const WindowDesc d = TfrmCommonSettings::Description(*driver);
  EXPECT_EQ(d.caption, "Настройки");
  EXPECT_EQ(d.clientSize, (Size{324, 375}));
  EXPECT_EQ(d.helpContext, 1003);
  ExpectControls(
      d, {
             {ids::kPages, "", "Настройка параметров и подробная информация о драйвере", 10000},
             {ids::kAdditionally, "Дополнительно", "Дополнительные функции", 1000},
             {ids::kOK, "ОК", "Сохранить и закрыть", 1001},
             {ids::kCancel, "Отмена", "Закрыть без сохранения", 1002},
         });
  const ControlDesc& header = *d.Find(ids::kHeader);
  // The header colour is compared as a raw number.
  EXPECT_EQ(header.color, 50943u);
  EXPECT_EQ(header.place.height, 36);
  EXPECT_EQ(d.Find(ids::kOK)->kind, ControlKind::kDefaultButton);  // Enter is OK
  ASSERT_EQ(d.menus.size(), 1u);
  // "по-умолчанию": the system's own spelling.
  EXPECT_EQ(Items(d.menus[0]), (std::vector<std::pair<int, std::string>>{
                                   {ids::kMenuReset, "Установить значения по-умолчанию"},
                                   {ids::kMenuDeviceTest, "Выполнить тест устройства"},
                                   {ids::kMenuSettingsList, "Показать полный список настроек"},
                                   {kNoId, ""},
                                   {ids::kMenuHelp, "Справка"},
                                   {kNoId, ""},
                                   {ids::kMenuActionFirst, "Прогон ленты"},
                                   {ids::kMenuActionFirst + 1, "Отрезка"},
                               }));
}

TEST(WindowDescriptions, InformationTabCaptions) {
  const WindowDesc d = TfrmCommonSettings::InfoDescription();
  EXPECT_EQ(d.caption, "Информация");
  EXPECT_TRUE(d.child);
  ExpectControls(d, {
                        {ids::kTypeCaption, "Тип:", "", 0},
                        {ids::kModelCaption, "Модель:", "", 0},
                        {ids::kVersionCaption, "Версия:", "", 0},
                        {ids::kDeveloperCaption, "Разработчик:", "", 0},
                        {ids::kDescriptionCaption, "Описание:", "", 0},
                        {ids::kContactCaption, "Контактная информация:", "", 0},
                    });
  // The first and last captions share a width of 90 and the bold wrapped style.
  for (int id : {ids::kTypeCaption, ids::kContactCaption}) {
    EXPECT_EQ(d.Find(id)->place.width, 90);
    EXPECT_EQ(d.Find(id)->style, TextStyle::kBoldWrapped);
  }
}

TEST(WindowDescriptions, SettingsListCaptionsColumnsAndMenu) {
  const WindowDesc d = TfrmSettingsList::Description();
  EXPECT_EQ(d.caption, "Список настроек");
  // "По-умолчанию": the system's own spelling.
  ExpectControls(d,
                 {
                     {ids::kListDefault, "По-умолчанию", "Установить все значения по-умолчанию", 0},
                     {ids::kOK, "ОК", "Сохранить и закрыть", 0},
                     {ids::kCancel, "Отмена", "Закрыть без сохранения", 0},
                 });
  // The list has three columns: name, value and default. Their widths are 190, 90 and 90.
  const ControlDesc& list = *d.Find(ids::kSettingsList);
  ASSERT_EQ(list.columns.size(), 3u);
  const std::pair<std::string, int> columns[] = {
      {"Наименование", 190}, {"Значение", 90}, {"По-умолчанию", 90}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list.columns[i].title, columns[i].first);
    EXPECT_EQ(list.columns[i].width, columns[i].second);
  }
  // Both grid flags must be set on the list control.
  EXPECT_TRUE(list.virtualRows);
  EXPECT_TRUE(list.wholeRows);
  // The status panel is where the selected setting's description appears (settings_list_test.cpp).
  EXPECT_EQ(d.Find(ids::kStatus)->place.height, 55);
  EXPECT_EQ(d.Find(ids::kStatus)->style, TextStyle::kSunken);
  ASSERT_EQ(d.menus.size(), 1u);
  EXPECT_EQ(Items(d.menus[0]), (std::vector<std::pair<int, std::string>>{
                                   {ids::kMenuEdit, "Редактировать"},
                                   {ids::kMenuDefault, "По-умолчанию"},
                               }));
}

}  // namespace
}  // namespace feliks::settingsui
