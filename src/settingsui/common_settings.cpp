#include "settingsui/common_settings.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/result_codes.h"
#include "core/text.h"
#include "framework/device_info.h"
#include "settingsui/control_ids.h"
#include "settingsui/settings_list.h"

namespace feliks::settingsui {

namespace {

bool FileExists(const std::string& utf8Path) {
  std::error_code error;
  const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
  return std::filesystem::is_regular_file(path, error);
}

// The hourglass for the length of a scope.
class BusyCursor {
 public:
  explicit BusyCursor(IFormView& view) : view_(view) { view_.SetBusy(true); }
  ~BusyCursor() { view_.SetBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  IFormView& view_;
};

}  // namespace

TfrmCommonSettings::TfrmCommonSettings(framework::TBaseDevice& deviceManager,
                                       ICommonSettingsView& view,
                                       std::span<const TPageClass> pageClasses,
                                       std::string moduleFolder)
    : FDeviceManager(deviceManager), FView(view) {
  FView.Attach(*this);
  FOpeningValues = FDeviceManager.Settings().Snapshot();
  for (const TPageClass& pageClass : pageClasses) HostPage(pageClass(FDeviceManager));
  FillInformation();
  ReadPages();
  FView.SetActiveTab(0);
  if (FView.TabCount() == 1) SetCapSetDefault(false);
  FHelpFile = moduleFolder + std::string(texts::kHelpFileName);
  FHelpEnabled = FileExists(FHelpFile);
  SetCapShowHelp(FHelpEnabled);
  FView.SetHint(ids::kPages, texts::kPagesHint);
  AddActionItems();
}

TfrmCommonSettings::~TfrmCommonSettings() = default;

namespace {
// The header band and the footer of buttons around the tabs.
constexpr int kHeaderHeight = 36;
constexpr int kFooterHeight = 53;
}  // namespace

void TfrmCommonSettings::HostPage(std::unique_ptr<TfrmBaseSettings> pageFrm) {
  TfrmBaseSettings& page = *pageFrm;
  page.SetOwnerFrm(this);
  FPages.push_back(std::move(pageFrm));
  FView.AddPageTab(page);
  // The window grows to fit the page, never shrinks.
  const PageFrameMetrics m = FView.FrameMetrics();
  const Size pageSize = page.ClientSize();
  Size client = FView.ClientSize();
  client.width = std::max(client.width, pageSize.width + 2 * m.contentBorder + 2 * m.tabBorder);
  client.height = std::max(client.height, pageSize.height + kHeaderHeight + kFooterHeight +
                                              m.tabHeight + 2 * m.tabBorder);
  if (!(client == FView.ClientSize())) FView.SetClientSize(client);
}

void TfrmCommonSettings::AddPage(std::unique_ptr<TfrmBaseSettings> pageFrm) {
  HostPage(std::move(pageFrm));
}

void TfrmCommonSettings::AddPage(const TPageClass& pageClass) {
  HostPage(pageClass(FDeviceManager));
  ReadPages();
}

void TfrmCommonSettings::AddPages(std::span<const TPageClass> pageClasses) {
  for (const TPageClass& pageClass : pageClasses) HostPage(pageClass(FDeviceManager));
  ReadPages();
  FView.SetActiveTab(0);
  if (FView.TabCount() == 1) SetCapSetDefault(false);
}

void TfrmCommonSettings::FillInformation() {
  const framework::TDeviceInfoStruct& info = FDeviceManager.DeviceInfo();
  const std::string version = framework::DeviceVersionText(info);
  FView.SetText(ids::kModelName, info.ModelName);
  FView.SetText(ids::kModelInfo, info.ModelName);
  FView.SetText(ids::kDriverVersion, version);
  FView.SetText(ids::kVersionInfo, version);
  FView.SetText(ids::kTypeInfo, framework::DeviceTypeCaption(info.TypeName));
  FView.SetText(ids::kDeveloperInfo, info.DeveloperName);
  FView.SetText(ids::kDescriptionInfo, info.Description);
  // A device without contacts shows no contact row at all.
  const std::string contacts = framework::DeviceContactText(info);
  FView.SetText(ids::kContactInfo, contacts);
  FView.SetVisible(ids::kContactCaption, !contacts.empty());
  FView.SetVisible(ids::kContactInfo, !contacts.empty());
  FCI_www = info.CI_www;
}

void TfrmCommonSettings::NotifyPages(std::string_view msg, std::string_view data) {
  for (const auto& page : FPages) page->OnNotify(msg, data);
}

void TfrmCommonSettings::ReadPages() {
  for (const auto& page : FPages) page->OnReadSettings();
}

bool TfrmCommonSettings::SavePages() {
  for (const auto& page : FPages) {
    bool allowClose = true;
    page->OnSaveSettings(allowClose);
    if (!allowClose) return false;
    page->OnSaveSettings();
  }
  return true;
}

void TfrmCommonSettings::SetCapDeviceTest(bool value) {
  FView.SetVisible(ids::kMenuDeviceTest, value);
  FView.SetEnabled(ids::kMenuDeviceTest, value);
}

void TfrmCommonSettings::SetCapSetDefault(bool value) {
  FView.SetVisible(ids::kMenuReset, value);
  FView.SetEnabled(ids::kMenuReset, value);
}

void TfrmCommonSettings::SetCapShowHelp(bool value) {
  FView.SetVisible(ids::kMenuHelp, value);
  FView.SetEnabled(ids::kMenuHelp, value);
}

void TfrmCommonSettings::AddActionItems() {
  const int count =
      std::min(FDeviceManager.AddActionsCount(), ids::kMenuActionLast - ids::kMenuActionFirst + 1);
  if (count == 0) return;
  FView.AddMenuSeparator();
  for (int i = 0; i < count; ++i) {
    FView.AddMenuItem(ids::kMenuActionFirst + i, FDeviceManager.GetAddAction(i)->Caption);
  }
}

TModalResult TfrmCommonSettings::ShowModal() {
  return FView.ShowModal();
}

bool TfrmCommonSettings::CloseQuery(TModalResult result) {
  if (result == TModalResult::mrOk) return SavePages();
  RestoreOpeningValues();
  return true;
}

void TfrmCommonSettings::KeepOnCancel(const std::vector<std::string>& ids) {
  for (framework::TShortSettingStruct& opening : FOpeningValues) {
    for (const std::string& id : ids) {
      if (text::EqualsNoCase(opening.ID, id))
        opening.Value = FDeviceManager.GetSettingValue(opening.ID);
    }
  }
}

void TfrmCommonSettings::RestoreOpeningValues() {
  FDeviceManager.RestoreSettings();
  FDeviceManager.Settings().Restore(FOpeningValues);
}

void TfrmCommonSettings::Command(int id) {
  switch (id) {
    case ids::kAdditionally:
      btnSetDefaultClick();
      return;
    case ids::kMenuReset:
      miResetClick();
      return;
    case ids::kMenuDeviceTest:
      miDeviceTestClick();
      return;
    case ids::kMenuSettingsList:
      miSettingsListClick();
      return;
    case ids::kMenuHelp:
      miHelpClick();
      return;
    case ids::kLogo:
      imgLogoClick();
      return;
    default:
      if (id >= ids::kMenuActionFirst && id <= ids::kMenuActionLast) {
        RunActionItem(id - ids::kMenuActionFirst);
      }
  }
}

void TfrmCommonSettings::btnSetDefaultClick() {
  const Rect button = FView.ScreenRect(ids::kAdditionally);
  FView.PopupMenu(Point{button.left, button.top + button.height});
}

void TfrmCommonSettings::miResetClick() {
  FDeviceManager.SetAllSettingsDefault();
  ReadPages();
}

void TfrmCommonSettings::miDeviceTestClick() {
  std::string failure;
  bool ok = false;
  {
    FDeviceManager.StoreSettings();
    const bool wasEnabled = FDeviceManager.Enabled();
    BusyCursor busy(FView);
    try {
      if (!SavePages()) {
        failure = texts::kSaveFailed;
      } else {
        std::string description;
        const int code = FDeviceManager.Enable(description);
        if (code != rc::kOk) {
          failure = GetResultCodeDescription(code, description);
        } else {
          ok = FDeviceManager.DeviceTest(description);
          if (!ok) failure = description;
        }
      }
    } catch (const std::exception& error) {
      ok = false;
      failure = error.what();
    }
    FDeviceManager.Disable();
    FDeviceManager.RestoreSettings();
    // The host's own session, if it had one, goes on with its own settings.
    if (wasEnabled) FDeviceManager.Enable();
  }
  if (!ok) FView.ShowError(failure);
}

void TfrmCommonSettings::miSettingsListClick() {
  FDeviceManager.StoreSettings();
  TModalResult result = TModalResult::mrCancel;
  {
    std::unique_ptr<ISettingsListView> listView = FView.CreateSettingsListView();
    TfrmSettingsList list(FDeviceManager, *listView);
    result = list.ShowModal();
  }
  if (result == TModalResult::mrOk) {
    ReadPages();
  } else {
    FDeviceManager.RestoreSettings();
  }
}

void TfrmCommonSettings::miHelpClick() {
  FView.OpenHelpFile(FHelpFile);
}

void TfrmCommonSettings::RunActionItem(int index) {
  const framework::TAdditionalAction* action = FDeviceManager.GetAddAction(index);
  if (action == nullptr) return;
  std::string description;
  const int code = FDeviceManager.RunAdditionalAction(action->ID, description);
  if (code != rc::kOk) FView.ShowError(description);
}

void TfrmCommonSettings::imgLogoClick() {
  if (FCI_www.empty()) return;  // no web address: the logo leads nowhere
  BusyCursor busy(FView);
  FView.OpenUrl(FCI_www);
}

std::string TfrmCommonSettings::GetHelpByID(int id) {
  switch (id) {
    case ids::kHelpAdditionally:
      return "Дополнительные функции: \r\n - Установка параметров в значегие по умолчанию\r\n"
             " - Тест работоспособности устройства\r\n - Отображение полного списка настроек\r\n"
             " - Справка";
    case ids::kHelpOK:
      return "Сохранить настройки и закрыть окно";
    case ids::kHelpCancel:
      return "Закрыть окно без сохранения настроек";
    case ids::kHelpWindow:
      return "Настройка параметров и подробная информация о драйвере";
    default:
      return {};
  }
}

HelpPopup TfrmCommonSettings::FormHelp(int context, Point mouse, std::string_view hintUnderPointer,
                                       Point controlTopLeft) {
  FPopupPos = mouse;
  HelpPopup popup;
  popup.kind = HelpPopup::kText;
  popup.at = FPopupPos;
  if (context == ids::kHelpPages) {
    popup.text = hintUnderPointer;
    popup.at = controlTopLeft;
  } else if (context >= 1000) {
    popup.text = GetHelpByID(context);
  } else if (context >= 1 && FHelpEnabled) {
    popup.kind = HelpPopup::kHelpFileTopic;
    popup.helpFile = FHelpFile + "::/" + std::string(texts::kPopupsFile);
    popup.topic = context;
  }
  return popup;
}

}  // namespace feliks::settingsui
