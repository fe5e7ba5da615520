#include "fiscal/settings_page.h"

#include <charconv>

#include "core/result_codes.h"
#include "fiscal/driver.h"
#include "fiscal/virtual_register.h"

namespace feliks::fiscal::settings {
const std::vector<std::string>& PageSettingIds() {
  static const std::vector<std::string> kIds = {"PortNumber", std::string(kVirtualDeviceSetting),
                                                "BaudRate", "ConnectPassword"};
  return kIds;
}

TfrmSettings::TfrmSettings(TDriver& deviceManager, settingsui::IWindow& window,
                           WindowOpener openWindow, NowFunction now)
    : TfrmSettings(deviceManager, std::move(now)) {
  AttachWindow(window, std::move(openWindow));
}

TfrmSettings::TfrmSettings(TDriver& deviceManager, NowFunction now)
    : TfrmBaseSettings(deviceManager), FDeviceManager(deviceManager), FNow(std::move(now)) {
  SetCaption(kPageCaption);
  SetClientSize(Description().clientSize);
}

void TfrmSettings::AttachWindow(settingsui::IWindow& window, WindowOpener openWindow) {
  FWindow = &window;
  FOpenWindow = std::move(openWindow);
  FWindow->OfferVirtualPort(ids::kPort, kVirtualRegisterName);
}

int TfrmSettings::BaudRateAt(int index) {
  if (index < 0 || index >= static_cast<int>(kBaudRateItems.size())) return 0;
  const std::string_view item = kBaudRateItems[static_cast<std::size_t>(index)];
  int value = 0;
  std::from_chars(item.data(), item.data() + item.size(), value);
  return value;
}

void TfrmSettings::OnReadSettings() {
  if (FWindow == nullptr) return;
  FWindow->SetText(ids::kPassword, FDeviceManager.GetSettingValueStr("ConnectPassword"));
  if (FDeviceManager.VirtualRegisterChosen()) {
    FWindow->SetPort(ids::kPort, 0);
  } else if (const int port = FDeviceManager.PortNumberSetting(); port >= 1 && port <= 256) {
    FWindow->SetPort(ids::kPort, port);
  }
  const int baud = FDeviceManager.GetSettingValueInt("BaudRate");
  for (int i = 0; i < static_cast<int>(kBaudRateItems.size()); ++i) {
    if (BaudRateAt(i) == baud) {
      FWindow->SetItemIndex(ids::kBaudRate, i);
      break;
    }
  }
}

void TfrmSettings::OnSaveSettings() {
  if (FWindow == nullptr) return;
  // Choosing "Виртуальный ККМ" switches the virtual register on and keeps the port number for
  // the day the register comes; choosing a port switches it off.
  const bool virtualRegister = VirtualSelected();
  FDeviceManager.SetSettingValue(kVirtualDeviceSetting, Variant(virtualRegister));
  if (!virtualRegister)
    FDeviceManager.SetSettingValue("PortNumber", Variant(std::int32_t{SelectedPort()}));
  // With no speed chosen the setting keeps its value rather than becoming 0.
  if (const int baud = BaudRateAt(FWindow->ItemIndex(ids::kBaudRate)); baud != 0)
    FDeviceManager.SetSettingValue("BaudRate", Variant(std::int32_t{baud}));
  FDeviceManager.SetSettingValue("ConnectPassword", Variant(FWindow->Text(ids::kPassword)));
}

void TfrmSettings::Command(int id) {
  if (id == ids::kTestConnection) {
    TestConnectionClick();
  } else {
    DeviceButtonClick(id);
  }
}

int TfrmSettings::DeviceButtonClick(int id) {
  for (const DeviceButton& button : kDeviceButtons) {
    if (button.id != id) continue;
    return button.window ? OpenWindow(*button.window, button.programmingMode) : SetDateTimeClick();
  }
  return rc::kOk;
}

int TfrmSettings::EnableWithPageValues() {
  std::string description;
  return EnableDevice(PageSettingIds(), description);
}

int TfrmSettings::OpenWindow(SettingsWindow window, bool programmingMode) {
  if (FWindow == nullptr) return rc::kOk;
  const std::vector<framework::TShortSettingStruct> before = FDeviceManager.Settings().Snapshot();
  const int code = EnableWithPageValues();
  if (code == rc::kOk) {
    if (programmingMode)
      FDeviceManager.EnterMode(kProgrammingMode);  // a refusal shows in the window
    FWindow->SetBusy(false);  // the window shows its own hourglass while it works
    if (FOpenWindow) FOpenWindow(window);
    if (programmingMode) FDeviceManager.ExitMode();
  }
  DisableDevice();
  // A setting the window changed went together with what it wrote to the register ("UseTaxes"
  // with the tax type): the register keeps what it was given, and so does the setting, even
  // when the settings window is cancelled afterwards.
  std::vector<std::string> committed;
  for (const framework::TShortSettingStruct& setting : before) {
    if (!(FDeviceManager.GetSettingValue(setting.ID) == setting.Value))
      committed.push_back(setting.ID);
  }
  if (!committed.empty()) KeepOnCancel(committed);
  if (code != rc::kOk) FWindow->ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

int TfrmSettings::CommonParamsClick() {
  return DeviceButtonClick(ids::kCommonParams);
}
int TfrmSettings::HeaderFooterClick() {
  return DeviceButtonClick(ids::kHeaderFooter);
}
int TfrmSettings::TaxesClick() {
  return DeviceButtonClick(ids::kTaxes);
}
int TfrmSettings::OperatorsClick() {
  return DeviceButtonClick(ids::kOperators);
}
int TfrmSettings::ReportsClick() {
  return DeviceButtonClick(ids::kReports);
}

int TfrmSettings::SetDateTimeClick() {
  if (FWindow == nullptr || !FWindow->AskYesNo(kSyncClockQuestion)) return rc::kOk;
  int code = EnableWithPageValues();
  if (code == rc::kOk) {
    FDeviceManager.EnterMode(kProgrammingMode);
    std::string description;
    code = FDeviceManager.SetDateTime(FNow(), description);
    FDeviceManager.ExitMode();
  }
  DisableDevice();
  if (code != rc::kOk) FWindow->ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

int TfrmSettings::TestConnectionClick() {
  if (FWindow == nullptr) return rc::kOk;
  std::string description;
  const int code =
      FDeviceManager.TestConnection(SelectedPort(), BaudRateAt(FWindow->ItemIndex(ids::kBaudRate)),
                                    FWindow->Text(ids::kPassword), description, VirtualSelected());
  if (code == rc::kOk) {
    FWindow->ShowInformation(description);
  } else {
    FWindow->ShowError(description);
  }
  return code;
}

}  // namespace feliks::fiscal::settings
