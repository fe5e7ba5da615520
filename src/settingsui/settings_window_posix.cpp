#include "settingsui/common_settings.h"

namespace feliks::settingsui {

// No windowing system the driver could show its windows on: the host is told there is no
// settings window ("GetDeviceInfo") and the settings are edited with "SetSettings".
bool ShowCommonSettingsWindow(framework::TBaseDevice&, std::span<const TPageClass>) {
  return false;
}

bool SettingsWindowsAvailable() {
  return false;
}

}  // namespace feliks::settingsui
