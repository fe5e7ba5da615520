#include <windows.h>

#include "framework/module_info.h"
#include "settingsui/common_settings.h"
#include "settingsui/renderer_win32.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::settingsui {

namespace {

// The host's window that the settings window stays above: the foreground window when it is one
// of this process's (an owner in another process would tie two programs' input together).
HWND HostWindow() {
  HWND window = GetForegroundWindow();
  DWORD process = 0;
  if (window != nullptr) GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId() ? window : nullptr;
}

// StoreFocus for the length of a scope.
class HostWindowDisabled {
 public:
  explicit HostWindowDisabled(framework::TBaseDevice& device) : device_(device) {
    device_.StoreFocus();
  }
  ~HostWindowDisabled() { device_.RestoreFocus(); }
  HostWindowDisabled(const HostWindowDisabled&) = delete;
  HostWindowDisabled& operator=(const HostWindowDisabled&) = delete;

 private:
  framework::TBaseDevice& device_;
};

}  // namespace

bool ShowCommonSettingsWindow(framework::TBaseDevice& device,
                              std::span<const TPageClass> pageClasses) {
  win32::VisualStylesScope styles;
  const HWND owner = HostWindow();
  win32::WindowFactory factory(owner);
  // Declared before the window, so the host's window is enabled again only after this one is
  // hidden and the activation returns to the host.
  HostWindowDisabled hostDisabled(device);
  TfrmCommonSettings form(device, factory, pageClasses, framework::ThisModule().folder);
  return form.ShowModal() == TModalResult::mrOk;
}

bool SettingsWindowsAvailable() {
  return true;
}

}  // namespace feliks::settingsui
