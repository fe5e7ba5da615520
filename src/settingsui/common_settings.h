// TfrmCommonSettings: the driver's settings window. Device pages in tabs, an information tab
// about the driver last, and the "Дополнительно" menu: reset to defaults, device test, the full
// settings list, help and the device's additional actions.
//
// Opening the window keeps a copy of every setting, so closing it in any way but OK (Cancel,
// Esc, the close box) gives the device object back the values it had when the window opened,
// whatever was done inside (reset to defaults, the settings list closed with OK).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/base_device.h"
#include "settingsui/base_settings.h"
#include "settingsui/window.h"

namespace feliks::settingsui {

// The window's fixed texts that are not captions of its description.
namespace texts {
inline constexpr std::string_view kSaveFailed = "Не удалось записать текущие настройки";
inline constexpr std::string_view kHelpFileName = "help.chm";
inline constexpr std::string_view kPopupsFile = "popups.txt";
}  // namespace texts

class TfrmCommonSettings : private IWindowEvents {
 public:
  // Builds the window with one page of each class, in order. `moduleFolder` is the driver
  // module's folder (with its delimiter), where the help file is looked for. `parent`: the
  // window this one belongs to (nullptr: the host's).
  TfrmCommonSettings(framework::TBaseDevice& deviceManager, IWindowFactory& factory,
                     std::span<const TPageClass> pageClasses, std::string moduleFolder,
                     IWindow* parent = nullptr);
  TfrmCommonSettings(const TfrmCommonSettings&) = delete;
  TfrmCommonSettings& operator=(const TfrmCommonSettings&) = delete;
  ~TfrmCommonSettings() override;

  // The window as data, with the device's additional actions in its menu.
  static WindowDesc Description(const framework::TBaseDevice& device);
  // The information tab as data.
  static WindowDesc InfoDescription();

  // Hosting pages. AddPage(class) and AddPages also align the tabs, keep the information tab
  // last and let every page read its settings; AddPages makes the first tab active and hides the
  // reset item when the window has only the information tab.
  void AddPage(std::unique_ptr<TfrmBaseSettings> pageFrm);
  void AddPage(const TPageClass& pageClass);
  void AddPages(std::span<const TPageClass> pageClasses);
  void NotifyPages(std::string_view msg, std::string_view data);
  // Cancel puts back the values the settings had when the window opened, except these, which
  // keep the values they have now (TfrmBaseSettings::KeepOnCancel).
  void KeepOnCancel(const std::vector<std::string>& ids);

  void SetCapDeviceTest(bool value);
  void SetCapSetDefault(bool value);
  void SetCapShowHelp(bool value);

  bool HelpFileExists() const { return FHelpEnabled; }
  const std::string& HelpFile() const { return FHelpFile; }
  // The fixed popup text of help context `id` (1000 to 1003), empty for any other number.
  static std::string GetHelpByID(int id);

  // Shows the window modally; the device object keeps the settings saved by OK.
  TModalResult ShowModal();

  // ---- Events -----------------------------------------------------------------------------
  // Asked before the window closes with `result`: OK saves the pages and answers false when a
  // page refused (the window stays open); any other way puts the settings back.
  bool CloseQuery(TModalResult result) override;
  // Buttons, the logo and menu commands of control_ids.h.
  void Command(int id) override;
  void btnSetDefaultClick();
  void miResetClick();
  void miDeviceTestClick();
  void miSettingsListClick();
  void miHelpClick();
  void RunActionItem(int index);
  void imgLogoClick();
  // Context help. The point of the last help request (screen) is where popups go; for the page
  // control (10000) the popup shows `hintUnderPointer` at `controlTopLeft`, the control under the
  // pointer (or the focused one when F1 was pressed).
  HelpPopup FormHelp(int context, Point mouse, std::string_view hintUnderPointer = {},
                     Point controlTopLeft = {});

  IWindow& Window() const { return *FWindow; }
  IWindow& InfoPage() const { return *FInfoPage; }
  std::span<const std::unique_ptr<TfrmBaseSettings>> Pages() const { return FPages; }

 private:
  HelpPopup Help(const HelpRequest& request) override {
    return FormHelp(request.context, request.mouse, request.hint, request.controlTopLeft);
  }
  void HostPage(std::unique_ptr<TfrmBaseSettings> pageFrm);
  void FillInformation();
  void ReadPages();
  bool SavePages();
  void RestoreOpeningValues();

  framework::TBaseDevice& FDeviceManager;
  IWindowFactory& FFactory;
  IWindowEvents FInfoEvents;  // the information tab has nothing to tell
  // Declared before what lives on it: the pages' windows go first.
  std::unique_ptr<IWindow> FWindow;
  std::unique_ptr<IWindow> FInfoPage;
  std::vector<std::unique_ptr<TfrmBaseSettings>> FPages;
  std::string FCI_www;
  bool FHelpEnabled = false;
  std::string FHelpFile;
  Point FPopupPos;
  std::vector<framework::TShortSettingStruct> FOpeningValues;
};

// Shows the common settings window for `device` with the given pages, disabling the host's
// foreground window meanwhile. True when the user closed it with OK. Windows only: elsewhere
// there is no window and the answer is false.
bool ShowCommonSettingsWindow(framework::TBaseDevice& device,
                              std::span<const TPageClass> pageClasses);
// Whether this build can show the settings windows.
bool SettingsWindowsAvailable();

}  // namespace feliks::settingsui
