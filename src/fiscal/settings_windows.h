// Presenters of the windows that read and write the register's own tables (main options,
// receipt header and footer, operators, departments and taxes) and of the reports window.
// Each window is created while the page "Параметры" holds the register connected in its
// programming mode (settings_page.h) and freed when it closes.
//
// The table windows share one pattern: the window appears, a 1 ms timer starts the reading so
// the window is on screen meanwhile; reading and saving show the hourglass and the progress bar,
// repaint between register calls and stop at the first failure with its text in an error box.
// "ОК" saves, and a failed save keeps the window open with what the user typed.
//
// Each presenter owns the description of its window (Description(), settings_windows_desc.cpp):
// every control, caption and hint is there. A presenter hears the window through
// IWindowEvents and talks to it through IWindow (the Win32 renderer, or the memory windows of
// settings_headless.h), addressing controls by the numbers of settings_ids.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/ole_date.h"
#include "settingsui/window.h"

namespace feliks::fiscal {
class TDriver;
}

namespace feliks::fiscal::settings {

// The register's answer for a header or footer row it does not have ("Неверный номер ряда").
inline constexpr int kNoSuchRow = 3647;
// "ОК" in a table window whose reading did not go through: what happened and what to do.
inline constexpr std::string_view kIncompleteReadText =
    "Таблица не была полностью прочитана из ФР, поэтому сохранить её нельзя: незаполненные "
    "строки стерли бы данные ФР. Нажмите «Отмена», проверьте связь с ФР и откройте окно снова, "
    "чтобы прочитать таблицу заново.";

// Fields of table 2 edited by the windows.
namespace field {
inline constexpr int kPrintSectionName = 15;
inline constexpr int kTaxType = 11;
inline constexpr int kOpenDrawer = 20;
inline constexpr int kClearCashAtZ = 22;
inline constexpr int kAutoCut = 24;  // 80К only
inline constexpr int kPrintCashierName = 26;
inline constexpr int kPrintSaleTitle = 29;
inline constexpr int kLineByLine = 40;  // 80К only, stored inverted (0 = line by line)
inline constexpr int kPrintShiftOpening = 43;
inline constexpr int kPrintTextLines = 51;
}  // namespace field

inline constexpr std::array<int, 6> kCommonParamsFields = {
    field::kOpenDrawer,     field::kClearCashAtZ, field::kPrintShiftOpening,
    field::kPrintTextLines, field::kAutoCut,      field::kLineByLine};
inline constexpr std::array<int, 3> kHeaderFooterFields = {
    field::kPrintSaleTitle, field::kPrintCashierName, field::kPrintSectionName};
inline constexpr int kHeaderFooterLines = 10;
inline constexpr int kOperatorCount = 30;
inline constexpr int kSectionCount = 16;
inline constexpr std::size_t kOperatorNameMax = 24;
inline constexpr std::size_t kOperatorPasswordMax = 8;

inline constexpr std::array<std::string_view, 5> kTaxTypeItems = {
    "Запрещено", "Налог на весь чек", "Налог на каждую продажу",
    "Налог на чек без печати суммы налога", "Налог на позицию без печати суммы налога"};

// The windows that the page "Параметры" opens.
enum class SettingsWindow { kCommonParams, kHeaderFooter, kOperators, kTaxes, kReports };

// The shared read-and-save pattern of the four table windows.
class TableWindowPresenter : public settingsui::IWindowEvents {
 public:
  TableWindowPresenter(TDriver& deviceManager, settingsui::IWindow& window);
  TableWindowPresenter(const TableWindowPresenter&) = delete;
  TableWindowPresenter& operator=(const TableWindowPresenter&) = delete;

  // The window is on screen: starts the 1 ms timer.
  void Shown() override;
  // The timer's tick: switches it off and reads the register.
  void TimerTick() override;
  // Asked before the window closes; "ОК" saves and keeps the window open when that fails.
  bool CloseQuery(settingsui::TModalResult result) override;
  bool CloseQuery(bool withOk);

