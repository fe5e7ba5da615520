// What talks to the register: the device test of the common window and the pages' connection
// bracket (EnableDevice ... DisableDevice), against the emulator.
#include "core/result_codes.h"
#include "fiscal/settings_headless.h"
#include "fiscal/settings_page.h"
#include "fiscal/settings_windows.h"
#include "settings_fixture.h"
#include "settingsui/control_ids.h"

namespace feliks::settingsui::testing {
namespace {

TEST_F(SettingsRegisterTest, DeviceTestPrintsWithThePagesValuesAndPutsThemBack) {
  Set("PortNumber", Variant(std::int32_t{kDeadPort}));
  const TPageClass pages[] = {Page({.caption = "Связь"})};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  PageAt(form, 0).control = Variant(std::int32_t{kPort});  // the user picked the right port
  form.Command(ids::kMenuDeviceTest);
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  // The test prints the developer, model and version (the register wraps the long lines).
  EXPECT_NE(emu_->TapeText().find("Kolt: Фискальный регистр"), std::string::npos)
      << emu_->TapeText();
  EXPECT_EQ(Port(), kDeadPort);  // the page's value was only tried
  EXPECT_FALSE(driver_->Enabled());
  EXPECT_EQ(Fake(form).BusyCalls(), (std::vector<bool>{true, false}));
}

TEST_F(SettingsRegisterTest, DeviceTestFailures) {
  struct Case {
    const char* what;
    bool pageAllows;
    std::string error;  // empty: the text of the connection error
  } cases[] = {
      {"no register on the port", true, ""},
      {"a page refuses to save", false, "Не удалось записать текущие настройки"},
  };
  for (const Case& c : cases) {
    Set("PortNumber", Variant(std::int32_t{kPort}));
    FakeWindowFactory factory;
    const TPageClass pages[] = {Page({.caption = "Связь", .allowSave = c.pageAllows})};
    TfrmCommonSettings form(*driver_, factory, pages, moduleFolder_);
    PageAt(form, 0).control = Variant(std::int32_t{kDeadPort});
    form.Command(ids::kMenuDeviceTest);

    std::string expected = c.error;
    if (expected.empty()) {
      Set("PortNumber", Variant(std::int32_t{kDeadPort}));
      std::string description;
      const int code = driver_->Enable(description);
      ASSERT_NE(code, 0) << c.what;
      expected = GetResultCodeDescription(code, description);
      driver_->Disable();
    }
    EXPECT_EQ(factory.screen->errors, std::vector<std::string>{expected}) << c.what;
    EXPECT_FALSE(driver_->Enabled()) << c.what;
    EXPECT_EQ(Fake(form).BusyCalls(), (std::vector<bool>{true, false})) << c.what;
  }
  EXPECT_EQ(emu_->TapeText(), "");
}

// The host had connected the driver before opening the window: after a device test its session
// goes on with its own settings.
TEST_F(SettingsRegisterTest, DeviceTestLeavesTheHostsConnectionAsItWas) {
  Set("PortNumber", Variant(std::int32_t{kPort}));
  std::string description;
  ASSERT_EQ(driver_->Enable(description), 0) << description;
  TfrmCommonSettings form(*driver_, factory_, {}, moduleFolder_);
  form.Command(ids::kMenuDeviceTest);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(driver_->Enabled());
  const framework::InvokeResult r =
      driver_->CallMethod("GetDateTime", {Variant(), Variant(), Variant(std::int32_t{0})});
  EXPECT_EQ(r.result, Variant(true));
}

TEST_F(SettingsRegisterTest, PageConnectsWithItsValuesAndPutsTheListedSettingsBack) {
  Set("PortNumber", Variant(std::int32_t{kDeadPort}));
  Set("UseTaxes", Variant(false));
  const TPageClass pages[] = {Page({.caption = "Связь"})};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  ValuePage& page = PageAt(form, 0);

  page.control = Variant(std::int32_t{kPort});
  std::string description;
  EXPECT_EQ(page.EnableDevice({"PortNumber"}, description), 0) << description;
  EXPECT_TRUE(driver_->Enabled());
  EXPECT_EQ(Port(), kPort);
  EXPECT_TRUE(Fake(form).Busy());
  Set("UseTaxes", Variant(true));  // not listed: stays
  page.DisableDevice();
  EXPECT_FALSE(driver_->Enabled());
  EXPECT_EQ(Port(), kDeadPort);
  EXPECT_EQ(Setting("UseTaxes"), Variant(true));
  EXPECT_FALSE(Fake(form).Busy());

  // Without a list every setting comes back; a failed connection tells why.
  page.control = Variant(std::int32_t{kDeadPort});
  Set("PortNumber", Variant(std::int32_t{kPort}));
  description.clear();
  EXPECT_NE(page.EnableDevice(description), 0);
  EXPECT_FALSE(description.empty());
  Set("UseTaxes", Variant(false));
  page.DisableDevice();
  EXPECT_EQ(Port(), kPort);
  EXPECT_EQ(Setting("UseTaxes"), Variant(true));
}

TEST_F(SettingsRegisterTest, PageWorkLeavesTheHostsConnectionAsItWas) {
  Set("PortNumber", Variant(std::int32_t{kPort}));
  std::string description;
  ASSERT_EQ(driver_->Enable(description), 0) << description;
  const TPageClass pages[] = {Page({.caption = "Связь"})};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  EXPECT_EQ(PageAt(form, 0).EnableDevice(), 0);
  PageAt(form, 0).DisableDevice();
  EXPECT_TRUE(driver_->Enabled());
}

}  // namespace
}  // namespace feliks::settingsui::testing

