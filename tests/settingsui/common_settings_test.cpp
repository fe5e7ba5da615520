// The common settings window: pages in tabs, the information tab, saving on OK, Cancel, the
// "Дополнительно" menu and context help.
#include "settingsui/common_settings.h"

#include <filesystem>
#include <fstream>

#include "framework/device_info.h"
#include "settings_fixture.h"
#include "settingsui/control_ids.h"

namespace feliks::settingsui::testing {
namespace {

using TM = TModalResult;

// Linear search of the driver's settings by ID; -1 when none has it.
int RowOf(framework::TBaseDevice& device, std::string_view id) {
  for (int i = 0; i < device.SettingsCount(); ++i) {
    if (device.GetSetting(i)->ID == id) return i;
  }
  return -1;
}

// The user edits a setting's value in the settings list: selects its row, F2, types or picks
// the text, Enter.
void EditInList(MemoryWindow& list, int row, const std::string& text) {
  list.ClickRow(ids::kSettingsList, row);
  list.Press(ids::kSettingsList, grid::GridKey::kF2, 1);
  // A row with a pick list gets item 1 for "True" and item 0 for any other text, which suits only
  // two-item lists; other rows take the text as typed.
  if (list.EditorIndex(ids::kSettingsList) >= 0) {
    list.ChooseInEditor(ids::kSettingsList, text == "True" ? 1 : 0);
  } else {
    list.TypeInEditor(ids::kSettingsList, text);
  }
  list.Press(ids::kSettingsList, grid::GridKey::kEnter, 1);
}

// The device pages' tab captions (the information tab, always last, left out).
std::vector<std::string> PageTabs(const TfrmCommonSettings& form) {
  std::vector<std::string> captions;
  // The cast holds because the tests create windows through the fake factory.
  for (const auto& [caption, page] : static_cast<MemoryWindow&>(form.Window()).Tabs(ids::kPages))
    captions.push_back(caption);
  EXPECT_FALSE(captions.empty());
  if (!captions.empty()) {
    // The information tab must be last; it is removed so callers compare only the device pages.
    EXPECT_EQ(captions.back(), "Информация");
    captions.pop_back();
  }
  return captions;
}

const std::vector<MenuItemDesc>& Menu(const TfrmCommonSettings& form) {
  // The items of the window's first menu; at(0) throws when the window has no menu.
  return form.Window().Description().menus.at(0).items;
}

TEST_F(SettingsWindowTest, WithoutDevicePagesTheInformationTabAloneAndNoReset) {
  TfrmCommonSettings form(*driver_, factory_, {}, moduleFolder_);
  MemoryWindow& window = Fake(form);
  MemoryWindow& info = Info(form);
  EXPECT_TRUE(PageTabs(form).empty());
  EXPECT_EQ(window.ActiveTab(ids::kPages), 0);
  EXPECT_FALSE(window.Visible(ids::kMenuReset));
  EXPECT_TRUE(window.Visible(ids::kMenuDeviceTest));
  EXPECT_TRUE(window.Visible(ids::kMenuSettingsList));
  EXPECT_FALSE(window.Visible(ids::kMenuHelp));  // no help.chm beside the module
  // Five items with no driver actions, against eight with two actions further down.
  EXPECT_EQ(Menu(form).size(), 5u);              // the driver offers no additional actions

  const framework::TDeviceInfoStruct& deviceInfo = driver_->DeviceInfo();
  // The version is composed as major.minor.build and must match on both the window and the
  // information tab.
  const std::string version = std::to_string(deviceInfo.MajorVersion) + "." +
                              std::to_string(deviceInfo.MinorVersion) + "." +
                              std::to_string(deviceInfo.BuildVersion);
  EXPECT_EQ(window.Text(ids::kModelName), "Kolt: Фискальный регистратор Феликс-РМК");
  EXPECT_EQ(info.Text(ids::kModelInfo), window.Text(ids::kModelName));
  EXPECT_EQ(window.Text(ids::kDriverVersion), version);
  EXPECT_EQ(info.Text(ids::kVersionInfo), version);
  EXPECT_EQ(info.Text(ids::kTypeInfo), "Фискальный регистратор");
  EXPECT_EQ(info.Text(ids::kDeveloperInfo), deviceInfo.DeveloperName);
  EXPECT_EQ(info.Text(ids::kDescriptionInfo), "Драйвер фискальных регистраторов Феликс-РМК");
  // The driver has no contacts to give: no contact row, rather than a made-up address.
  EXPECT_EQ(info.Text(ids::kContactInfo), "");
  EXPECT_FALSE(info.Visible(ids::kContactCaption));
  EXPECT_FALSE(info.Visible(ids::kContactInfo));
  EXPECT_EQ(window.Hint(ids::kPages), "Настройка параметров и подробная информация о драйвере");
}

// Here there is no window to show: the host learns it from the device information and from the
// answer to "ShowSettingsDlg".
TEST_F(SettingsWindowTest, WithoutWindowsTheHostIsToldThereIsNoSettingsWindow) {
  auto call = [&](std::string_view method) {
    // Each call gets two empty parameters and an int32 0; the second parameter comes back as an
    // array holding the answer.
    return driver_->CallMethod(method, {Variant(), Variant(), Variant(std::int32_t{0})});
  };
  const framework::InvokeResult info = call("GetDeviceInfo");
  EXPECT_EQ(info.params[1].AsArray().At(8), Variant(false));
  const framework::InvokeResult shown = call("ShowSettingsDlg");
  EXPECT_EQ(shown.result, Variant(false));
  EXPECT_EQ(shown.params[1].AsArray().At(0).ToInt(), 1003);
  EXPECT_EQ(shown.params[1].AsArray().At(1).ToString(), "Команда не поддерживаеся устройством");
}

TEST_F(SettingsWindowTest, PagesAreHostedInOrderAndReadTheirSettings) {
  // The port is set before the form is built, so page 0's read below shows 4.
  Set("PortNumber", Variant(std::int32_t{4}));
  const TPageClass pages[] = {Page({.caption = "Связь"}),
                              Page({.caption = "Чек", .settingId = "UseTaxes"})};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  EXPECT_EQ(PageTabs(form), (std::vector<std::string>{"Связь", "Чек"}));
  EXPECT_EQ(Fake(form).ActiveTab(ids::kPages), 0);
  EXPECT_TRUE(Fake(form).Visible(ids::kMenuReset));
  EXPECT_NE(PageAt(form, 0).Window(), nullptr);  // each page has its window on its tab
  // Every page is created before any page reads its settings.
  EXPECT_EQ(journal_,
            (std::vector<std::string>{"Связь: create", "Чек: create", "Связь: read", "Чек: read"}));
  EXPECT_EQ(PageAt(form, 0).control, Variant(std::int32_t{4}));
  EXPECT_EQ(PageAt(form, 1).OwnerFrm(), &form);

  journal_.clear();
  // The journal shows every page hearing the notice in tab order, the sending page "Чек" among
  // them.
  PageAt(form, 1).NotifyOwner("Port", "7");  // every page hears it, the sender included
  EXPECT_EQ(journal_, (std::vector<std::string>{"Связь: notify Port=7", "Чек: notify Port=7"}));
}

TEST_F(SettingsWindowTest, OkSavesEveryPageInTabOrder) {
  const TPageClass pages[] = {Page({.caption = "A"}),
                              Page({.caption = "B", .settingId = "UseTaxes"})};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  // The script runs when ShowModal shows the window; it changes both pages' values and then clicks
  // OK, so ShowModal answers mrOk.
  Fake(form).SetScript([&](MemoryWindow& window) {
    PageAt(form, 0).control = Variant(std::int32_t{5});
    PageAt(form, 1).control = Variant(true);
    journal_.clear();
    window.Click(ids::kOK);
  });
  EXPECT_EQ(form.ShowModal(), TM::mrOk);
  EXPECT_EQ(Port(), 5);
  EXPECT_EQ(Setting("UseTaxes"), Variant(true));
  // Each page is asked whether it may save and then saves before the next page is asked.
  EXPECT_EQ(journal_, (std::vector<std::string>{"A: allow", "A: save", "B: allow", "B: save"}));
}

TEST_F(SettingsWindowTest, RefusingPageKeepsTheWindowOpenAndLaterPagesUnsaved) {
  const TPageClass pages[] = {Page({.caption = "A"}),
                              Page({.caption = "B", .settingId = "BaudRate", .allowSave = false}),
                              Page({.caption = "C", .settingId = "UseTaxes"})};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  Fake(form).SetScript([&](MemoryWindow& window) {
    PageAt(form, 0).control = Variant(std::int32_t{5});
    PageAt(form, 1).control = Variant(std::int32_t{9600});
    PageAt(form, 2).control = Variant(true);
    journal_.clear();
    // Click answers false because B refused: A is already saved, B's and C's values are not, and C
    // is never asked.
    EXPECT_FALSE(window.Click(ids::kOK));  // the window stays open
    EXPECT_EQ(journal_, (std::vector<std::string>{"A: allow", "A: save", "B: refuse"}));
    EXPECT_EQ(Port(), 5);  // saved before the refusal
    EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{115200}));
    EXPECT_EQ(Setting("UseTaxes"), Variant(false));
    window.Click(ids::kCancel);  // then the user gives up
  });
  EXPECT_EQ(form.ShowModal(), TM::mrCancel);
  // Cancel restores the values the window opened with, so the port goes back to 1 even though page
  // A had saved 5.
  EXPECT_EQ(Port(), 1);  // Cancel puts back what page A had saved
}

