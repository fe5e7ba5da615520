/*
 * Builds and runs the common settings window. Description and InfoDescription lay out the main
 * window and its information tab as data. The constructor has the factory make them, snapshots the
 * device object's settings, hosts every page before the information tab (the window grows to fit
 * each page), fills in the device information and loads the pages. The window calls back through
 * Command, CloseQuery and FormHelp: OK saves the pages in order and any page may refuse, while any
 * other result restores the opening snapshot, except the values pages asked to keep. The device
 * test and the settings list each wrap their work in StoreSettings and RestoreSettings.
 */
#include "settingsui/common_settings.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "core/result_codes.h"
#include "core/text.h"
#include "framework/device_info.h"
#include "settingsui/control_ids.h"
#include "settingsui/layout.h"
#include "settingsui/settings_list.h"

namespace feliks::settingsui {

namespace {

// The path is built from the UTF-8 bytes as a u8string, so folder names that are not ASCII keep
// their characters; with the error_code overload, a missing or unreadable path gives false instead
// of throwing.
bool FileExists(const std::string& utf8Path) {
  std::error_code error;
  const std::filesystem::path path(std::u8string(utf8Path.begin(), utf8Path.end()));
  return std::filesystem::is_regular_file(path, error);
}

// The hourglass for the length of a scope.
class BusyCursor {
 public:
  explicit BusyCursor(IWindow& window) : window_(window) { window_.SetBusy(true); }
  // The hourglass is cleared in the destructor, so an exception or an early return inside the
  // scope still turns it off.
  ~BusyCursor() { window_.SetBusy(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  IWindow& window_;
};

// The window: the header band (colour value 50943), the tabs, the footer of buttons; a window
// its user sizes, first at this size.
constexpr int kClientWidth = 324;
constexpr int kClientHeight = 375;
constexpr int kHeaderHeight = 36;
constexpr int kFooterHeight = 53;
constexpr int kContentBorder = 4;  // between the window's edge and the tabs
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonGap = 6;
constexpr int kButtonHeight = 25;
constexpr int kLogoSize = 32;
constexpr unsigned kHeaderColour = 50943;  // red 255, green 198, blue 0
// The id of the popup menu that the Additionally button opens.
constexpr int kMenuAdditionally = 1;       // mAdditionaly
// The information tab, laid out for the tab's room in the window's first size.
constexpr int kInfoWidth = 308;
constexpr int kInfoHeight = 258;
constexpr int kInfoCaptionWidth = 90;
constexpr int kInfoGap = 6;
constexpr int kInfoLine = 13;  // one line of the dialog font

}  // namespace

WindowDesc TfrmCommonSettings::Description(const framework::TBaseDevice& device) {
  WindowDesc d;
  d.name = "TfrmCommonSettings";
  d.caption = ids::kCommonCaption;
  d.clientSize = {kClientWidth, kClientHeight};
  d.minimumSize = {320, 400};
  d.helpContext = ids::kHelpWindow;
  // The header band, the tabs and the footer from top to bottom, the tabs set in from the sides.
  layout::Flow rows(0, 0, kClientWidth, 0, kMargin);
  const Rect header = rows.Line(kHeaderHeight);
  // The tabs get the height the header and footer leave: 375 - 36 - 53 = 286.
  const Rect pages = layout::Inset(rows.Line(kClientHeight - kHeaderHeight - kFooterHeight),
                                   kContentBorder, 0, kContentBorder, 0);
  const Rect footer = layout::Inset(rows.Line(kFooterHeight), kMargin, 0, kMargin, 0);
  // The logo, then the model's name over the driver's version.
  const std::vector<Rect> title = layout::Row(layout::Inset(header, 4, 2, 6, 2),
                                              {layout::Fixed(kLogoSize), layout::Rest()}, kMargin);
  // "Дополнительно" at the left, "ОК" and "Отмена" at the right, in the middle of the footer.
  const std::vector<Rect> buttons =
      layout::Row(layout::Middle(footer, kButtonHeight),
                  {layout::Fixed(109), layout::Rest(), layout::Fixed(kButtonWidth),
                   layout::Fixed(kButtonWidth).After(kButtonGap)},
                  kMargin);
  const unsigned kBottomLeft = kAnchorLeft | kAnchorBottom;
  const unsigned kBottomRight = kAnchorRight | kAnchorBottom;
  const unsigned kTopStretch = kAnchorLeft | kAnchorTop | kAnchorRight;
  // buttons[1] is only the stretching gap from Rest(), which pushes ОК and Отмена to the right
  // edge, so ОК takes index 2 and Отмена index 3.
  d.controls = {
      Control(ControlKind::kBand, ids::kHeader, "", header)
          .Bare()
          .Color(kHeaderColour)
          .Anchors(kTopStretch),
      // The developer's logo: a letter on a disc.
      Control(ControlKind::kImage, ids::kLogo, "Ф", title[0]).Parent(ids::kHeader),
      Control(ControlKind::kLabel, ids::kModelName, "", layout::Top(title[1], 14))
          .Bare()
          .Style(TextStyle::kBold)
          .Anchors(kTopStretch)
          .Parent(ids::kHeader),
      Control(ControlKind::kLabel, ids::kDriverVersion, "",
              layout::Inset(title[1], 0, title[1].height - 13, 0, 0))
          .Bare()
          .Anchors(kTopStretch)
          .Parent(ids::kHeader),
      Control(ControlKind::kTabs, ids::kPages, "", pages, 0)
          .Bare()
          .Hint("Настройка параметров и подробная информация о драйвере")
          .Help(ids::kHelpPages)
          .Anchors(kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom),
      Control(ControlKind::kButton, ids::kAdditionally, "Дополнительно", buttons[0], 1)
          .Hint("Дополнительные функции")
          .Help(ids::kHelpAdditionally)
          .Anchors(kBottomLeft),
      Control(ControlKind::kDefaultButton, ids::kOK, "ОК", buttons[2], 2)
          .Hint("Сохранить и закрыть")
          .Help(ids::kHelpOK)
          .Anchors(kBottomRight),
      Control(ControlKind::kButton, ids::kCancel, "Отмена", buttons[3], 3)
          .Hint("Закрыть без сохранения")
          .Help(ids::kHelpCancel)
          .Anchors(kBottomRight),
  };
  WindowDesc::Menu menu;
  menu.id = kMenuAdditionally;
  menu.items = {
      // "по-умолчанию": the system's own spelling; do not correct.
      {ids::kMenuReset, "Установить значения по-умолчанию"},
      {ids::kMenuDeviceTest, "Выполнить тест устройства"},
      {ids::kMenuSettingsList, "Показать полный список настроек"},
      {kNoId, ""},
      {ids::kMenuHelp, "Справка"},
  };
  // The device's additional actions, after a separator; an item's id gives the action's index.
  const int actions =
      std::min(device.AddActionsCount(), ids::kMenuActionLast - ids::kMenuActionFirst + 1);
  // A separator is added only when there is at least one action. The action count is capped at the
  // size of the id range, so if the range held 10 ids, a device with 12 actions would show only
  // actions 0 to 9.
  if (actions > 0) menu.items.push_back({kNoId, ""});
  // Item i gets the id kMenuActionFirst + i; Command subtracts kMenuActionFirst to get back i for
  // RunActionItem.
  for (int i = 0; i < actions; ++i)
    menu.items.push_back({ids::kMenuActionFirst + i, device.GetAddAction(i)->Caption});
  d.menus = {menu};
  d.ranges = {{ids::kMenuActionFirst, ids::kMenuActionLast, "additional actions"}};
  return d;
}

WindowDesc TfrmCommonSettings::InfoDescription() {
  WindowDesc d;
  d.name = "TfrmCommonSettings.tsInfo";
  d.id = ids::kInfoPage;
  d.caption = "Информация";
  d.child = true;
  d.clientSize = {kInfoWidth, kInfoHeight};
  struct Row {
    int captionId;
    const char* caption;
    int valueId;
    // Of the value: a model's name takes two lines, the description three; the developer (the
    // driver's own, framework/device_info.cpp) one.
    int height;
  };
  const Row rows[] = {
      {ids::kTypeCaption, "Тип:", ids::kTypeInfo, kInfoLine},
      {ids::kModelCaption, "Модель:", ids::kModelInfo, 2 * kInfoLine},
      {ids::kVersionCaption, "Версия:", ids::kVersionInfo, kInfoLine},
      {ids::kDeveloperCaption, "Разработчик:", ids::kDeveloperInfo, kInfoLine},
      {ids::kDescriptionCaption, "Описание:", ids::kDescriptionInfo, 3 * kInfoLine},
  };
  // A caption column and the values beside it; the contact text fills the rest.
  const std::vector<layout::Width> columns = {layout::Fixed(kInfoCaptionWidth), layout::Rest()};
  // The rows span 308 - 2 * 8 = 292 pixels, split into a 90-pixel caption column and a value
  // column that takes the rest.
  layout::Flow lines(kMargin, kMargin, kInfoWidth - 2 * kMargin, kInfoGap, kInfoGap);
  const unsigned stretch = kAnchorLeft | kAnchorTop | kAnchorRight;
  for (const Row& row : rows) {
    // A row is as tall as its value. The caption is cut to one line at the top of its cell, so a
    // two-line model name still has a one-line caption beside it.
    const std::vector<Rect> cells = lines.Next(columns, row.height);
    d.controls.push_back(
        Control(ControlKind::kLabel, row.captionId, row.caption, layout::Top(cells[0], kInfoLine))
            .Style(TextStyle::kBoldWrapped));
    d.controls.push_back(Control(ControlKind::kLabel, row.valueId, "", cells[1])
                             .Bare()
                             .Style(TextStyle::kWrapped)
                             .Anchors(stretch));
  }
  const int contactTop = lines.Bottom() + kInfoGap;
  // The contact row takes whatever height is left, down to the bottom margin: 258 - 8 -
  // contactTop.
  const std::vector<Rect> contact = lines.Next(columns, kInfoHeight - kMargin - contactTop);
  d.controls.push_back(Control(ControlKind::kLabel, ids::kContactCaption,
                               "Контактная информация:", layout::Top(contact[0], 2 * kInfoLine))
                           .Style(TextStyle::kBoldWrapped));
  d.controls.push_back(Control(ControlKind::kLabel, ids::kContactInfo, "", contact[1])
                           .Bare()
                           .Style(TextStyle::kWrapped)
                           .Anchors(stretch | kAnchorBottom));
  return d;
}

TfrmCommonSettings::TfrmCommonSettings(framework::TBaseDevice& deviceManager,
                                       IWindowFactory& factory,
                                       std::span<const TPageClass> pageClasses,
                                       std::string moduleFolder, IWindow* parent)
    : FDeviceManager(deviceManager), FFactory(factory) {
  // The window is made first, because AddPage, HostPage and FillInformation all work through
  // FWindow.
  FWindow = FFactory.Create(Description(FDeviceManager), *this, parent);
  // The information tab exists before any page. HostPage inserts each page at TabCount - 1, which
  // keeps the information tab last.
  FInfoPage = FWindow->AddPage(ids::kPages, -1, InfoDescription(), FInfoEvents);
  // The snapshot is taken before any page is made or read, so Cancel returns to the values the
  // window opened with.
  FOpeningValues = FDeviceManager.Settings().Snapshot();
  for (const TPageClass& pageClass : pageClasses) HostPage(pageClass(FDeviceManager));
  FillInformation();
  // Loads every page once all of them are hosted.
  ReadPages();
  FWindow->SetActiveTab(ids::kPages, 0);
  // When the information tab is the only tab, there is no page whose values a reset would reload,
  // so the reset item is hidden.
  if (FWindow->TabCount(ids::kPages) == 1) SetCapSetDefault(false);
  // moduleFolder is joined with no separator, so it must already end with one.
  FHelpFile = moduleFolder + std::string(texts::kHelpFileName);
  // The help item is hidden when the file is missing, and FormHelp offers file topics only while
  // FHelpEnabled is set.
  FHelpEnabled = FileExists(FHelpFile);
  SetCapShowHelp(FHelpEnabled);
}

TfrmCommonSettings::~TfrmCommonSettings() = default;

void TfrmCommonSettings::HostPage(std::unique_ptr<TfrmBaseSettings> pageFrm) {
  TfrmBaseSettings& page = *pageFrm;
  // The owner is set first, so the page can reach NotifyPages, KeepOnCancel and the busy state
  // through it.
  page.SetOwnerFrm(this);
  // FPages owns the page from here on; the reference `page` stays valid because moving the
  // unique_ptr does not move the object.
  FPages.push_back(std::move(pageFrm));
  // Just before the information tab.
  const int index = FWindow->TabCount(ids::kPages) - 1;
  // The page serves both as the tab's description and as its event sink, and it keeps the window
  // the tab returns.
  page.AttachWindow(FWindow->AddPage(ids::kPages, index, page.Description(), page));
  // The window grows to fit the page, never shrinks.
  const PageFrameMetrics m = FWindow->FrameMetrics(ids::kPages);
  const Size pageSize = page.ClientSize();
  Size client = FWindow->ClientSize();
  // For example, a page 320 wide, with a content border of 4 and a tab border of 2, needs 320 + 8
  // + 4 = 332, so a window 324 wide widens to 332.
  client.width = std::max(client.width, pageSize.width + 2 * m.contentBorder + 2 * m.tabBorder);
  client.height = std::max(client.height, pageSize.height + kHeaderHeight + kFooterHeight +
                                              m.tabHeight + 2 * m.tabBorder);
  // The window is resized only when the size actually changed.
  if (!(client == FWindow->ClientSize())) FWindow->SetClientSize(client);
}

void TfrmCommonSettings::AddPage(std::unique_ptr<TfrmBaseSettings> pageFrm) {
  // No OnReadSettings runs here, so the page's controls stay unloaded until the pages are next
  // read.
  HostPage(std::move(pageFrm));
}

void TfrmCommonSettings::AddPage(const TPageClass& pageClass) {
  HostPage(pageClass(FDeviceManager));
  // Reloads every page, not only the new one.
  ReadPages();
}

void TfrmCommonSettings::AddPages(std::span<const TPageClass> pageClasses) {
  for (const TPageClass& pageClass : pageClasses) HostPage(pageClass(FDeviceManager));
  ReadPages();
  FWindow->SetActiveTab(ids::kPages, 0);
  if (FWindow->TabCount(ids::kPages) == 1) SetCapSetDefault(false);
}

void TfrmCommonSettings::FillInformation() {
  const framework::TDeviceInfoStruct& info = FDeviceManager.DeviceInfo();
  // The same version text goes into the header and into the information tab.
  const std::string version = framework::DeviceVersionText(info);
  FWindow->SetText(ids::kModelName, info.ModelName);
  FWindow->SetText(ids::kDriverVersion, version);
  IWindow& tab = *FInfoPage;
  tab.SetText(ids::kModelInfo, info.ModelName);
  tab.SetText(ids::kVersionInfo, version);
  tab.SetText(ids::kTypeInfo, framework::DeviceTypeCaption(info.TypeName));
  tab.SetText(ids::kDeveloperInfo, info.DeveloperName);
  tab.SetText(ids::kDescriptionInfo, info.Description);
  // A device without contacts shows no contact row at all.
  const std::string contacts = framework::DeviceContactText(info);
  tab.SetText(ids::kContactInfo, contacts);
  tab.SetVisible(ids::kContactCaption, !contacts.empty());
  tab.SetVisible(ids::kContactInfo, !contacts.empty());
  // Kept for imgLogoClick; when it is empty, the logo does nothing.
  FCI_www = info.CI_www;
}

void TfrmCommonSettings::NotifyPages(std::string_view msg, std::string_view data) {
  // Includes the page that sent the message.
  for (const auto& page : FPages) page->OnNotify(msg, data);
}

void TfrmCommonSettings::ReadPages() {
  for (const auto& page : FPages) page->OnReadSettings();
}

bool TfrmCommonSettings::SavePages() {
  for (const auto& page : FPages) {
    bool allowClose = true;
    // Each page is asked first and then saves. A refusal stops the loop at that page, so the pages
    // before it have already written their values and the pages after it have not.
    page->OnSaveSettings(allowClose);
    if (!allowClose) return false;
    page->OnSaveSettings();
  }
  return true;
}

void TfrmCommonSettings::SetCapDeviceTest(bool value) {
  // Hidden and disabled together, so the item can neither be seen nor run.
  FWindow->SetVisible(ids::kMenuDeviceTest, value);
  FWindow->SetEnabled(ids::kMenuDeviceTest, value);
}

void TfrmCommonSettings::SetCapSetDefault(bool value) {
  FWindow->SetVisible(ids::kMenuReset, value);
  FWindow->SetEnabled(ids::kMenuReset, value);
}

void TfrmCommonSettings::SetCapShowHelp(bool value) {
  FWindow->SetVisible(ids::kMenuHelp, value);
  FWindow->SetEnabled(ids::kMenuHelp, value);
}

TModalResult TfrmCommonSettings::ShowModal() {
  return FWindow->ShowModal();
}

bool TfrmCommonSettings::CloseQuery(TModalResult result) {
  // Any result other than mrOk counts as a cancel and always lets the window close; OK closes only
  // when every page allowed saving.
  if (result == TModalResult::mrOk) return SavePages();
  RestoreOpeningValues();
  return true;
}

void TfrmCommonSettings::KeepOnCancel(const std::vector<std::string>& ids) {
  for (framework::TShortSettingStruct& opening : FOpeningValues) {
    for (const std::string& id : ids) {
      // IDs are matched without regard to case. IDs missing from the snapshot are ignored. The
      // kept value is read at this moment, so a later change is kept only if the page calls again.
      if (text::EqualsNoCase(opening.ID, id))
        opening.Value = FDeviceManager.GetSettingValue(opening.ID);
    }
  }
}

void TfrmCommonSettings::RestoreOpeningValues() {
  // The device object's kept settings come back first, then the opening snapshot goes on top, so
  // the snapshot wins wherever the two differ.
  FDeviceManager.RestoreSettings();
  FDeviceManager.Settings().Restore(FOpeningValues);
}

void TfrmCommonSettings::Command(int id) {
  switch (id) {
    case ids::kAdditionally:
      // The Additionally button only opens the popup menu; that menu's items come back through
      // this same switch.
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
      // An id outside every listed case and outside the action range is ignored.
      if (id >= ids::kMenuActionFirst && id <= ids::kMenuActionLast) {
        RunActionItem(id - ids::kMenuActionFirst);
      }
  }
}

void TfrmCommonSettings::btnSetDefaultClick() {
  FWindow->PopupMenu(kMenuAdditionally, ids::kAdditionally);
}

void TfrmCommonSettings::miResetClick() {
  FDeviceManager.SetAllSettingsDefault();
  ReadPages();
}

void TfrmCommonSettings::miDeviceTestClick() {
  std::string failure;
  bool ok = false;
  {
    // The settings are stored before SavePages writes the pages' values into the device object, so
    // RestoreSettings below brings back the values from before the test, whatever the outcome.
    FDeviceManager.StoreSettings();
    // Read before the test enables the device, so only a session the host already had is resumed.
    const bool wasEnabled = FDeviceManager.Enabled();
    // The busy scope ends with the block, before ShowError, so the error is shown without the
    // hourglass.
    BusyCursor busy(*FWindow);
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
    // Runs even when Enable failed or the pages refused to save.
    FDeviceManager.Disable();
    FDeviceManager.RestoreSettings();
    // The host's own session, if it had one, goes on with its own settings.
    if (wasEnabled) FDeviceManager.Enable();
  }
  if (!ok) FWindow->ShowError(failure);
}

void TfrmCommonSettings::miSettingsListClick() {
  FDeviceManager.StoreSettings();
  TModalResult result = TModalResult::mrCancel;
  {
    // The list is destroyed at the end of the block, before the pages are reloaded or the settings
    // restored.
    TfrmSettingsList list(FDeviceManager, FFactory, FWindow.get());
    result = list.ShowModal();
  }
  // On OK, the list's edits stay in the device object and the pages reload to show them; otherwise
  // the stored settings come back.
  if (result == TModalResult::mrOk) {
    ReadPages();
  } else {
    FDeviceManager.RestoreSettings();
  }
}

void TfrmCommonSettings::miHelpClick() {
  FWindow->OpenHelpFile(FHelpFile);
}

void TfrmCommonSettings::RunActionItem(int index) {
  const framework::TAdditionalAction* action = FDeviceManager.GetAddAction(index);
  // An index the device has no action for does nothing.
  if (action == nullptr) return;
  std::string description;
  const int code = FDeviceManager.RunAdditionalAction(action->ID, description);
  // The device's description is shown only when the action fails.
  if (code != rc::kOk) FWindow->ShowError(description);
}

void TfrmCommonSettings::imgLogoClick() {
  if (FCI_www.empty()) return;  // no web address: the logo leads nowhere
  BusyCursor busy(*FWindow);
  FWindow->OpenUrl(FCI_www);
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
      // Any other id has no built-in text and gives an empty string.
      return {};
  }
}

HelpPopup TfrmCommonSettings::FormHelp(int context, Point mouse, std::string_view hintUnderPointer,
                                       Point controlTopLeft) {
  FPopupPos = mouse;
  HelpPopup popup;
  popup.kind = HelpPopup::kText;
  popup.at = FPopupPos;
  // There are three cases, checked in this order. The tabs show the hint under the pointer, placed
  // at the control's top-left corner. Contexts of 1000 and above take their text from GetHelpByID.
  // Other positive contexts open a topic of the popups file inside the help file, but only while
  // that file exists: context 5 gives topic 5 of FHelpFile + "::/" + the popups file's name.
  // Anything else gives a text popup with empty text at the mouse.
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
