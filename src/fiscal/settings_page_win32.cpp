// The register's settings page on Windows: the renderer draws it on its tab of the common settings
// window, and its buttons' windows as dialogs owned by that window.
#include <windows.h>

#include "fiscal/driver.h"
#include "fiscal/settings_page.h"
#include "fiscal/settings_windows.h"
#include "settingsui/renderer_win32.h"

namespace feliks::fiscal::settings {

namespace {

class DriverSettingsPage final : public TfrmSettings {
 public:
  explicit DriverSettingsPage(TDriver& driver)
      : TfrmSettings(driver, [this, &driver](SettingsWindow which) { Open(driver, which); }) {}

 private:
  // The window stays above the common window and keeps it disabled while it is open.
  void Open(TDriver& driver, SettingsWindow which) {
    settingsui::IWindow* page = PageWindow();
    HWND tab = page != nullptr ? settingsui::win32::HandleOf(*page) : nullptr;
    settingsui::win32::WindowFactory factory(tab != nullptr ? GetAncestor(tab, GA_ROOT) : nullptr);
    RunSettingsWindow(driver, which, factory, nullptr);
  }
};

}  // namespace

std::vector<settingsui::TPageClass> DriverPageClasses(TDriver& driver) {
  // The page takes the driver itself, typed, rather than the device object it is handed.
  return {[&driver](framework::TBaseDevice&) -> std::unique_ptr<settingsui::TfrmBaseSettings> {
    auto page = std::make_unique<DriverSettingsPage>(driver);
    page->OnCreateFrm();
    return page;
  }};
}

}  // namespace feliks::fiscal::settings
