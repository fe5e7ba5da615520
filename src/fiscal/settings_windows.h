// Presenters of the windows that read and write the register's own tables (main options,
// receipt header and footer, operators, departments and taxes) and of the reports window.
// Each window is created while the page "Параметры" holds the register connected in its
// programming mode (settings_page.h) and freed when it closes.
//
// The table windows share one pattern: the window appears, a 1 ms timer starts the reading so
// the window is on screen meanwhile; reading and saving show the hourglass and the progress bar,
// repaint between register calls and stop at the first failure with its text in an error box.
// "ОК" saves, and a failed save keeps the window open with what the user typed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/settings_views.h"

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

// Keys as the grids and edits receive them.
inline constexpr char kBackspace = '\b';
inline constexpr char kEnter = '\r';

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

// ---- Key filters: the character to put into the cell for `key`, or '\0' to drop the key ----
// Password cells: digits, Backspace, Enter.
char FilterPasswordKey(char key);
// Rate cells: digits, Backspace, Enter; ',' and '.' become `separator`, dropped when `cell`
// already holds it.
char FilterRateKey(char key, std::string_view cell, char separator);
// Number edits (shift numbers, the connection password): digits and Backspace.
char FilterDigitKey(char key);
// What an operator cell keeps as it is typed: names up to 24 characters, passwords up to 8.
std::string CutOperatorName(std::string_view text);
std::string CutOperatorPassword(std::string_view text);

// The shared read-and-save pattern of the four table windows.
class TableWindowPresenter {
 public:
  TableWindowPresenter(TDriver& deviceManager, ITableWindowView& view);
  TableWindowPresenter(const TableWindowPresenter&) = delete;
  TableWindowPresenter& operator=(const TableWindowPresenter&) = delete;
  virtual ~TableWindowPresenter() = default;

  // The window is on screen: starts the 1 ms timer.
  void Shown();
  // The timer's tick: switches it off and reads the register.
  void TimerTick();
  // Asked before the window closes; "ОК" saves and keeps the window open when that fails.
  bool CloseQuery(bool withOk);

  // Reading and saving with the hourglass and the bar; the first failure ends it and its text
  // is shown. Both answer the result code (0 when everything went through).
  int Read();
  // After a reading that did not go through, the window holds blanks where the register has
  // values: saving them would wipe those rows, so it is refused (1015) until a full reading.
  int Save();
  bool ReadComplete() const { return FReadComplete; }

 protected:
  // Moves the bar on by the window's step after an item and lets the window repaint.
  class Progress {
   public:
    Progress(ITableWindowView& view, int step) : FView(view), FStep(step) {}
    void Advance();

   private:
    ITableWindowView& FView;
    int FStep;
    int FPosition = 0;
  };

  virtual int ProgressStep() const = 0;
  virtual int ReadItems(Progress& progress) = 0;
  virtual int SaveItems(Progress& progress) = 0;
  // Around the work (the grids select whole rows meanwhile).
  virtual void BeginWork() {}
  virtual void EndWork() {}

  TDriver& FDeviceManager;

 private:
  int Run(int (TableWindowPresenter::*items)(Progress&));
  ITableWindowView& FView;
  bool FReadComplete = false;
};

// "Основные параметры" (fields 20, 22, 43, 51, and on the 80К 24 and 40).
class TfrmCommonParams : public TableWindowPresenter {
 public:
  TfrmCommonParams(TDriver& deviceManager, ICommonParamsView& view);

 protected:
  int ProgressStep() const override { return 16; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;

 private:
  ICommonParamsView& FView;
};

// "Вид чека": header rows 1..10, footer rows 11..20 and fields 29, 26, 15.
class TfmHeaderFooter : public TableWindowPresenter {
 public:
  TfmHeaderFooter(TDriver& deviceManager, IHeaderFooterView& view);

 protected:
  int ProgressStep() const override { return 4; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;

 private:
  IHeaderFooterView& FView;
};

// "Операторы и пароли": operators 1..30.
class TfrmOperators : public TableWindowPresenter {
 public:
  TfrmOperators(TDriver& deviceManager, IOperatorsView& view);

 protected:
  int ProgressStep() const override { return 3; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;
  void BeginWork() override;
  void EndWork() override;

 private:
  IOperatorsView& FView;
};

// "Отделы и налоги": departments 1..16 and the tax type (field 11).
class TfrmTaxesParams : public TableWindowPresenter {
 public:
  TfrmTaxesParams(TDriver& deviceManager, ITaxesView& view);

 protected:
  int ProgressStep() const override { return 5; }
  int ReadItems(Progress& progress) override;
  int SaveItems(Progress& progress) override;
  void BeginWork() override;
  void EndWork() override;

 private:
  ITaxesView& FView;
};

// "Отчеты": X and Z reports and the two periodic reports, each in its own register mode.
class TfmReports {
 public:
  // The dates start at `today`, the shift numbers at "0" and "9999".
  TfmReports(TDriver& deviceManager, IReportsView& view, OleDate today);

  // Each answers the result code; a failure's text is shown in an error box.
  int XReportClick();
  int ZReportClick();
  int ReportByDatesClick();
  int ReportByShiftsClick();

 private:
  template <class Call>
  int InMode(std::uint8_t mode, Call call);

  TDriver& FDeviceManager;
  IReportsView& FView;
};

}  // namespace feliks::fiscal::settings
