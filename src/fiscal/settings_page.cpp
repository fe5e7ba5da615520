#include "fiscal/settings_page.h"

#include <charconv>

#include "core/result_codes.h"
#include "fiscal/driver.h"

namespace feliks::fiscal::settings {
const std::vector<std::string>& PageSettingIds() {
  static const std::vector<std::string> kIds = {"PortNumber", std::string(kVirtualDeviceSetting),
                                                "BaudRate", "ConnectPassword"};
  return kIds;
}

TfrmSettings::TfrmSettings(TDriver& deviceManager, ISettingsPageView& view, NowFunction now)
    : TfrmBaseSettings(deviceManager),
      FDeviceManager(deviceManager),
      FView(view),
      FNow(std::move(now)) {
  SetCaption(kPageCaption);
}

int TfrmSettings::BaudRateAt(int index) {
  if (index < 0 || index >= static_cast<int>(kBaudRateItems.size())) return 0;
  const std::string_view item = kBaudRateItems[static_cast<std::size_t>(index)];
  int value = 0;
  std::from_chars(item.data(), item.data() + item.size(), value);
  return value;
}

void TfrmSettings::OnReadSettings() {
  FView.SetPasswordText(FDeviceManager.GetSettingValueStr("ConnectPassword"));
  if (FDeviceManager.VirtualRegisterChosen()) {
    FView.SelectVirtual();
  } else {
    FView.SelectPort(FDeviceManager.PortNumberSetting());
  }
  const int baud = FDeviceManager.GetSettingValueInt("BaudRate");
  for (int i = 0; i < static_cast<int>(kBaudRateItems.size()); ++i) {
    if (BaudRateAt(i) == baud) {
      FView.SetBaudRateIndex(i);
      break;
    }
  }
}

void TfrmSettings::OnSaveSettings() {
  // Choosing "Виртуальный ККМ" switches the virtual register on and keeps the port number for
  // the day the register comes; choosing a port switches it off.
  const bool virtualRegister = FView.VirtualSelected();
  FDeviceManager.SetSettingValue(kVirtualDeviceSetting, Variant(virtualRegister));
  if (!virtualRegister)
    FDeviceManager.SetSettingValue("PortNumber", Variant(std::int32_t{FView.SelectedPort()}));
  // With no speed chosen the setting keeps its value rather than becoming 0.
  if (const int baud = BaudRateAt(FView.BaudRateIndex()); baud != 0)
    FDeviceManager.SetSettingValue("BaudRate", Variant(std::int32_t{baud}));
  FDeviceManager.SetSettingValue("ConnectPassword", Variant(FView.PasswordText()));
}

int TfrmSettings::EnableWithPageValues() {
  std::string description;
  return EnableDevice(PageSettingIds(), description);
}

int TfrmSettings::OpenWindow(SettingsWindow window, bool programmingMode) {
  const std::vector<framework::TShortSettingStruct> before = FDeviceManager.Settings().Snapshot();
  const int code = EnableWithPageValues();
  if (code == rc::kOk) {
    if (programmingMode)
      FDeviceManager.EnterMode(kProgrammingMode);  // a refusal shows in the window
    FView.SetBusy(false);  // the window shows its own hourglass while it works
    FView.ShowWindow(window);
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
  if (code != rc::kOk) FView.ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

int TfrmSettings::CommonParamsClick() {
  return OpenWindow(SettingsWindow::kCommonParams, true);
}
int TfrmSettings::HeaderFooterClick() {
  return OpenWindow(SettingsWindow::kHeaderFooter, true);
}
int TfrmSettings::TaxesClick() {
  return OpenWindow(SettingsWindow::kTaxes, true);
}
int TfrmSettings::OperatorsClick() {
  return OpenWindow(SettingsWindow::kOperators, true);
}
int TfrmSettings::ReportsClick() {
  return OpenWindow(SettingsWindow::kReports, false);
}

int TfrmSettings::SetDateTimeClick() {
  if (!FView.AskYesNo(kSyncClockQuestion)) return rc::kOk;
  int code = EnableWithPageValues();
  if (code == rc::kOk) {
    FDeviceManager.EnterMode(kProgrammingMode);
    std::string description;
    code = FDeviceManager.SetDateTime(FNow(), description);
    FDeviceManager.ExitMode();
  }
  DisableDevice();
  if (code != rc::kOk) FView.ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

int TfrmSettings::TestConnectionClick() {
  std::string description;
  const int code =
      FDeviceManager.TestConnection(FView.SelectedPort(), BaudRateAt(FView.BaudRateIndex()),
                                    FView.PasswordText(), description, FView.VirtualSelected());
  if (code == rc::kOk) {
    FView.ShowInformation(description);
  } else {
    FView.ShowError(description);
  }
  return code;
}

}  // namespace feliks::fiscal::settings
