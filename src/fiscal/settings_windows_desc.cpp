// The register's settings windows as data: every control of the page "Параметры" and of the
// five windows it opens, with its caption, hint, size and tab order, placed as rows of cells
// (settingsui/layout.h) from the dialog font's standard sizes. The places come out as the
// windows have always had them at 96 dots per inch (labels in the middle of a 23-pixel row; the
// table windows end with a thin progress bar over "ОК" and "Отмена").
#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "fiscal/settings_ids.h"
#include "fiscal/settings_page.h"
#include "fiscal/settings_windows.h"
#include "settingsui/layout.h"

namespace feliks::fiscal::settings {

namespace {

using settingsui::ControlDesc;
using settingsui::ControlKind;
using settingsui::EditRule;
using settingsui::GridColumnDesc;
using settingsui::kNoId;
using settingsui::Rect;
using settingsui::WindowDesc;

using settingsui::layout::Fixed;
using settingsui::layout::Flow;
using settingsui::layout::Rest;
using settingsui::layout::Width;

// The dialog font's standard sizes at 96 dots per inch: what a control needs, not where it lies.
constexpr int kMargin = 8;        // between a window's edge and its rows, and between cells
constexpr int kRowHeight = 23;    // buttons, edits and a row of the page or the reports
constexpr int kRowGap = 6;        // between the rows in a group box
constexpr int kCaptionRoom = 18;  // from a group box's top to its first row
constexpr int kLabelHeight = 13;  // one line of the dialog font
constexpr int kCheckHeight = 17;
constexpr int kCheckGap = 4;
constexpr int kListHeight = 21;  // a drop-down list, closed
constexpr int kButtonWidth = 75;
constexpr int kButtonGap = 6;  // between buttons that close a dialog
constexpr int kFooterButtonHeight = 25;
constexpr int kProgressHeight = 6;

// A one-line label in the middle of its cell; a wrapped one from the cell's top.
ControlDesc Label(std::string caption, const Rect& cell) {
  return settingsui::Control(ControlKind::kLabel, kNoId, std::move(caption),
                             settingsui::layout::Middle(cell, kLabelHeight))
      .ReadOnly();
}

ControlDesc Group(std::string caption, Rect place) {
  return settingsui::Control(ControlKind::kGroupBox, kNoId, std::move(caption), place);
}

ControlDesc Button(int id, std::string caption, std::string hint, Rect place, int tab) {
  return settingsui::Control(ControlKind::kButton, id, std::move(caption), place, tab)
      .Hint(std::move(hint));
}

// A drop-down list at the top of its cell: its dropped list opens below.
ControlDesc List(int id, std::vector<std::string> items, std::string hint, const Rect& cell,
                 int tab) {
  return settingsui::Control(ControlKind::kDropDownList, id, "",
                             settingsui::layout::Top(cell, kListHeight), tab)
      .Items(std::move(items))
      .Hint(std::move(hint))
      .Bare();
}

ControlDesc Edit(int id, EditRule rule, int maxLength, std::string hint, Rect place, int tab) {
  return settingsui::Control(ControlKind::kEdit, id, "", place, tab)
      .Rule(rule, maxLength)
      .Hint(std::move(hint))
      .Bare();
}

ControlDesc Grid(int id, std::vector<GridColumnDesc> columns, int rows, Rect place, int tab,
                 int editor = ids::kGridEditor) {
  return settingsui::Control(ControlKind::kGrid, id, "", place, tab)
      .Columns(std::move(columns), rows)
      .Editors(editor, kNoId)
      .Bare();
}

// The options' check boxes: the caption and the width it measures beside the box in the dialog
// font.
struct Option {
  int field;
  const char* caption;
  int width;
};
constexpr Option kOptions[] = {
    {field::kOpenDrawer, "Открывать денежный ящик при закрытии чека", 278},
    {field::kClearCashAtZ, "Обнулять наличность при закрытии смены", 238},
    {field::kPrintShiftOpening, "Печатать документ открытия смены", 204},
    {field::kPrintTextLines, "Печать текстовых строк", 143},
    {field::kAutoCut, "Автоматическая отрезка бумаги", 185},
    {field::kLineByLine, "Построчная печать чека", 145},
    {field::kPrintSaleTitle, "Печатать название чека продажи", 192},
    {field::kPrintCashierName, "Печатать имя кассира", 135},
    {field::kPrintSectionName, "Печатать название секции", 158},
};

const Option& OptionOf(int f) {
  for (const Option& option : kOptions)
    if (option.field == f) return option;
  throw std::logic_error("no check box for option field " + std::to_string(f));
}

// The widest of these options' check boxes.
template <std::size_t N>
int OptionsWidth(const std::array<int, N>& fields) {
  int width = 0;
  for (int f : fields) width = std::max(width, OptionOf(f).width);
  return width;
}

// A column of check boxes, one to a row of `rows`.
template <std::size_t N>
void AddOptions(WindowDesc& d, const std::array<int, N>& fields, Flow& rows, int& tab) {
  for (int f : fields) {
    const Option& option = OptionOf(f);
    d.controls.push_back(
        settingsui::Control(ControlKind::kCheckBox, ids::kOptionFirst + f, option.caption,
                            rows.Next({Fixed(option.width)}, kCheckHeight)[0], tab++));
  }
}

// The window's rows: the client area less its margins, `width` across.
Flow Rows(int width, int rowGap = kMargin) {
  return Flow(kMargin, kMargin, width - 2 * kMargin, rowGap, kMargin);
}

// The width of a window whose widest row is `cells`.
int WindowWidth(const std::vector<Width>& cells) {
  return settingsui::layout::Across(cells, kMargin) + 2 * kMargin;
}

// The table windows' footer as the last rows of `rows`: the hidden progress bar across the
// window, then "ОК" and "Отмена" at the right; sets the client size.
void AddTableFooter(WindowDesc& d, Flow& rows, int tab, std::string okCaption = "ОК") {
  ControlDesc progress;
  progress.kind = ControlKind::kProgressBar;
  progress.id = ids::kProgress;
  progress.place = rows.Line(kProgressHeight);
  progress.visible = false;
  progress.bare = true;
  progress.readOnly = true;
  d.controls.push_back(std::move(progress));
  const std::vector<Rect> buttons = rows.Next(
      {Rest(), Fixed(kButtonWidth), Fixed(kButtonWidth).After(kButtonGap)}, kFooterButtonHeight);
  ControlDesc ok = Button(ids::kOk, std::move(okCaption), "Сохранить и закрыть", buttons[1], tab);
  ok.kind = ControlKind::kDefaultButton;
  d.controls.push_back(std::move(ok));
  d.controls.push_back(
      Button(ids::kCancel, "Отмена", "Закрыть без сохранения", buttons[2], tab + 1));
  d.clientSize = {rows.Left() + rows.BandWidth() + kMargin, rows.Bottom() + kMargin};
}

WindowDesc CommonParamsDesc() {
  WindowDesc d;
  d.name = "TfrmCommonParams";
  d.caption = "Основные параметры";
  // The check boxes alone, set in from the margin as in a frame.
  constexpr int kInset = 4;
  Flow rows = Rows(OptionsWidth(kCommonParamsFields) + 2 * (kMargin + kInset));
  Flow options = rows.Open(kInset, kInset, kCheckGap);
  int tab = 0;
  AddOptions(d, kCommonParamsFields, options, tab);
  rows.Close(options, 0);
  AddTableFooter(d, rows, tab);
  return d;
}

WindowDesc HeaderFooterDesc() {
  WindowDesc d;
  d.name = "TfmHeaderFooter";
  d.caption = "Вид чека";
  // The line numbers and the register's lines in a fixed-pitch font, as they come out on the
  // paper; a line of the widest model (40 characters) fits without scrolling, and all ten
  // lines show. No title row.
  const std::vector<GridColumnDesc> columns = {{"", 24, false}, {"", 294, true}};
  constexpr int kGridWidth = 326;
  constexpr int kGridHeight = 174;
  // The caption beside each grid; the options under the grids.
  const std::vector<Width> row = {Fixed(75), Fixed(kGridWidth)};
  Flow rows = Rows(WindowWidth(row));
  int tab = 0;
  struct Part {
    int grid, editor;
    const char* caption;
  };
  const Part parts[] = {{ids::kHeaderGrid, ids::kGridEditor, "Шапка чека"},
                        {ids::kFooterGrid, ids::kFooterGridEditor, "Подвал чека"}};
  Rect gridColumn;
  for (const auto& [id, editor, caption] : parts) {
    const std::vector<Rect> cells = rows.Next(row, kGridHeight);
    d.controls.push_back(
        settingsui::Control(ControlKind::kLabel, kNoId, std::string(caption) + "\r\n(до 10 строк):",
                            settingsui::layout::Top(cells[0], 2 * kLabelHeight + 2))
            .ReadOnly()
            .Style(settingsui::TextStyle::kWrapped));
    d.controls.push_back(
        Grid(id, columns, kHeaderFooterLines, cells[1], tab++, editor).FixedPitch());
    gridColumn = cells[1];
  }
  Flow options = rows.Open(gridColumn, 0, 0, kCheckGap);
  AddOptions(d, kHeaderFooterFields, options, tab);
  rows.Close(options, 0);
  AddTableFooter(d, rows, tab);
  return d;
}

WindowDesc OperatorsDesc() {
  WindowDesc d;
  d.name = "TfrmOperators";
  d.caption = "Операторы и пароли";
  GridColumnDesc name{" Оператор", 182, true, EditRule::kText, static_cast<int>(kOperatorNameMax)};
  GridColumnDesc password{
      " Пароль", 70, true, EditRule::kDigits, static_cast<int>(kOperatorPasswordMax), true};
  const Width grid = Fixed(301);
  Flow rows = Rows(WindowWidth({grid}));
  d.controls.push_back(Grid(ids::kOperatorsGrid, {{"", 24}, name, password}, kOperatorCount,
                            rows.Next({grid}, 248)[0], 0));
  AddTableFooter(d, rows, 1);
  return d;
}

WindowDesc TaxesDesc() {
  WindowDesc d;
  d.name = "TfrmTaxesParams";
  d.caption = "Отделы и налоги";
  const Width gridWidth = Fixed(349);
  Flow rows = Rows(WindowWidth({gridWidth}));
  ControlDesc grid = Grid(
      ids::kTaxesGrid,
      // Every department shows, so no scroll bar takes room beside the columns.
      {{"Отдел", 40}, {" Наименование налога", 221, true}, {" Ставка", 70, true, EditRule::kRate}},
      kSectionCount, rows.Next({gridWidth}, 265)[0], 0);
  grid.hint = "Наименоваания и ставки налогов";  // the system's own spelling; do not correct
  d.controls.push_back(std::move(grid));
  // The tax type's list takes the rest of the row after its caption.
  const std::vector<Rect> type = rows.Next({Fixed(66), Rest()}, kRowHeight);
  d.controls.push_back(Label("Тип налога:", type[0]));
  d.controls.push_back(
      List(ids::kTaxType, {kTaxTypeItems.begin(), kTaxTypeItems.end()}, "", type[1], 1));
  // The Latin "OK" of this one window is the system's own caption.
  AddTableFooter(d, rows, 2, "OK");
  return d;
}

WindowDesc ReportsDesc() {
  WindowDesc d;
  d.name = "TfmReports";
  d.caption = "Отчеты";
  // A periodic report's row: its button, "С" and "По" each just before its field, the kind of
  // report. The window is as wide as this row in its frame.
  constexpr int kCaptionGap = 4;
  const Width field = Fixed(94).After(kCaptionGap);
  const std::vector<Width> reportRow = {Fixed(152), Fixed(18), field, Fixed(18), field, Fixed(79)};
  Flow rows = Rows(WindowWidth(reportRow) + 2 * kMargin);
  const std::vector<Rect> xz = rows.Next({Fixed(95), Fixed(95)}, kRowHeight);
  d.controls.push_back(Button(ids::kXReport, "X - отчет", "Печать отчета без гашения", xz[0], 0));
  d.controls.push_back(Button(ids::kZReport, "Z - отчет", "Печать отчета с гашением", xz[1], 1));
  const std::size_t groupAt = d.controls.size();  // placed once its rows are
  Flow periodic = rows.Open(kCaptionRoom, kMargin, kRowGap);
  struct Row {
    int button, from, to, kind;
    const char* caption;
    const char* hint;
    const char* fromHint;
    const char* toHint;
    bool dates;
  };
  const Row reports[] = {
      {ids::kReportByDates, ids::kDateFrom, ids::kDateTo, ids::kDatesKind, "Отчет по датам",
       "Отчет по ЭКЛЗ в диапазоне дат", "Начальная дата", "Конечная дата", true},
      {ids::kReportByShifts, ids::kShiftFrom, ids::kShiftTo, ids::kShiftsKind,
       "Отчет по номерам смен", "Отчет по ЭКЛЗ в диапазоне смен", "Начальная смена",
       "Конечная смена", false},
  };
  int tab = 2;
  for (const Row& row : reports) {
    const std::vector<Rect> cells = periodic.Next(reportRow, kRowHeight);
    d.controls.push_back(Button(row.button, row.caption, row.hint, cells[0], tab++));
    std::size_t cell = 1;
    for (auto [id, caption, hint] :
         {std::tuple{row.from, "С", row.fromHint}, std::tuple{row.to, "По", row.toHint}}) {
      d.controls.push_back(Label(caption, cells[cell++]).Align(settingsui::TextAlign::kRight));
      const Rect& place = cells[cell++];
      if (row.dates) {
        ControlDesc picker;
        picker.kind = ControlKind::kDatePicker;
        picker.id = id;
        picker.hint = hint;
        picker.place = place;
        picker.tabOrder = tab++;
        picker.bare = true;
        d.controls.push_back(std::move(picker));
      } else {
        d.controls.push_back(Edit(id, EditRule::kDigits, 0, hint, place, tab++));
      }
    }
    d.controls.push_back(List(row.kind, {"Краткий", "Полный"}, "Вид отчета", cells[cell], tab++));
  }
  d.controls.insert(d.controls.begin() + static_cast<std::ptrdiff_t>(groupAt),
                    Group("Периодические отчеты", rows.Close(periodic, kMargin)));
  ControlDesc close = Button(ids::kCancel, "Закрыть", "Закрыть",
                             rows.Next({Rest(), Fixed(kButtonWidth)}, kRowHeight)[1], tab);
  close.kind = ControlKind::kDefaultButton;
  d.controls.push_back(std::move(close));
  d.clientSize = {WindowWidth(reportRow) + 2 * kMargin, rows.Bottom() + kMargin};
  return d;
}

WindowDesc PageDesc() {
  WindowDesc d;
  d.name = "TfrmSettings";
  d.id = ids::kPage;
  d.caption = std::string(kPageCaption);  // the tab's text
  d.child = true;
  d.transparentLabels = true;
  // The device buttons two to a row in halves of their frame: the page is as wide as two of
  // them in their frames.
  constexpr int kButtonColumn = 146;
  const int width = WindowWidth({Fixed(kButtonColumn), Fixed(kButtonColumn)}) + 2 * kMargin;
  // A caption column, then the field.
  const Width caption = Fixed(50);
  const Width field = Fixed(kButtonColumn);
  int tab = 0;
  Flow rows = Rows(width);

  Flow link = rows.Open(kCaptionRoom, kMargin, kRowGap);
  const std::size_t linkAt = d.controls.size();  // the frame, placed once its rows are
  std::vector<Rect> cells = link.Next({caption, field}, kRowHeight);
  d.controls.push_back(Label("Порт:", cells[0]));
  ControlDesc port;
  port.kind = ControlKind::kPortSelector;
  port.id = ids::kPort;
  port.place = settingsui::layout::Top(cells[1], kListHeight);
  port.tabOrder = tab++;
  port.bare = true;
  d.controls.push_back(std::move(port));

  cells = link.Next({caption, field}, kRowHeight);
  d.controls.push_back(Label("Скорость:", cells[0]));
  d.controls.push_back(List(ids::kBaudRate, {kBaudRateItems.begin(), kBaudRateItems.end()},
                            "Скорость обмена", cells[1], tab++));

  // The password box as tall as the lists above it; the check at the frame's right.
  cells = link.Next({caption, Fixed(42), Rest(), Fixed(107)}, kRowHeight);
  d.controls.push_back(Label("Пароль:", cells[0]));
  ControlDesc password = Edit(ids::kPassword, EditRule::kDigits, 4, "",
                              settingsui::layout::Middle(cells[1], kListHeight), tab++);
  password.secret = true;
  d.controls.push_back(std::move(password));
  d.controls.push_back(
      Button(ids::kTestConnection, "Проверка связи", "Проверка связи с ФР", cells[3], tab++));
  d.controls.insert(d.controls.begin() + static_cast<std::ptrdiff_t>(linkAt),
                    Group("Параметры связи", rows.Close(link, kMargin)));

  // However many buttons the table has; an odd one out takes the left half of the last row.
  Flow device = rows.Open(kCaptionRoom, kMargin, kRowGap);
  const std::size_t groupAt = d.controls.size();
  const std::vector<Rect> buttons =
      device.Table(static_cast<int>(kDeviceButtons.size()), 2, kRowHeight);
  for (std::size_t i = 0; i < kDeviceButtons.size(); ++i) {
    const DeviceButton& b = kDeviceButtons[i];
    d.controls.push_back(
        Button(b.id, std::string(b.caption), std::string(b.hint), buttons[i], tab++));
  }
  d.controls.insert(d.controls.begin() + static_cast<std::ptrdiff_t>(groupAt),
                    Group("Настройка устройства", rows.Close(device, kMargin)));
  d.clientSize = {width, rows.Bottom() + kMargin};
  return d;
}

// Each description is made once, on first use.
template <WindowDesc (*Make)()>
const WindowDesc& Kept() {
  static const WindowDesc kDescription = Make();
  return kDescription;
}

}  // namespace

const WindowDesc& TfrmCommonParams::Description() {
  return Kept<CommonParamsDesc>();
}
const WindowDesc& TfmHeaderFooter::Description() {
  return Kept<HeaderFooterDesc>();
}
const WindowDesc& TfrmOperators::Description() {
  return Kept<OperatorsDesc>();
}
const WindowDesc& TfrmTaxesParams::Description() {
  return Kept<TaxesDesc>();
}
const WindowDesc& TfmReports::Description() {
  return Kept<ReportsDesc>();
}
const WindowDesc& TfrmSettings::PageDescription() {
  return Kept<PageDesc>();
}

}  // namespace feliks::fiscal::settings