// Closing the window with Cancel gives back the values it opened with, whatever was done in it;
// OK keeps them.
TEST_F(SettingsWindowTest, CancelUndoesResetAndTheSettingsListKeptWithOk) {
  // Each ending gets a fresh factory and form, so the scripted settings list belongs to this form
  // alone.
  for (TM close : {TM::mrCancel, TM::mrOk}) {
    Set("BaudRate", Variant(std::int32_t{9600}));
    Set("PortNumber", Variant(std::int32_t{3}));
    FakeWindowFactory factory;
    TfrmCommonSettings form(*driver_, factory, {}, moduleFolder_);
    factory.Then("TfrmSettingsList", [&](MemoryWindow& list) {
      EditInList(list, RowOf(*driver_, "PortNumber"), "12");
      list.Click(ids::kOK);
    });
    Fake(form).SetScript([&](MemoryWindow& window) {
      // The reset command is issued directly, as its menu item is hidden without pages; it puts
      // BaudRate back to 115200.
      form.Command(ids::kMenuReset);  // (hidden with the information tab alone)
      EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{115200}));
      window.ChooseMenu(ids::kMenuSettingsList);
      EXPECT_EQ(Port(), 12);
      window.Click(close == TM::mrOk ? ids::kOK : ids::kCancel);
    });
    form.ShowModal();
    if (close == TM::mrCancel) {
      EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{9600}));
      EXPECT_EQ(Port(), 3);
    } else {
      EXPECT_EQ(Setting("BaudRate"), Variant(std::int32_t{115200}));
      EXPECT_EQ(Port(), 12);
    }
  }
}