namespace feliks::settingsui::testing {
namespace {

using fiscal::settings::HeadlessSettingsPage;
using fiscal::settings::HeadlessTaxes;
using fiscal::settings::SettingsWindow;
using settingsui::MemoryScreen;

// The register's page "Параметры" with a view that runs the taxes window as a user does: the
// tax type "Налог на стоимость" chosen and saved with "ОК".
struct TaxesPageView {
  explicit TaxesPageView(fiscal::TDriver& driver)
      : view(events, [&driver, this](SettingsWindow window) {
          if (window != SettingsWindow::kTaxes) return;
          HeadlessTaxes taxes(events);
          fiscal::settings::TfrmTaxesParams presenter(driver, taxes);
          fiscal::settings::RunTableWindow(
              presenter, taxes, [&taxes] { taxes.SetTaxType(1); }, true);
        }) {}
  MemoryScreen events;
  HeadlessSettingsPage view;
};
class TaxesPage : private TaxesPageView, public fiscal::settings::TfrmSettings {
 public:
  explicit TaxesPage(framework::TBaseDevice& device)
      : TaxesPageView(static_cast<fiscal::TDriver&>(device)),
        TfrmSettings(static_cast<fiscal::TDriver&>(device), view) {}
  HeadlessSettingsPage& View() { return view; }
};

// "Отмена" in the common window after the taxes window wrote the register's tax type: the
// register keeps counting taxes, and so the driver keeps "UseTaxes" on (it would send
// departments where the register expects tax groups); every other setting goes back.
TEST_F(SettingsRegisterTest, CancelKeepsWhatATableWindowCommittedWithTheRegister) {
  Set("PortNumber", Variant(std::int32_t{kDeadPort}));
  Set("UseTaxes", Variant(false));
  Set("BaudRate", Variant(std::int32_t{115200}));
  const TPageClass pages[] = {TfrmBaseSettings::Create<TaxesPage>};
  TfrmCommonSettings form(*driver_, factory_, pages, moduleFolder_);
  auto& page = static_cast<TaxesPage&>(*form.Pages()[0]);
  page.View().SelectPort(kPort);  // the user picks the register's port
  page.View().SetBaudRateIndex(5);
  ASSERT_EQ(page.TaxesClick(), 0);
  EXPECT_TRUE(driver_->GetSettingValueBool("UseTaxes"));

  EXPECT_TRUE(form.CloseQuery(TModalResult::mrCancel));
  EXPECT_TRUE(driver_->GetSettingValueBool("UseTaxes")) << "committed with the register";
  EXPECT_EQ(Port(), kDeadPort) << "the page's own value goes back";
  const auto taxType = emu_->WithModel([](emu::RegisterModel& m) { return m.ReadField(2, 1, 11); });
  ASSERT_TRUE(taxType.has_value());
  ASSERT_FALSE(taxType->empty());
  EXPECT_EQ((*taxType)[0], 1) << "the register keeps its tax type";
}

}  // namespace
}  // namespace feliks::settingsui::testing
