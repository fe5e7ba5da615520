// The windows that the page "Параметры" opens, on Windows: main options, receipt header and
// footer, operators, departments and taxes (each reading the register's table when it appears
// and saving it on "ОК") and the reports. What they read, save and print comes from the
// presenters of settings_windows.h; this file places the controls and forwards the events.
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/ole_date.h"
#include "fiscal/driver.h"
#include "fiscal/settings_controls_win32.h"
#include "fiscal/settings_ids.h"
#include "fiscal/settings_windows.h"

namespace feliks::fiscal::settings::win32 {

namespace {

namespace sw = settingsui::win32;

// Spacing in pixels between the client area's edge and the first controls, and between
// neighbouring controls; every placement below is built from it.
constexpr int kMargin = 8;

// Gives each option field its check box caption, the same text the layout description uses. Any
// other field gets an empty caption.
std::wstring OptionCaption(int field) {
  switch (field) {
    case field::kOpenDrawer:
      return L"Открывать денежный ящик при закрытии чека";
    case field::kClearCashAtZ:
      return L"Обнулять наличность при закрытии смены";
    case field::kPrintShiftOpening:
      return L"Печатать документ открытия смены";
    case field::kPrintTextLines:
      return L"Печать текстовых строк";
    case field::kAutoCut:
      return L"Автоматическая отрезка бумаги";
    case field::kLineByLine:
      return L"Построчная печать чека";
    case field::kPrintSaleTitle:
      return L"Печатать название чека продажи";
    case field::kPrintCashierName:
      return L"Печатать имя кассира";
    case field::kPrintSectionName:
      return L"Печатать название секции";
    default:
      return L"";
  }
}

// A column of check boxes for `fields` from `top`; answers the bottom.
template <class Window, std::size_t N>
int AddOptions(Window& window, const std::array<int, N>& fields, int left, int top, int& widest) {
  // Each box is at least 17 pixels high, or the dialog font's line height plus 4. A 16-pixel line,
  // for example, gives 20-pixel boxes.
  const int height = std::max(17, window.LineHeightPx() + 4);
  for (int f : fields) {
    const std::wstring caption = OptionCaption(f);
    // The box's id is kOptionFirst plus the field, the same id Checked, Check and the enable calls
    // use. So each field value must give a distinct id.
    HWND box = window.AddControl(L"BUTTON", caption, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                 ids::kOptionFirst + f);
    // The 24 pixels are room for the box and its gap before the caption. `widest` hands the
    // largest width back so the caller can size the window to it.
    const int width = window.Measure(caption) + 24;
    widest = std::max(widest, width);
    window.PlaceControl(box, left, top, width, height);
    // Boxes are stacked with a 4-pixel gap between them.
    top += height + 4;
  }
  // Removing the last gap makes the result the bottom edge of the last box. With no fields it is
  // the starting top less 4.
  return top - 4;
}

// Reads an option box by its field's id. Any state other than checked, including indeterminate,
// counts as false.
bool Checked(HWND window, int field) {
  return IsDlgButtonChecked(window, ids::kOptionFirst + field) == BST_CHECKED;
}

// Sets an option box by its field's id.
void Check(HWND window, int field, bool checked) {
  CheckDlgButton(window, ids::kOptionFirst + field, checked ? BST_CHECKED : BST_UNCHECKED);
}

// Key filters of the presenters for the characters a grid cell receives (ASCII ones; every
// other character is dropped by these filters).
wchar_t Narrow(wchar_t key, char (*filter)(char)) {
  // Characters at 0x80 and above, Cyrillic among them, give 0. The presenter's filter sees only
  // single ASCII bytes.
  if (key >= 0x80) return 0;
  // Going through unsigned char keeps a filter result above 127 from sign-extending into a wrong
  // wide character.
  return static_cast<wchar_t>(static_cast<unsigned char>(filter(static_cast<char>(key))));
}

// ---- "Основные параметры" -----------------------------------------------------------------------

class CommonParamsWindow final : public TableWindow<ICommonParamsView> {
 public:
  // The boxes start 4 pixels inside the margin on both axes. This matches the inset the layout
  // description uses.
  explicit CommonParamsWindow(HWND owner) : TableWindow(owner, ids::kCommonParamsCaption) {
    int widest = 0;
    const int bottom = AddOptions(*this, kCommonParamsFields, kMargin + 4, kMargin + 4, widest);
    // The client width is the widest box plus margins and inset, but never under 260. A widest box
    // of 300 gives 324; one of 200 gives 260. The footer starts 4 pixels below the last box.
    CreateFooter(std::max(widest + 2 * kMargin + 8, 260), bottom + 4);
  }
  // For AddOptions.
  HWND AddControl(const wchar_t* c, std::wstring_view t, DWORD s, int id) {
    return Add(c, t, s, id);
  }
  // These forwarders expose the protected placing and measuring helpers under the names the
  // AddOptions template calls.
  void PlaceControl(HWND w, int x, int y, int cx, int cy) { Place(w, x, y, cx, cy); }
  int LineHeightPx() const { return LineHeight(); }
  int Measure(std::wstring_view text) const { return TextWidth(text); }