TEST_F(SettingsWindowTest, SettingsListClosedWithCancelRestoresTheValuesFromBeforeIt) {
  for (TM close : {TM::mrCancel, TM::mrOk}) {
    Set("PortNumber", Variant(std::int32_t{7}));
    Set("UseTaxes", Variant(false));
    FakeWindowFactory factory;
    const TPageClass pages[] = {Page({.caption = "Связь"})};
    TfrmCommonSettings form(*driver_, factory, pages, moduleFolder_);
    factory.Then("TfrmSettingsList", [&](MemoryWindow& list) {
      EditInList(list, RowOf(*driver_, "PortNumber"), "12");
      EditInList(list, RowOf(*driver_, "UseTaxes"), "True");
      list.Click(close == TM::mrOk ? ids::kOK : ids::kCancel);
    });
    journal_.clear();
    // Command opens the settings list without showing the main window.
    form.Command(ids::kMenuSettingsList);
    if (close == TM::mrCancel) {
      EXPECT_EQ(Port(), 7);
      EXPECT_EQ(Setting("UseTaxes"), Variant(false));
      // Cancel in the list also leaves the pages unread, so the journal stays empty.
      EXPECT_TRUE(journal_.empty());
    } else {
      EXPECT_EQ(Port(), 12);
      EXPECT_EQ(Setting("UseTaxes"), Variant(true));
      EXPECT_EQ(journal_, std::vector<std::string>{"Связь: read"});  // the page shows the new port
      // The page reads the value as the list stored it, the double 12.0 rather than an int32.
      EXPECT_EQ(PageAt(form, 0).control, Variant(12.0));
    }
  }
}

