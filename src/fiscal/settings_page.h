// TfrmSettings: the driver's page "Параметры" in the common settings window. It edits the
// connection settings (port, speed, connection password), tests the connection, sets the
// register's clock from the computer's and opens the windows of the register's tables and
// reports. The register is connected only while a button's work runs: the page's values are
// tried without being saved (they are saved when the common window closes with OK), and the
// settings from before come back afterwards in every case.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ole_date.h"
#include "fiscal/settings_views.h"
#include "settingsui/base_settings.h"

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

class TfrmSettings : public settingsui::TfrmBaseSettings {
 public:
  using NowFunction = std::function<OleDate()>;
  // `now` gives the computer's local date and time (the clock button sends it).
  TfrmSettings(TDriver& deviceManager, ISettingsPageView& view, NowFunction now = LocalNow);

  // Loads the controls from the driver's settings, and writes them back.
  using TfrmBaseSettings::OnSaveSettings;
  void OnReadSettings() override;
  void OnSaveSettings() override;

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

 private:
  int OpenWindow(SettingsWindow window, bool programmingMode);
  int EnableWithPageValues();

  TDriver& FDeviceManager;
  ISettingsPageView& FView;
  NowFunction FNow;
};

// The device pages the driver shows in the common settings window: the page "Параметры" with
// its native view on Windows; none where the system has no settings windows.
std::vector<settingsui::TPageClass> DriverPageClasses();

// The settings the page edits, and the only ones it tries on the register.
const std::vector<std::string>& PageSettingIds();

}  // namespace feliks::fiscal::settings