  // The presenter disables options by field. The box is found through the same kOptionFirst-based
  // id.
  void SetOptionEnabled(int field, bool enabled) override {
    EnableWindow(GetDlgItem(Hwnd(), ids::kOptionFirst + field), enabled);
  }
  // Comparing with FALSE turns the Windows BOOL into a plain bool.
  bool OptionEnabled(int field) const override {
    return IsWindowEnabled(GetDlgItem(Hwnd(), ids::kOptionFirst + field)) != FALSE;
  }
  void SetOption(int field, bool checked) override { Check(Hwnd(), field, checked); }
  bool Option(int field) const override { return Checked(Hwnd(), field); }
};

// ---- "Вид чека" ---------------------------------------------------------------------------------

class HeaderFooterWindow final : public TableWindow<IHeaderFooterView> {
 public:
  explicit HeaderFooterWindow(HWND owner) : TableWindow(owner, ids::kHeaderFooterCaption) {
    // The register's lines in a fixed-pitch font, as they come out on the paper.
    fixed_ = Font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              FIXED_PITCH | FF_MODERN, L"Courier New"));
    // The fixed-pitch character width is the average over ten digits, which smooths out rounding.
    // For example, 70 pixels gives 7.
    const int charWidth =
        static_cast<int>(sw::MeasureText(Hwnd(), fixed_.get(), L"0000000000").cx) / 10;
    // The number column fits "10", the highest line number, plus 10 pixels of padding, and is
    // never under 21.
    const int numberWidth =
        std::max(21, static_cast<int>(sw::MeasureText(Hwnd(), fixed_.get(), L"10").cx) + 10);
    // A line of the widest model (40 characters) fits without scrolling.
    const int textWidth = 40 * charWidth + 14;
    // A number column and an editable text column with no titles. With a 7-pixel character the
    // text column is 40 * 7 + 14 = 294, the width the layout description gives it.
    const std::vector<GridColumn> columns = {{L"", numberWidth}, {L"", textWidth, true}};
    // Only the second caption line is measured. Both lines of the wrapped label share this width.
    const int labelWidth = TextWidth(L"(до 10 строк):") + 4;
    const int gridLeft = kMargin + labelWidth + kMargin;
    // The outer width is computed with the same false flag later passed to the grid. This keeps
    // the placed width and the grid's own layout in agreement.
    const int gridWidth = EditGrid::OuterWidth(columns, false);
    int top = kMargin;
    const std::pair<ReceiptPart, int> parts[] = {{ReceiptPart::kHeader, ids::kHeaderGrid},
                                                 {ReceiptPart::kFooter, ids::kFooterGrid}};
    // The header grid comes first and the footer grid below it. Grid() relies on this order for
    // indexes 0 and 1.
    for (const auto& [part, id] : parts) {
      const wchar_t* caption = part == ReceiptPart::kHeader ? L"Шапка чека\r\n(до 10 строк):"
                                                            : L"Подвал чека\r\n(до 10 строк):";
      HWND label = Add(L"STATIC", caption, WS_VISIBLE | SS_LEFT, -1);
      Place(label, kMargin, top, labelWidth, 2 * LineHeight() + 2);
      // The grid is made with a provisional 100-pixel height. It is then resized to
      // HeightFor(kHeaderFooterLines) so that every line shows at once.
      auto grid =
          std::make_unique<EditGrid>(Hwnd(), id, fixed_.get(), columns, kHeaderFooterLines, false,
                                     RECT{gridLeft, top, gridLeft + gridWidth, top + 100});
      const int height = grid->HeightFor(kHeaderFooterLines);
      Place(grid->Hwnd(), gridLeft, top, gridWidth, height);
      top += height + kMargin;
      grids_.push_back(std::move(grid));
    }
    int widest = 0;
    // The options sit under the grids, aligned with their left edge rather than the window margin.
    const int bottom = AddOptions(*this, kHeaderFooterFields, gridLeft, top, widest);
    // The client width covers whichever is wider, the grids or the widest option, plus the right
    // margin.
    CreateFooter(gridLeft + std::max(gridWidth, widest) + kMargin, bottom + 4);
  }
  HWND AddControl(const wchar_t* c, std::wstring_view t, DWORD s, int id) {
    return Add(c, t, s, id);
  }
  void PlaceControl(HWND w, int x, int y, int cx, int cy) { Place(w, x, y, cx, cy); }
  int LineHeightPx() const { return LineHeight(); }
  int Measure(std::wstring_view text) const { return TextWidth(text); }

