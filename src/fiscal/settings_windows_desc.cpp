// The register's settings windows as data: every control of the page "Параметры" and of the
// five windows it opens, with its caption, hint, place, size and tab order. Places are those the
// windows have always had at 96 dots per inch with the dialog font (labels line up with the
// middle of a 23-pixel row; the table windows end with a thin progress bar over "ОК" and
// "Отмена").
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

constexpr int kMargin = 8;
constexpr int kRowHeight = 23;    // buttons, edits and drop-down lists
constexpr int kLabelDrop = 5;     // a label's top below its row's top
constexpr int kLabelHeight = 13;  // one line of the dialog font
constexpr int kCheckHeight = 17;
constexpr int kCheckStep = kCheckHeight + 4;
constexpr int kListHeight = 21;  // a drop-down list, closed
constexpr int kButtonWidth = 75;
constexpr int kFooterButtonHeight = 25;
constexpr int kProgressHeight = 6;

ControlDesc Label(std::string caption, Rect place) {
  return settingsui::Control(ControlKind::kLabel, kNoId, std::move(caption), place).ReadOnly();
}

ControlDesc Group(std::string caption, Rect place) {
  return settingsui::Control(ControlKind::kGroupBox, kNoId, std::move(caption), place);
}

ControlDesc Button(int id, std::string caption, std::string hint, Rect place, int tab) {
  return settingsui::Control(ControlKind::kButton, id, std::move(caption), place, tab)
      .Hint(std::move(hint));
}

