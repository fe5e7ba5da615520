/*
 * Brackets a page's trial of settings on the device object: EnableDevice marks the hosting window
 * busy, has the device object keep the listed settings (or all) aside, notes whether the device
 * was already enabled, lets the page save its values and then enables the device. DisableDevice
 * undoes these steps in reverse order. Each call to the owner is skipped while no owning window is
 * set, so a page used alone still works.
 */
#include "settingsui/base_settings.h"

#include "settingsui/common_settings.h"

namespace feliks::settingsui {

TfrmBaseSettings::TfrmBaseSettings(framework::TBaseDevice& deviceManager)
    : FDeviceManager(deviceManager) {
  FDescription.name = "TfrmBaseSettings";
  FDescription.child = true;
}

int TfrmBaseSettings::EnableDevice(const std::vector<std::string>& settings,
                                   std::string& resultDescription) {
  SetBusy(true);
  FDeviceManager.StoreSettings(settings);
  return EnableAfterSnapshot(resultDescription);
}

int TfrmBaseSettings::EnableDevice(const std::vector<std::string>& settings) {
  std::string discarded;
  return EnableDevice(settings, discarded);
}

int TfrmBaseSettings::EnableDevice(std::string& resultDescription) {
  SetBusy(true);
  FDeviceManager.StoreSettings();
  return EnableAfterSnapshot(resultDescription);
}

int TfrmBaseSettings::EnableDevice() {
  std::string discarded;
  return EnableDevice(discarded);
}

int TfrmBaseSettings::EnableAfterSnapshot(std::string& resultDescription) {
  // Read before OnSaveSettings and Enable, so it records the host's own session and not the page's
  // connection; DisableDevice reads it and then clears it.
  FReenableOnDisable = FDeviceManager.Enabled();
  OnSaveSettings();
  return FDeviceManager.Enable(resultDescription);
}

void TfrmBaseSettings::DisableDevice() {
  FDeviceManager.Disable();
  FDeviceManager.RestoreSettings();
  // Reconnects with the settings just restored, not the page's values.
  if (FReenableOnDisable) FDeviceManager.Enable();
  // Cleared so that a second DisableDevice without a new EnableDevice does not reconnect again.
  FReenableOnDisable = false;
  SetBusy(false);
}

void TfrmBaseSettings::NotifyOwner(std::string_view msg, std::string_view data) {
  if (FOwnerFrm != nullptr) FOwnerFrm->NotifyPages(msg, data);
}

void TfrmBaseSettings::KeepOnCancel(const std::vector<std::string>& ids) {
  if (FOwnerFrm != nullptr) FOwnerFrm->KeepOnCancel(ids);
}

void TfrmBaseSettings::SetBusy(bool busy) {
  if (FOwnerFrm != nullptr) FOwnerFrm->Window().SetBusy(busy);
}

}  // namespace feliks::settingsui