  void SetLine(ReceiptPart part, int line, std::string_view text) override {
    Grid(part).SetCell(line - 1, 1, W(text));
  }
  std::string Line(ReceiptPart part, int line) const override {
    return U8(Grid(part).Cell(line - 1, 1));
  }
  void SetOption(int field, bool checked) override { Check(Hwnd(), field, checked); }
  bool Option(int field) const override { return Checked(Hwnd(), field); }

 protected:
  // A cell still in edit is ended before the base class decides on closing. The grids get true
  // when the window closes without "ОК".
  bool CloseQuery(bool ok) override {
    for (auto& grid : grids_) grid->EndEdit(!ok);
    return TableWindow::CloseQuery(ok);
  }
  // A WM_NOTIFY goes to each grid in turn. The first grid that claims it ends the handling;
  // otherwise the base class gets the message.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    if (message == WM_NOTIFY) {
      for (auto& grid : grids_) {
        if (grid->Notify(*reinterpret_cast<const NMHDR*>(lParam), result)) return true;
      }
    }
    return TableWindow::Handle(message, wParam, lParam, result);
  }

 private:
  // Index 0 is the header grid and 1 the footer grid, in the order the constructor pushed them.
  EditGrid& Grid(ReceiptPart part) const { return *grids_[part == ReceiptPart::kHeader ? 0 : 1]; }
  // Members are destroyed in reverse order of declaration. So grids_ goes before the font its
  // grids were given.
  Font fixed_;
  std::vector<std::unique_ptr<EditGrid>> grids_;
};

// ---- Grid windows: operators, departments and taxes ---------------------------------------------

template <class View>
class GridWindow : public TableWindow<View> {
 public:
  using TableWindow<View>::TableWindow;
  // Forwards the presenter's row-select mode to the single grid.
  void SetRowSelect(bool wholeRows) override { grid_->SetRowSelect(wholeRows); }
  // The presenter's 1-based row becomes the grid's 0-based row. UpdateWindow repaints the
  // selection at once rather than on the next idle paint.
  void SelectRow(int row) override {
    grid_->SelectRow(row - 1);
    UpdateWindow(grid_->Hwnd());
  }

 protected:
  // As in the header window: any open cell edit is ended first, with true when the window closes
  // without "ОК".
  bool CloseQuery(bool ok) override {
    grid_->EndEdit(!ok);
    return TableWindow<View>::CloseQuery(ok);
  }
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    // The list notifies its parent already while the grid is being made.
    if (message == WM_NOTIFY && grid_ != nullptr &&
        grid_->Notify(*reinterpret_cast<const NMHDR*>(lParam), result))
      return true;
    return TableWindow<View>::Handle(message, wParam, lParam, result);
  }
  // Made by each derived constructor. It is null until then, which the check in Handle covers.
  std::unique_ptr<EditGrid> grid_;
};

