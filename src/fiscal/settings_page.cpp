/*
 * Presents the page "Параметры": it fills the page's controls from the driver's stored settings,
 * writes them back on save, and turns its buttons into driver work. Each button that talks to the
 * register enables the device with the page's current values, may enter programming mode around
 * the work, then always disables it again and reports a failure code as an error box. The page
 * window is either the one given to the constructor or the base class's own, and the virtual
 * register entry is added to its port selector once per window.
 */
#include "fiscal/settings_page.h"

#include <charconv>

#include "core/result_codes.h"
#include "fiscal/driver.h"
#include "fiscal/virtual_register.h"

namespace feliks::fiscal::settings {
// The settings the page edits; EnableWithPageValues hands exactly these to EnableDevice.
const std::vector<std::string>& PageSettingIds() {
  static const std::vector<std::string> kIds = {"PortNumber", std::string(kVirtualDeviceSetting),
                                                "BaudRate", "ConnectPassword"};
  return kIds;
}

TfrmSettings::TfrmSettings(TDriver& deviceManager, settingsui::IWindow& window,
                           WindowOpener openWindow, NowFunction now)
    : TfrmSettings(deviceManager, std::move(openWindow), std::move(now)) {
  // A given window takes precedence over Window() in PageWindow.
  FGivenWindow = &window;
}

TfrmSettings::TfrmSettings(TDriver& deviceManager, WindowOpener openWindow, NowFunction now)
    : TfrmBaseSettings(deviceManager),
      FDeviceManager(deviceManager),
      FOpenWindow(std::move(openWindow)),
      FNow(std::move(now)) {}

// FOfferedIn remembers the window that already got the virtual entry, so repeated calls do not add
// it twice; a different window gets it again.
settingsui::IWindow* TfrmSettings::PageWindow() {
  settingsui::IWindow* window = FGivenWindow != nullptr ? FGivenWindow : Window();
  if (window != nullptr && window != FOfferedIn) {
    window->OfferVirtualPort(ids::kPort, kVirtualRegisterName);
    FOfferedIn = window;
  }
  return window;
}

// Port 0 is the virtual entry, so it and any other non-positive value give -1.
int TfrmSettings::SelectedPort(const settingsui::IWindow& window) const {
  const int port = window.Port(ids::kPort);
  return port > 0 ? port : -1;
}

bool TfrmSettings::VirtualSelected(const settingsui::IWindow& window) const {
  return window.Port(ids::kPort) == 0;
}

// An index outside the list gives 0, and so does an item that does not start with digits, since
// from_chars leaves `value` untouched then; "9600" gives 9600.
int TfrmSettings::BaudRateAt(int index) {
  if (index < 0 || index >= static_cast<int>(kBaudRateItems.size())) return 0;
  const std::string_view item = kBaudRateItems[static_cast<std::size_t>(index)];
  int value = 0;
  std::from_chars(item.data(), item.data() + item.size(), value);
  return value;
}

void TfrmSettings::OnReadSettings() {
  settingsui::IWindow* window = PageWindow();
  if (window == nullptr) return;
  window->SetText(ids::kPassword, FDeviceManager.GetSettingValueStr("ConnectPassword"));
  // A stored port outside 1..256 leaves the selector as it was, and a stored speed matching no
  // item leaves the speed list unchanged.
  if (FDeviceManager.VirtualRegisterChosen()) {
    window->SetPort(ids::kPort, 0);
  } else if (const int port = FDeviceManager.PortNumberSetting(); port >= 1 && port <= 256) {
    window->SetPort(ids::kPort, port);
  }
  const int baud = FDeviceManager.GetSettingValueInt("BaudRate");
  for (int i = 0; i < static_cast<int>(kBaudRateItems.size()); ++i) {
    if (BaudRateAt(i) == baud) {
      window->SetItemIndex(ids::kBaudRate, i);
      break;
    }
  }
}

void TfrmSettings::OnSaveSettings() {
  settingsui::IWindow* window = PageWindow();
  if (window == nullptr) return;
  // Choosing "Виртуальный ККМ" switches the virtual register on and keeps the port number for
  // the day the register comes; choosing a port switches it off.
  const bool virtualRegister = VirtualSelected(*window);
  FDeviceManager.SetSettingValue(kVirtualDeviceSetting, Variant(virtualRegister));
  if (!virtualRegister)
    FDeviceManager.SetSettingValue("PortNumber", Variant(std::int32_t{SelectedPort(*window)}));
  // With no speed chosen the setting keeps its value rather than becoming 0.
  if (const int baud = BaudRateAt(window->ItemIndex(ids::kBaudRate)); baud != 0)
    FDeviceManager.SetSettingValue("BaudRate", Variant(std::int32_t{baud}));
  FDeviceManager.SetSettingValue("ConnectPassword", Variant(window->Text(ids::kPassword)));
}

void TfrmSettings::Command(int id) {
  if (id == ids::kTestConnection) {
    TestConnectionClick();
  } else {
    DeviceButtonClick(id);
  }
}

// A listed button without a window is the date and time button; an id not in kDeviceButtons does
// nothing and reports success.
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

int TfrmSettings::OpenWindow(SettingsWindow which, bool programmingMode) {
  settingsui::IWindow* window = PageWindow();
  if (window == nullptr) return rc::kOk;
  // The settings as they were before this window; compared afterwards to find what the window
  // changed.
  const std::vector<framework::TShortSettingStruct> before = FDeviceManager.Settings().Snapshot();
  const int code = EnableWithPageValues();
  if (code == rc::kOk) {
    if (programmingMode)
      FDeviceManager.EnterMode(kProgrammingMode);  // a refusal shows in the window
    // The programming mode is entered before the window opens and left after it closes, so the
    // whole window works in that mode.
    window->SetBusy(false);  // the window shows its own hourglass while it works
    if (FOpenWindow) FOpenWindow(which);
    if (programmingMode) FDeviceManager.ExitMode();
  }
  DisableDevice();
  // A setting the window changed went together with what it wrote to the register ("UseTaxes"
  // with the tax type): the register keeps what it was given, and so does the setting, even
  // when the settings window is cancelled afterwards.
  std::vector<std::string> committed;
  // Each setting whose value differs from the snapshot is kept even if the settings window is
  // later cancelled.
  for (const framework::TShortSettingStruct& setting : before) {
    if (!(FDeviceManager.GetSettingValue(setting.ID) == setting.Value))
      committed.push_back(setting.ID);
  }
  if (!committed.empty()) KeepOnCancel(committed);
  // The error is shown only after the device is disabled and the changed settings are recorded.
  if (code != rc::kOk) window->ShowError(FDeviceManager.GetDriverResultDescription(code));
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
  settingsui::IWindow* window = PageWindow();
  // Declining the question returns success without enabling the device.
  if (window == nullptr || !window->AskYesNo(kSyncClockQuestion)) return rc::kOk;
  int code = EnableWithPageValues();
  if (code == rc::kOk) {
    FDeviceManager.EnterMode(kProgrammingMode);
    std::string description;
    code = FDeviceManager.SetDateTime(FNow(), description);
    FDeviceManager.ExitMode();
  }
  DisableDevice();
  if (code != rc::kOk) window->ShowError(FDeviceManager.GetDriverResultDescription(code));
  return code;
}

int TfrmSettings::TestConnectionClick() {
  settingsui::IWindow* window = PageWindow();
  if (window == nullptr) return rc::kOk;
  std::string description;
  // Uses the page's current, unsaved choices rather than the stored settings; with the virtual
  // entry chosen the port passed is -1.
  const int code = FDeviceManager.TestConnection(
      SelectedPort(*window), BaudRateAt(window->ItemIndex(ids::kBaudRate)),
      window->Text(ids::kPassword), description, VirtualSelected(*window));
  if (code == rc::kOk) {
    window->ShowInformation(description);
  } else {
    window->ShowError(description);
  }
  return code;
}

}  // namespace feliks::fiscal::settings