TEST_F(SettingsWindowTest, PageLargerThanTheWindowEnlargesIt) {
  // Frame of the fake window: content border 2, tab border 4, tab row 24, header 36,
  // footer 53; the window starts at 324 x 375.
  struct Case {
    Size page;
    Size window;
  } cases[] = {
      {{200, 150}, {324, 375}},          // smaller: unchanged
      {{500, 100}, {500 + 4 + 8, 375}},  // wider
      {{100, 400}, {324, 400 + 36 + 53 + 24 + 8}},
      {{600, 500}, {612, 621}},
  };
  // Width grows to page + 12 and height to page + 121 (36 + 53 + 24 + 8), and only where that
  // exceeds 324 x 375: 600 x 500 gives 612 x 621, while 500 x 100 keeps the height 375. The 10 x
  // 10 second page is smaller in every case, so the first page decides.
  for (const Case& c : cases) {
    FakeWindowFactory factory;
    const TPageClass pages[] = {Page({.size = c.page}), Page({.size = {10, 10}})};
    TfrmCommonSettings form(*driver_, factory, pages, moduleFolder_);
    EXPECT_EQ(form.Window().ClientSize(), c.window) << c.page.width << "x" << c.page.height;
  }
}

TEST_F(SettingsWindowTest, ContextHelpTexts) {
  TfrmCommonSettings form(*driver_, factory_, {}, moduleFolder_);
  struct Case {
    int context;
    std::string text;
  } cases[] = {
      {1000,
       "Дополнительные функции: \r\n - Установка параметров в значегие по умолчанию\r\n"
       " - Тест работоспособности устройства\r\n - Отображение полного списка настроек\r\n"
       " - Справка"},
      {1001, "Сохранить настройки и закрыть окно"},
      {1002, "Закрыть окно без сохранения настроек"},
      {1003, "Настройка параметров и подробная информация о драйвере"},
      {1004, ""},
      {5, ""},  // no help file
      {0, ""},
  };
  for (const Case& c : cases) {
    // Contexts 1000 to 1003 have fixed texts, and any other context is empty without a help file;
    // the popup always shows at the pointer.
    const HelpPopup popup = form.FormHelp(c.context, Point{40, 50});
    EXPECT_EQ(popup.kind, HelpPopup::kText) << c.context;
    EXPECT_EQ(popup.text, c.text) << c.context;
    EXPECT_EQ(popup.at, (Point{40, 50})) << c.context;
  }
  // The page control: the hint of the control under the pointer, at that control.
  const HelpPopup pages = form.FormHelp(10000, Point{40, 50}, "Номер COM-порта", Point{7, 9});
  EXPECT_EQ(pages.text, "Номер COM-порта");
  EXPECT_EQ(pages.at, (Point{7, 9}));
}

TEST_F(SettingsWindowTest, HelpFileBesideTheModule) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / "settingsui_help";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "help.chm") << "chm";
  // The folder ends with a slash because the expected paths are made by appending the file name to
  // it.
  const std::string moduleFolder = folder.string() + "/";
  TfrmCommonSettings form(*driver_, factory_, {}, moduleFolder);
  EXPECT_TRUE(Fake(form).Visible(ids::kMenuHelp));
  Fake(form).ChooseMenu(ids::kMenuHelp);
  EXPECT_EQ(factory_.screen->openedHelpFiles, std::vector<std::string>{moduleFolder + "help.chm"});
  // With the file present, context 5 becomes a topic in the file's popups.txt instead of a text
  // popup.
  const HelpPopup topic = form.FormHelp(5, Point{1, 2});
  EXPECT_EQ(topic.kind, HelpPopup::kHelpFileTopic);
  EXPECT_EQ(topic.helpFile, moduleFolder + "help.chm::/popups.txt");
  EXPECT_EQ(topic.topic, 5);
  std::filesystem::remove_all(folder);
}