class OperatorsWindow final : public GridWindow<IOperatorsView> {
 public:
  explicit OperatorsWindow(HWND owner) : GridWindow(owner, ids::kOperatorsCaption) {
    // The name column fits kOperatorNameMax wide Cyrillic letters or its title, whichever is
    // wider. The extra pixels are padding.
    const int nameWidth = std::max(TextWidth(std::wstring(kOperatorNameMax, L'а')) + 14,
                                   TextWidth(L" Оператор") + 16);
    std::vector<GridColumn> columns = {
        {L"", 24},
        {L" Оператор", nameWidth, true, static_cast<int>(kOperatorNameMax)},
        {L" Пароль", 70, true, static_cast<int>(kOperatorPasswordMax),
         [](wchar_t key, const std::wstring&) { return Narrow(key, &FilterPasswordKey); }, true},
    };
    // The outer width uses the same true flag as the grid built next.
    const int width = EditGrid::OuterWidth(columns, true);
    grid_ = std::make_unique<EditGrid>(Hwnd(), ids::kOperatorsGrid, DialogFont(), columns,
                                       kOperatorCount, true,
                                       RECT{kMargin, kMargin, kMargin + width, kMargin + 100});
    // The grid is sized to show 16 rows, whatever kOperatorCount is.
    const int height = grid_->HeightFor(16);
    Place(grid_->Hwnd(), kMargin, kMargin, width, height);
    // The footer starts 4 pixels below the grid, and the window is the grid plus a margin on each
    // side.
    CreateFooter(width + 2 * kMargin, kMargin + height + 4);
  }

  // Operator numbers start at 1. Column 1 is the name and column 2 the password; column 0 is the
  // 24-pixel number column.
  void SetOperator(int number, std::string_view name, std::string_view password) override {
    grid_->SetCell(number - 1, 1, W(name));
    grid_->SetCell(number - 1, 2, W(password));
  }
  std::string OperatorName(int number) const override { return U8(grid_->Cell(number - 1, 1)); }
  std::string OperatorPassword(int number) const override { return U8(grid_->Cell(number - 1, 2)); }
};