  // Reading and saving with the hourglass and the bar; the first failure ends it and its text
  // is shown. Both answer the result code (0 when everything went through).
  int Read();
  // After a reading that did not go through, the window holds blanks where the register has
  // values: saving them would wipe those rows, so it is refused (1015) until a full reading.
  int Save();
  bool ReadComplete() const { return readComplete_; }
  // The code of the last reading or saving, also of the one the timer ran.
  int LastResult() const { return lastResult_; }

 protected:
  // Moves the bar on by the window's step after an item and lets the window repaint.
  class Progress {
   public:
    Progress(settingsui::IWindow& window, int step) : window_(window), step_(step) {}
    void Advance();

   private:
    settingsui::IWindow& window_;
    int step_;
    int position_ = 0;
  };

  virtual int ProgressStep() const = 0;
  virtual int ReadItems(Progress& progress) = 0;
  virtual int SaveItems(Progress& progress) = 0;
  // Around the work (the grids select whole rows meanwhile).
  virtual void BeginWork() {}
  virtual void EndWork() {}

  TDriver& deviceManager_;
  settingsui::IWindow& window_;

 private:
  int Run(int (TableWindowPresenter::*items)(Progress&));
  bool readComplete_ = false;
  int lastResult_ = 0;
};

// A table window whose grid selects whole rows while the register works, the current row
// following the item; row 1 is current at the end.
class GridWindowPresenter : public TableWindowPresenter {
 public:
  GridWindowPresenter(TDriver& deviceManager, settingsui::IWindow& window, int grid);

 protected:
  void BeginWork() override;
  void EndWork() override;
  // Makes `item` (1..) the current row.
  void FollowItem(int item);

  int grid_;
};

// "Основные параметры" (fields 20, 22, 43, 51, and on the 80К 24 and 40).
class TfrmCommonParams : public TableWindowPresenter {
 public:
  TfrmCommonParams(TDriver& deviceManager, settingsui::IWindow& window);
  static const settingsui::WindowDesc& Description();

 protected:
  int ProgressStep() const override { return 16; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;

 private:
  bool Available(int field) const;
  bool FHas80KOptions;
};

// "Вид чека": header rows 1..10, footer rows 11..20 and fields 29, 26, 15.
class TfmHeaderFooter : public TableWindowPresenter {
 public:
  TfmHeaderFooter(TDriver& deviceManager, settingsui::IWindow& window);
  static const settingsui::WindowDesc& Description();

 protected:
  int ProgressStep() const override { return 4; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;
};

// "Операторы и пароли": operators 1..30.
class TfrmOperators : public GridWindowPresenter {
 public:
  TfrmOperators(TDriver& deviceManager, settingsui::IWindow& window);
  static const settingsui::WindowDesc& Description();

 protected:
  int ProgressStep() const override { return 3; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;
};

// "Отделы и налоги": departments 1..16 and the tax type (field 11).
class TfrmTaxesParams : public GridWindowPresenter {
 public:
  TfrmTaxesParams(TDriver& deviceManager, settingsui::IWindow& window);
  static const settingsui::WindowDesc& Description();

 protected:
  int ProgressStep() const override { return 5; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;
};

// "Отчеты": X and Z reports and the two periodic reports, each in its own register mode.
class TfmReports : public settingsui::IWindowEvents {
 public:
  // The dates start at `today`, the shift numbers at "0" and "9999".
  TfmReports(TDriver& deviceManager, settingsui::IWindow& window, OleDate today);
  static const settingsui::WindowDesc& Description();

  // The focus starts on "Закрыть": an Enter pressed out of habit prints no report.
  void Shown() override;
  void Command(int id) override;

  // Each answers the result code; a failure's text is shown in an error box.
  int XReportClick();
  int ZReportClick();
  int ReportByDatesClick();
  int ReportByShiftsClick();

 private:
  template <class Call>
  int InMode(std::uint8_t mode, Call call);

  TDriver& FDeviceManager;
  settingsui::IWindow& FWindow;
};

// Creates `window`'s presenter over the driver and its window through `factory` (owned by
// `parent`), shows it modally and frees both when it closes.
void RunSettingsWindow(TDriver& driver, SettingsWindow window, settingsui::IWindowFactory& factory,
                       settingsui::IWindow* parent);

}  // namespace feliks::fiscal::settings
