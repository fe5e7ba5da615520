// TfrmSettings: the driver's page "Параметры" in the common settings window. It edits the
// connection settings (port, speed, connection password), tests the connection, sets the
// register's clock from the computer's and opens the windows of the register's tables and
// reports. The register is connected only while a button's work runs: the page's values are
// tried without being saved (they are saved when the common window closes with OK), and the
// settings from before come back afterwards in every case.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ole_date.h"
#include "fiscal/settings_ids.h"
#include "fiscal/settings_windows.h"
#include "settingsui/base_settings.h"
#include "settingsui/window.h"

namespace feliks::fiscal {
class TDriver;
}

namespace feliks::fiscal::settings {

inline constexpr std::string_view kPageCaption = "Параметры";
inline constexpr std::array<std::string_view, 6> kBaudRateItems = {"4800",  "9600",  "19200",
                                                                   "38400", "57600", "115200"};
inline constexpr std::string_view kSyncClockQuestion =
    "Дата и время ФР будут синхронизированы с компьютером. Продолжить?";
// The register's programming mode, in which its tables are read and written.
inline constexpr std::uint8_t kProgrammingMode = 4;

// The buttons of the group "Настройка устройства", in the page's order (two columns, row by
// row): which window each opens and whether the register must be in its programming mode
// meanwhile. The one button without a window sets the register's clock.
struct DeviceButton {
  int id;
  std::string_view caption;
  std::string_view hint;
  std::optional<SettingsWindow> window;
  bool programmingMode;
};
inline constexpr std::array<DeviceButton, 6> kDeviceButtons = {{
    {ids::kCommonParams, "Основные параметры", "Основные параметры работы ФР",
     SettingsWindow::kCommonParams, true},
    {ids::kHeaderFooter, "Вид чека", "Шапка и подвал чека", SettingsWindow::kHeaderFooter, true},
    {ids::kSetDateTime, "Изменить дату и время", "Изменить дату и время ФР", std::nullopt, true},
    {ids::kReports, "Отчеты", "Печать отчетов, закрытие смены", SettingsWindow::kReports, false},
    {ids::kTaxes, "Отделы/Налоги", "Ставки налогов в отделах", SettingsWindow::kTaxes, true},
    {ids::kOperators, "Операторы и пароли", "Имена и пароли кассиров", SettingsWindow::kOperators,
     true},
}};

// Shows one of the page's windows modally over the driver and frees it when it closes: the
// renderer's on Windows, the in-memory ones for the `feliks` host and tests.
using WindowOpener = std::function<void(SettingsWindow)>;

class TfrmSettings : public settingsui::TfrmBaseSettings {
 public:
  using NowFunction = std::function<OleDate()>;
  // The page shown in `window`. `now` gives the computer's local date and time (the clock
  // button sends it).
  TfrmSettings(TDriver& deviceManager, settingsui::IWindow& window, WindowOpener openWindow,
               NowFunction now = LocalNow);
  // A window that opens the page's windows itself (the in-memory page of settings_headless.h).
  template <class PageWindow>
  requires std::derived_from<PageWindow, settingsui::IWindow> && requires(PageWindow& w) {
    { w.Opener() } -> std::convertible_to<WindowOpener>;
  }
  TfrmSettings(TDriver& deviceManager, PageWindow& window, NowFunction now = LocalNow)
      : TfrmSettings(deviceManager, window, window.Opener(), std::move(now)) {}

  // The page as data.
  static const settingsui::WindowDesc& PageDescription();
  const settingsui::WindowDesc& Description() const override { return PageDescription(); }

  // Loads the controls from the driver's settings, and writes them back.
  using TfrmBaseSettings::OnSaveSettings;
  void OnReadSettings() override;
  void OnSaveSettings() override;

  // A button of the page: "Проверка связи" or one of kDeviceButtons.
  void Command(int id) override;

  // ---- Buttons; each answers the result code shown to the user (0 when none) --------------
  int CommonParamsClick();    // "Основные параметры"
  int HeaderFooterClick();    // "Вид чека"
  int TaxesClick();           // "Отделы/Налоги"
  int OperatorsClick();       // "Операторы и пароли"
  int ReportsClick();         // "Отчеты"
  int SetDateTimeClick();     // "Изменить дату и время"
  int TestConnectionClick();  // "Проверка связи"

  // The speed list's number at `index`; 0 when no item is chosen.
  static int BaudRateAt(int index);

 protected:
  // A page whose window the hosting window makes on its tab; its buttons open their windows
  // through `openWindow`.
  TfrmSettings(TDriver& deviceManager, WindowOpener openWindow, NowFunction now = LocalNow);
  // The page's window: the one it was given, else the one the hosting window made.
  settingsui::IWindow* PageWindow();

 private:
  int DeviceButtonClick(int id);
  int OpenWindow(SettingsWindow window, bool programmingMode);
  int EnableWithPageValues();
  // The port selector's entry "Виртуальный ККМ" (the setting "VirtualDevice") is port 0.
  int SelectedPort(const settingsui::IWindow& window) const;
  bool VirtualSelected(const settingsui::IWindow& window) const;

  TDriver& FDeviceManager;
  settingsui::IWindow* FGivenWindow = nullptr;
  settingsui::IWindow* FOfferedIn = nullptr;  // the window whose selector offers the virtual one
  WindowOpener FOpenWindow;
  NowFunction FNow;
};

// The device pages the driver shows in the common settings window: the page "Параметры" with
// its windows drawn by the renderer on Windows; none where the system has no settings windows.
std::vector<settingsui::TPageClass> DriverPageClasses(TDriver& driver);

// The settings the page edits, and the only ones it tries on the register.
const std::vector<std::string>& PageSettingIds();

}  // namespace feliks::fiscal::settings