TEST_F(SettingsWindowTest, MenuUnderTheButtonAndLogoOpensNoWebAddressWithoutOne) {
  TfrmCommonSettings form(*driver_, factory_, {}, moduleFolder_);
  Fake(form).Click(ids::kAdditionally);
  // The menu under the button (its bottom-left corner: the renderer's part).
  EXPECT_EQ(Fake(form).Popups(), (std::vector<std::pair<int, int>>{{1, ids::kAdditionally}}));
  Fake(form).Click(ids::kLogo);
  // No web address is known, so the logo opens nothing and never leaves the window busy.
  EXPECT_TRUE(factory_.screen->openedUrls.empty());
  EXPECT_FALSE(Fake(form).Busy());
}

// A driver with additional actions; "Fail" answers an error.
class ActionDriver : public fiscal::TDriver {
 public:
  // Records every action it is asked to run; only "Fail" fills the description and answers 1001.
  int RunAdditionalAction(std::string_view id, std::string& description) override {
    ran.emplace_back(id);
    if (id == "Fail") {
      description = "Действие не выполнено";
      return 1001;
    }
    return 0;
  }
  std::vector<std::string> ran;

 protected:
  void AfterInitialize() override {
    fiscal::TDriver::AfterInitialize();
    // The actions are added after the base initialisation, in the order the menu must show them.
    AddAdditionalAction("Tape", "Прогон ленты");
    AddAdditionalAction("Fail", "Сбойное действие");
  }
};

// A driver whose maker gives contacts: it shows the ones it has, and its logo opens its web
// address.
class ContactDriver : public fiscal::TDriver {
 protected:
  void AfterInitialize() override {
    fiscal::TDriver::AfterInitialize();
    // Only the web and address fields are set, so the contact text holds exactly those two rows,
    // each "caption:\tvalue\r\n".
    MutableDeviceInfo().CI_www = "https://host.invalid/driver";
    MutableDeviceInfo().CI_address = "Склад 3";
  }
};

TEST_F(SettingsWindowTest, ContactsOfADeviceThatHasThemAndItsWebAddress) {
  auto driver = framework::CreateObject<ContactDriver>();
  TfrmCommonSettings form(*driver, factory_, {}, moduleFolder_);
  EXPECT_EQ(Info(form).Text(ids::kContactInfo),
            "Web:\thttps://host.invalid/driver\r\nАдрес:\tСклад 3\r\n");
  EXPECT_TRUE(Info(form).Visible(ids::kContactCaption));
  EXPECT_TRUE(Info(form).Visible(ids::kContactInfo));
  Fake(form).Click(ids::kLogo);
  EXPECT_EQ(factory_.screen->openedUrls, std::vector<std::string>{"https://host.invalid/driver"});
  // The window is marked busy while the web address opens and not busy once it has.
  EXPECT_EQ(Fake(form).BusyCalls(), (std::vector<bool>{true, false}));  // busy while opening
}

TEST_F(SettingsWindowTest, AdditionalActionsInTheMenu) {
  auto driver = framework::CreateObject<ActionDriver>();
  TfrmCommonSettings form(*driver, factory_, {}, moduleFolder_);
  const std::vector<MenuItemDesc>& menu = Menu(form);
  // Eight items: the five standard ones, a separator and the two actions.
  ASSERT_EQ(menu.size(), 8u);
  EXPECT_EQ(menu[5].id, kNoId);  // a separator before the actions
  EXPECT_EQ(menu[6].id, ids::kMenuActionFirst);
  EXPECT_EQ(menu[6].caption, "Прогон ленты");
  EXPECT_EQ(menu[7].id, ids::kMenuActionFirst + 1);
  EXPECT_EQ(menu[7].caption, "Сбойное действие");
  Fake(form).ChooseMenu(ids::kMenuActionFirst);
  EXPECT_TRUE(Errors().empty());
  Fake(form).ChooseMenu(ids::kMenuActionFirst + 1);
  // An id past the last action runs nothing and reports no error.
  form.Command(ids::kMenuActionFirst + 2);  // no such action: nothing runs
  EXPECT_EQ(driver->ran, (std::vector<std::string>{"Tape", "Fail"}));
  // Only the failing action's description is reported as an error; "Tape" succeeded silently.
  EXPECT_EQ(Errors(), std::vector<std::string>{"Действие не выполнено"});
}

}  // namespace
}  // namespace feliks::settingsui::testing