class TaxesWindow final : public GridWindow<ITaxesView> {
 public:
  // `separator` is the register's decimal separator. It is captured by the rate column's key
  // filter.
  TaxesWindow(HWND owner, char separator) : GridWindow(owner, ids::kTaxesCaption) {
    // The tax type list shows its longest item whole; the name column takes up what the list
    // is wider than the grid.
    const int labelWidth = TextWidth(L"Тип налога:");
    int itemWidth = 0;
    // The widest tax type item, measured in the dialog font.
    for (std::string_view item : kTaxTypeItems) itemWidth = std::max(itemWidth, TextWidth(W(item)));
    // The 34 pixels leave room for the drop-down arrow and padding.
    const int comboWidth = itemWidth + 34;
    std::vector<GridColumn> columns = {
        {L"Отдел", std::max(40, TextWidth(L"Отдел") + 16)},
        {L" Наименование налога", std::max(170, TextWidth(L" Наименование налога") + 16), true},
        {L" Ставка", 70, true, 0,
         [separator](wchar_t key, const std::wstring& cell) -> wchar_t {
           // Non-ASCII keys are dropped, as in Narrow.
           if (key >= 0x80) return 0;
           // The rate filter also sees the cell's current text. It can then judge the key against
           // what is already typed, using the register's separator.
           const char out = FilterRateKey(static_cast<char>(key), U8(cell), separator);
           return static_cast<wchar_t>(static_cast<unsigned char>(out));
         }},
    };
    // The name column takes up any width the caption and list need beyond the grid. For example, a
    // 60-pixel caption and a 200-pixel list need 268; with a 251-pixel grid the column grows by
    // 17.
    columns[1].width +=
        std::max(0, labelWidth + kMargin + comboWidth - EditGrid::OuterWidth(columns, false));
    const int width = EditGrid::OuterWidth(columns, false);
    grid_ =
        std::make_unique<EditGrid>(Hwnd(), ids::kTaxesGrid, DialogFont(), columns, kSectionCount,
                                   true, RECT{kMargin, kMargin, kMargin + width, kMargin + 100});
    // Every department row shows, so the grid needs no vertical scrolling.
    const int height = grid_->HeightFor(kSectionCount);
    Place(grid_->Hwnd(), kMargin, kMargin, width, height);
    Hint(grid_->Hwnd(), L"Наименоваания и ставки налогов");
    int top = kMargin + height + kMargin;
    // A row is at least 23 pixels high, or the line height plus 10.
    const int rowHeight = std::max(23, LineHeight() + 10);
    HWND label = Add(L"STATIC", L"Тип налога:", WS_VISIBLE | SS_LEFT, -1);
    // The caption is centred in the row. A 23-pixel row and a 13-pixel line put it 5 pixels down.
    Place(label, kMargin, top + (rowHeight - LineHeight()) / 2, labelWidth, LineHeight());
    taxType_ = Add(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                   ids::kTaxType);
    for (std::string_view item : kTaxTypeItems)
      SendMessageW(taxType_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
    const int comboLeft = kMargin + labelWidth + kMargin;
    // The list's right edge lines up with the grid's. Its 200-pixel height is the dropped list;
    // the closed box keeps its own height.
    Place(taxType_, comboLeft, top, kMargin + width - comboLeft, 200);
    top += rowHeight;
    // The footer starts 4 pixels below the tax type row. Its button reads "OK" in Latin, as in the
    // layout description.
    CreateFooter(width + 2 * kMargin, top + 4, L"OK");
  }

  // Department numbers start at 1. Column 1 is the tax name and column 2 the rate.
  void SetSection(int number, std::string_view name, std::string_view rate) override {
    grid_->SetCell(number - 1, 1, W(name));
    grid_->SetCell(number - 1, 2, W(rate));
  }
  std::string SectionName(int number) const override { return U8(grid_->Cell(number - 1, 1)); }
  std::string SectionRate(int number) const override { return U8(grid_->Cell(number - 1, 2)); }
  // The index is the item's position in kTaxTypeItems, in the order they were added.
  void SetTaxType(int index) override {
    SendMessageW(taxType_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  // When nothing is selected, CB_GETCURSEL answers CB_ERR, which is -1.
  int TaxType() const override {
    return static_cast<int>(SendMessageW(taxType_, CB_GETCURSEL, 0, 0));
  }

 private:
  HWND taxType_ = nullptr;
};

// ---- "Отчеты" -----------------------------------------------------------------------------------

SYSTEMTIME ToSystemTime(OleDate date) {
  // Only the date is carried over. The time fields of the SYSTEMTIME stay zero.
  const DateTimeParts parts = SplitOleDate(date);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(parts.year);
  time.wMonth = static_cast<WORD>(parts.month);
  time.wDay = static_cast<WORD>(parts.day);
  return time;
}

// Hours, minutes and seconds of the picker are ignored, so the result falls on midnight.
OleDate FromSystemTime(const SYSTEMTIME& time) {
  return MakeOleDate(time.wYear, time.wMonth, time.wDay);
}

class ReportsWindow final : public PresentedWindow<IReportsView> {
 public:
  // Controls are created in the order the tab key visits them. The group box comes before the
  // controls it frames.
  explicit ReportsWindow(HWND owner) : PresentedWindow(owner, ids::kReportsCaption) {
    const int rowHeight = std::max(23, LineHeight() + 10);
    HWND x = Add(L"BUTTON", L"X - отчет", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, ids::kXReport);
    HWND z = Add(L"BUTTON", L"Z - отчет", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, ids::kZReport);
    Hint(x, L"Печать отчета без гашения");
    Hint(z, L"Печать отчета с гашением");
    HWND group = Add(L"BUTTON", L"Периодические отчеты", WS_VISIBLE | BS_GROUPBOX, -1);
    HWND byDates = Add(L"BUTTON", L"Отчет по датам", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                       ids::kReportByDates);
    Hint(byDates, L"Отчет по ЭКЛЗ в диапазоне дат");
    HWND fromLabel = Add(L"STATIC", L"С", WS_VISIBLE | SS_RIGHT, -1);
    dateFrom_ = Add(DATETIMEPICK_CLASSW, L"", WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT,
                    ids::kDateFrom);
    HWND toLabel = Add(L"STATIC", L"По", WS_VISIBLE | SS_RIGHT, -1);
    dateTo_ =
        Add(DATETIMEPICK_CLASSW, L"", WS_VISIBLE | WS_TABSTOP | DTS_SHORTDATEFORMAT, ids::kDateTo);
    Hint(dateFrom_, L"Начальная дата");
    Hint(dateTo_, L"Конечная дата");
    datesKind_ = KindList(ids::kDatesKind);
    HWND byShifts = Add(L"BUTTON", L"Отчет по номерам смен",
                        WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, ids::kReportByShifts);
    Hint(byShifts, L"Отчет по ЭКЛЗ в диапазоне смен");
    HWND fromLabel2 = Add(L"STATIC", L"С", WS_VISIBLE | SS_RIGHT, -1);
    shiftFrom_ = Add(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL,
                     ids::kShiftFrom, WS_EX_CLIENTEDGE);
    HWND toLabel2 = Add(L"STATIC", L"По", WS_VISIBLE | SS_RIGHT, -1);
    shiftTo_ = Add(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL,
                   ids::kShiftTo, WS_EX_CLIENTEDGE);
    Hint(shiftFrom_, L"Начальная смена");
    Hint(shiftTo_, L"Конечная смена");
    shiftsKind_ = KindList(ids::kShiftsKind);
    // "Закрыть" has id IDCANCEL, so the dialog manager treats it like Escape.
    HWND close = Add(L"BUTTON", L"Закрыть", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL);
    close_ = close;
    Hint(close, L"Закрыть");
    // DM_SETDEFID makes "Закрыть" the button Enter presses.
    SendMessageW(Hwnd(), DM_SETDEFID, IDCANCEL, 0);

    // Both periodic report buttons take the width of the wider one, so their rows line up.
    const int reportWidth = std::max(sw::ButtonWidth(byDates), sw::ButtonWidth(byShifts));
    const int labelWidth = TextWidth(L"По") + 4;
    // The field width comes from a sample date text plus room for the picker's button.
    const int fieldWidth = TextWidth(L"00.00.00000") + 34;
    const int kindWidth = TextWidth(L"Краткий") + 34;
    // `inner` is a periodic report's row: button, then two caption and field pairs each led by a
    // margin, then the kind list.
    const int inner =
        reportWidth + 2 * (kMargin + labelWidth + 4 + fieldWidth) + kMargin + kindWidth;
    // Four margins: one outside and one inside the group box on each side.
    const int width = inner + 4 * kMargin;
    const int xzWidth = std::max(sw::ButtonWidth(x), sw::ButtonWidth(z)) + 20;
    Place(x, kMargin, kMargin, xzWidth, rowHeight);
    Place(z, kMargin + xzWidth + kMargin, kMargin, xzWidth, rowHeight);
    const int groupTop = kMargin + rowHeight + kMargin;
    // The 18 pixels leave room under the group box's caption for its first row.
    int top = groupTop + 18;
    const HWND rows[2][6] = {{byDates, fromLabel, dateFrom_, toLabel, dateTo_, datesKind_},
                             {byShifts, fromLabel2, shiftFrom_, toLabel2, shiftTo_, shiftsKind_}};
    // This offset vertically centres the "С" and "По" labels in a row.
    const int labelDrop = (rowHeight - LineHeight()) / 2;
    for (const auto& row : rows) {
      int left = 2 * kMargin;
      Place(row[0], left, top, reportWidth, rowHeight);
      left += reportWidth + kMargin;
      Place(row[1], left, top + labelDrop, labelWidth, LineHeight());
      left += labelWidth + 4;
      Place(row[2], left, top, fieldWidth, rowHeight);
      left += fieldWidth + kMargin;
      Place(row[3], left, top + labelDrop, labelWidth, LineHeight());
      left += labelWidth + 4;
      Place(row[4], left, top, fieldWidth, rowHeight);
      left += fieldWidth + kMargin;
      // The 200-pixel height is the dropped list of the kind box.
      Place(row[5], left, top, kindWidth, 200);
      top += rowHeight + 6;
    }
    // After the last row, its 6-pixel gap becomes a margin before the group's bottom edge.
    top += kMargin - 6;
    // The group spans the window less its outer margins, from its top to just past the last row.
    Place(group, kMargin, groupTop, width - 2 * kMargin, top - groupTop);
    const int closeWidth = sw::ButtonWidth(close);
    top += kMargin;
    // "Закрыть" sits at the right, one margin below the group.
    Place(close, width - kMargin - closeWidth, top, closeWidth, rowHeight);
    SetClientSize(width, top + rowHeight + kMargin);
  }
  // Button clicks reach the presenter only after this is called.
  void Attach(TfmReports& presenter) { presenter_ = &presenter; }

  // GDT_VALID makes the pickers show the given dates rather than no date.
  void SetDates(OleDate begin, OleDate end) override {
    SYSTEMTIME from = ToSystemTime(begin), to = ToSystemTime(end);
    SendMessageW(dateFrom_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&from));
    SendMessageW(dateTo_, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&to));
  }
  OleDate BeginDate() const override { return Picked(dateFrom_); }
  OleDate EndDate() const override { return Picked(dateTo_); }
  // Index 1 is "Полный", the second item KindList adds. Any other selection means the short
  // report.
  bool DatesExtended() const override { return Full(datesKind_); }
  void SetShifts(std::string_view begin, std::string_view end) override {
    SetWindowTextW(shiftFrom_, W(begin).c_str());
    SetWindowTextW(shiftTo_, W(end).c_str());
  }
  std::string BeginShift() const override { return Text(shiftFrom_); }
  std::string EndShift() const override { return Text(shiftTo_); }
  bool ShiftsExtended() const override { return Full(shiftsKind_); }

 protected:
  // Nothing is saved here, so closing is never refused.
  bool CloseQuery(bool) override { return true; }
  // The focus starts on "Закрыть": an Enter pressed out of habit prints no report.
  void Shown() override {
    // With lParam TRUE, WM_NEXTDLGCTL takes wParam as the control to focus, and also updates the
    // default button.
    SendMessageW(Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(close_), TRUE);
  }
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    // Only button clicks go to the presenter, and only once a presenter is attached. Everything
    // else goes to the base class.
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || presenter_ == nullptr)
      return PresentedWindow::Handle(message, wParam, lParam, result);
    result = 0;
    switch (LOWORD(wParam)) {
      case ids::kXReport:
        presenter_->XReportClick();
        return true;
      case ids::kZReport:
        presenter_->ZReportClick();
        return true;
      case ids::kReportByDates:
        presenter_->ReportByDatesClick();
        return true;
      case ids::kReportByShifts:
        presenter_->ReportByShiftsClick();
        return true;
      default:
        return false;
    }
  }

 private:
  // Each list starts on "Краткий", the short report.
  HWND KindList(int id) {
    HWND list = Add(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Краткий"));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Полный"));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    Hint(list, L"Вид отчета");
    return list;
  }
  static OleDate Picked(HWND picker) {
    SYSTEMTIME time{};
    SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return FromSystemTime(time);
  }
  static bool Full(HWND list) { return SendMessageW(list, CB_GETCURSEL, 0, 0) == 1; }
  // The buffer holds one more character for the terminator GetWindowTextW writes. It is trimmed
  // back before conversion.
  static std::string Text(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return U8(text);
  }

  TfmReports* presenter_ = nullptr;
  HWND close_ = nullptr;
  HWND dateFrom_ = nullptr;
  HWND dateTo_ = nullptr;
  HWND datesKind_ = nullptr;
  HWND shiftFrom_ = nullptr;
  HWND shiftTo_ = nullptr;
  HWND shiftsKind_ = nullptr;
};