ControlDesc List(int id, std::vector<std::string> items, std::string hint, Rect place, int tab) {
  return settingsui::Control(ControlKind::kDropDownList, id, "", place, tab)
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

// The options' check boxes: the caption and the width that holds it beside the box.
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

// A column of check boxes from `top`; answers the bottom.
template <std::size_t N>
int AddOptions(WindowDesc& d, const std::array<int, N>& fields, int left, int top, int& tab) {
  for (int f : fields) {
    const Option& option = OptionOf(f);
    d.controls.push_back(settingsui::Control(ControlKind::kCheckBox, ids::kOptionFirst + f,
                                             option.caption,
                                             {left, top, option.width, kCheckHeight}, tab++));
    top += kCheckStep;
  }
  return top - 4;
}

// The table windows' footer under content ending at `contentBottom`: the hidden progress bar,
// then "ОК" and "Отмена" at the right; sets the client size.
void AddTableFooter(WindowDesc& d, int width, int contentBottom, int tab,
                    std::string okCaption = "ОК") {
  ControlDesc progress;
  progress.kind = ControlKind::kProgressBar;
  progress.id = ids::kProgress;
  progress.place = {kMargin, contentBottom + 4, width - 2 * kMargin, kProgressHeight};
  progress.visible = false;
  progress.bare = true;
  progress.readOnly = true;
  d.controls.push_back(std::move(progress));
  const int top = contentBottom + 4 + kProgressHeight + 8;
  const std::vector<Rect> buttons = settingsui::layout::FromRight(
      width - kMargin, top, {kButtonWidth, kButtonWidth}, kFooterButtonHeight, 6);
  ControlDesc ok = Button(ids::kOk, std::move(okCaption), "Сохранить и закрыть", buttons[0], tab);
  ok.kind = ControlKind::kDefaultButton;
  d.controls.push_back(std::move(ok));
  d.controls.push_back(
      Button(ids::kCancel, "Отмена", "Закрыть без сохранения", buttons[1], tab + 1));
  d.clientSize = {width, top + kFooterButtonHeight + kMargin};
}

WindowDesc CommonParamsDesc() {
  WindowDesc d;
  d.name = "TfrmCommonParams";
  d.caption = "Основные параметры";
  int tab = 0;
  const int bottom = AddOptions(d, kCommonParamsFields, kMargin + 4, kMargin + 4, tab);
  AddTableFooter(d, 302, bottom + 4, tab);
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
  constexpr int kLabelWidth = 75;
  constexpr int kGridLeft = kMargin + kLabelWidth + kMargin;
  constexpr int kGridWidth = 326;
  constexpr int kGridHeight = 174;
  int top = kMargin;
  int tab = 0;
  struct Part {
    int grid, editor;
    const char* caption;
  };
  const Part parts[] = {{ids::kHeaderGrid, ids::kGridEditor, "Шапка чека"},
                        {ids::kFooterGrid, ids::kFooterGridEditor, "Подвал чека"}};
  for (const auto& [id, editor, caption] : parts) {
    d.controls.push_back(Label(std::string(caption) + "\r\n(до 10 строк):",
                               {kMargin, top, kLabelWidth, 2 * kLabelHeight + 2})
                             .Style(settingsui::TextStyle::kWrapped));
    d.controls.push_back(Grid(id, columns, kHeaderFooterLines,
                              {kGridLeft, top, kGridWidth, kGridHeight}, tab++, editor)
                             .FixedPitch());
    top += kGridHeight + kMargin;
  }
  const int bottom = AddOptions(d, kHeaderFooterFields, kGridLeft, top, tab);
  AddTableFooter(d, kGridLeft + kGridWidth + kMargin, bottom + 4, tab);
  return d;
}

WindowDesc OperatorsDesc() {
  WindowDesc d;
  d.name = "TfrmOperators";
  d.caption = "Операторы и пароли";
  GridColumnDesc name{" Оператор", 182, true, EditRule::kText, static_cast<int>(kOperatorNameMax)};
  GridColumnDesc password{
      " Пароль", 70, true, EditRule::kDigits, static_cast<int>(kOperatorPasswordMax), true};
  d.controls.push_back(Grid(ids::kOperatorsGrid, {{"", 24}, name, password}, kOperatorCount,
                            {kMargin, kMargin, 301, 248}, 0));
  AddTableFooter(d, 301 + 2 * kMargin, kMargin + 248 + 4, 1);
  return d;
}

WindowDesc TaxesDesc() {
  WindowDesc d;
  d.name = "TfrmTaxesParams";
  d.caption = "Отделы и налоги";
  constexpr int kGridWidth = 349;
  constexpr int kGridHeight = 265;
  ControlDesc grid = Grid(
      ids::kTaxesGrid,
      // Every department shows, so no scroll bar takes room beside the columns.
      {{"Отдел", 40}, {" Наименование налога", 221, true}, {" Ставка", 70, true, EditRule::kRate}},
      kSectionCount, {kMargin, kMargin, kGridWidth, kGridHeight}, 0);
  grid.hint = "Наименоваания и ставки налогов";  // the system's own spelling; do not correct
  d.controls.push_back(std::move(grid));
  const int top = kMargin + kGridHeight + kMargin;
  constexpr int kLabelWidth = 66;
  constexpr int kListLeft = kMargin + kLabelWidth + kMargin;
  d.controls.push_back(
      Label("Тип налога:", {kMargin, top + kLabelDrop, kLabelWidth, kLabelHeight}));
  d.controls.push_back(List(ids::kTaxType, {kTaxTypeItems.begin(), kTaxTypeItems.end()}, "",
                            {kListLeft, top, kMargin + kGridWidth - kListLeft, kListHeight}, 1));
  // The Latin "OK" of this one window is the system's own caption.
  AddTableFooter(d, kGridWidth + 2 * kMargin, top + kRowHeight + 4, 2, "OK");
  return d;
}

WindowDesc ReportsDesc() {
  WindowDesc d;
  d.name = "TfmReports";
  d.caption = "Отчеты";
  constexpr int kWidth = 519;
  constexpr int kXzWidth = 95;
  d.controls.push_back(Button(ids::kXReport, "X - отчет", "Печать отчета без гашения",
                              {kMargin, kMargin, kXzWidth, kRowHeight}, 0));
  d.controls.push_back(Button(ids::kZReport, "Z - отчет", "Печать отчета с гашением",
                              {2 * kMargin + kXzWidth, kMargin, kXzWidth, kRowHeight}, 1));
  constexpr int kGroupTop = kMargin + kRowHeight + kMargin;
  constexpr int kRowStep = kRowHeight + 6;
  constexpr int kFirstRow = kGroupTop + 18;
  d.controls.push_back(
      Group("Периодические отчеты", {kMargin, kGroupTop, kWidth - 2 * kMargin, 2 * kRowStep + 20}));
  struct Row {
    int button, from, to, kind;
    const char* caption;
    const char* hint;
    const char* fromHint;
    const char* toHint;
    bool dates;
  };
  const Row rows[] = {
      {ids::kReportByDates, ids::kDateFrom, ids::kDateTo, ids::kDatesKind, "Отчет по датам",
       "Отчет по ЭКЛЗ в диапазоне дат", "Начальная дата", "Конечная дата", true},
      {ids::kReportByShifts, ids::kShiftFrom, ids::kShiftTo, ids::kShiftsKind,
       "Отчет по номерам смен", "Отчет по ЭКЛЗ в диапазоне смен", "Начальная смена",
       "Конечная смена", false},
  };
  constexpr int kReportWidth = 152;
  constexpr int kLabelWidth = 18;
  constexpr int kFieldWidth = 94;
  constexpr int kKindWidth = 79;
  int top = kFirstRow;
  int tab = 2;
  for (const Row& row : rows) {
    int left = 2 * kMargin;
    d.controls.push_back(
        Button(row.button, row.caption, row.hint, {left, top, kReportWidth, kRowHeight}, tab++));
    left += kReportWidth + kMargin;
    for (auto [id, caption, hint] :
         {std::tuple{row.from, "С", row.fromHint}, std::tuple{row.to, "По", row.toHint}}) {
      d.controls.push_back(Label(caption, {left, top + kLabelDrop, kLabelWidth, kLabelHeight})
                               .Align(settingsui::TextAlign::kRight));
      left += kLabelWidth + 4;
      const Rect place{left, top, kFieldWidth, kRowHeight};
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
      left += kFieldWidth + kMargin;
    }
    d.controls.push_back(List(row.kind, {"Краткий", "Полный"}, "Вид отчета",
                              {left, top, kKindWidth, kListHeight}, tab++));
    top += kRowStep;
  }
  top += kMargin - 6 + kMargin;
  ControlDesc close = Button(
      ids::kCancel, "Закрыть", "Закрыть",
      settingsui::layout::FromRight(kWidth - kMargin, top, {kButtonWidth}, kRowHeight, 0)[0], tab);
  close.kind = ControlKind::kDefaultButton;
  d.controls.push_back(std::move(close));
  d.clientSize = {kWidth, top + kRowHeight + kMargin};
  return d;
}

WindowDesc PageDesc() {
  WindowDesc d;
  d.name = "TfrmSettings";
  d.id = ids::kPage;
  d.caption = std::string(kPageCaption);  // the tab's text
  d.child = true;
  d.transparentLabels = true;
  constexpr int kButtonColumn = 146;  // half the device buttons' frame, less the gap between
  constexpr int kGroupWidth = 2 * kButtonColumn + 3 * kMargin;
  constexpr int kWidth = kGroupWidth + 2 * kMargin;
  constexpr int kLabelWidth = 50;
  constexpr int kFieldLeft = 2 * kMargin + kLabelWidth + kMargin;
  constexpr int kRowStep = kRowHeight + 6;
  constexpr int kGroupTop = 18;  // from a group box's top to its first row
  int tab = 0;
  int y = kMargin + kGroupTop;

  d.controls.push_back(Group("Параметры связи", {kMargin, kMargin, kGroupWidth, 107}));
  d.controls.push_back(Label("Порт:", {2 * kMargin, y + kLabelDrop, kLabelWidth, kLabelHeight}));
  ControlDesc port;
  port.kind = ControlKind::kPortSelector;
  port.id = ids::kPort;
  port.place = {kFieldLeft, y, kButtonColumn, kListHeight};
  port.tabOrder = tab++;
  port.bare = true;
  d.controls.push_back(std::move(port));
  y += kRowStep;

  d.controls.push_back(
      Label("Скорость:", {2 * kMargin, y + kLabelDrop, kLabelWidth, kLabelHeight}));
  d.controls.push_back(List(ids::kBaudRate, {kBaudRateItems.begin(), kBaudRateItems.end()},
                            "Скорость обмена", {kFieldLeft, y, kButtonColumn, kListHeight}, tab++));
  y += kRowStep;

  d.controls.push_back(Label("Пароль:", {2 * kMargin, y + kLabelDrop, kLabelWidth, kLabelHeight}));
  ControlDesc password = Edit(ids::kPassword, EditRule::kDigits, 4, "",
                              {kFieldLeft, y + 1, 42, kRowHeight - 2}, tab++);
  password.secret = true;
  d.controls.push_back(std::move(password));
  constexpr int kTestWidth = 107;
  d.controls.push_back(Button(ids::kTestConnection, "Проверка связи", "Проверка связи с ФР",
                              {kWidth - 2 * kMargin - kTestWidth, y, kTestWidth, kRowHeight},
                              tab++));
  y += kRowHeight + kMargin;

  // The device buttons two to a row, in halves of the frame, however many the table has.
  const int deviceTop = y + kMargin;
  const std::size_t groupAt = d.controls.size();  // sized once its buttons are placed
  const settingsui::layout::Table buttons = settingsui::layout::Cells(
      {2 * kMargin, deviceTop + kGroupTop, kGroupWidth - 2 * kMargin, kRowHeight},
      static_cast<int>(kDeviceButtons.size()), 2, kMargin, kRowStep);
  for (std::size_t i = 0; i < kDeviceButtons.size(); ++i) {
    const DeviceButton& b = kDeviceButtons[i];
    d.controls.push_back(
        Button(b.id, std::string(b.caption), std::string(b.hint), buttons.cells[i], tab++));
  }
  y = buttons.bottom + kMargin;
  d.controls.insert(
      d.controls.begin() + static_cast<std::ptrdiff_t>(groupAt),
      Group("Настройка устройства", {kMargin, deviceTop, kGroupWidth, y - deviceTop}));
  d.clientSize = {kWidth, y + kMargin};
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