// The presenter lives on this stack frame for the whole modal run. It is attached before
// ShowModal, so every event finds it.
template <class Window, class Presenter>
void RunTableWindow(TDriver& driver, Window& window) {
  Presenter presenter(driver, window);
  window.Attach(presenter);
  window.ShowModal();
}

}  // namespace

// Each view is built before its presenter, whose constructor receives it. Each one lives only
// until its case ends.
void RunSettingsWindow(TDriver& driver, SettingsWindow window, HWND owner) {
  switch (window) {
    case SettingsWindow::kCommonParams: {
      CommonParamsWindow view(owner);
      RunTableWindow<CommonParamsWindow, TfrmCommonParams>(driver, view);
      break;
    }
    case SettingsWindow::kHeaderFooter: {
      HeaderFooterWindow view(owner);
      RunTableWindow<HeaderFooterWindow, TfmHeaderFooter>(driver, view);
      break;
    }
    case SettingsWindow::kOperators: {
      OperatorsWindow view(owner);
      RunTableWindow<OperatorsWindow, TfrmOperators>(driver, view);
      break;
    }
    case SettingsWindow::kTaxes: {
      // The rate filter uses the separator of the driver's locale.
      TaxesWindow view(owner, driver.GetLocale().decimalSeparator);
      RunTableWindow<TaxesWindow, TfrmTaxesParams>(driver, view);
      break;
    }
    case SettingsWindow::kReports: {
      ReportsWindow view(owner);
      // The reports presenter gets today's date at midnight, built from the local clock.
      const DateTimeParts now = SplitOleDate(LocalNow());
      TfmReports presenter(driver, view, MakeOleDate(now.year, now.month, now.day));
      view.Attach(presenter);
      view.ShowModal();
      break;
    }
  }
}

}  // namespace feliks::fiscal::settings::win32
