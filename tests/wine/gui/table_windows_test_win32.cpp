// The register's own windows reached from the page "Параметры" of "ShowSettingsDlg", against the
// register emulator on a COM port of the prefix: each window reads the register's table, an
// edit kept with "ОК" is read back from the register when the window opens again, "Отмена"
// leaves the register's table as it was, and "ОК" in the common window keeps the page's
// connection settings.
#include <algorithm>
#include <string>
#include <vector>

#include "driver_object_win32.h"
#include "fiscal/settings_ids.h"
#include "fiscal/settings_page.h"
#include "fiscal/settings_windows.h"
#include "harness_win32.h"
#include "scenarios_win32.h"
#include "screenshot_win32.h"
#include "settingsui/control_ids.h"
#include "settingsui/renderer_win32.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

namespace ids = fiscal::settings::ids;
using fiscal::settings::TfmHeaderFooter;
using fiscal::settings::TfmReports;
using fiscal::settings::TfrmCommonParams;
using fiscal::settings::TfrmOperators;
using fiscal::settings::TfrmSettings;
using fiscal::settings::TfrmTaxesParams;
namespace common = settingsui::ids;

namespace {

// Checks the table windows reached from the "Параметры" page against a register emulator on a COM
// port. RunTableWindowsTests creates a driver on that port and runs ShowSettingsDlg while a drive
// lambda calls CheckPage and then one Check function per window, in order. Each of these opens its
// window through OpenWindow, which waits for the register read to finish and fails on an error
// box; it then edits a grid or option, closes with ОК and reopens the window to read the change
// back from the register. The final ОК in the common window must keep the speed and the tax type
// chosen along the way, so the steps share the page and its settings.
const std::wstring kDialog = Wide(common::kDialogClass);

// Register work takes a few commands a row; under a loaded Wine that may take a while.
constexpr DWORD kRegisterMs = 60000;

// The error box that a failed register call leaves open, as a failure of the step.
void ExpectNoErrorBox(Harness& h) {
  // A top window of the dialog class captioned "Ошибка" fails the step with that box's text.
  if (HWND box = FindTopWindow(kDialog.c_str(), L"Ошибка")) {
    h.Fail("an error box says: " + Utf8(BoxText(box)));
  }
}

// The table windows' readings and savings each end a work on the progress bar.
LONG_PTR WorkDone(HWND window) {
  // Counts finished works on the window's progress bar; OpenWindow waits for the count to reach 1
  // after the reading.
  return settingsui::win32::FinishedWorks(ChildById(window, ids::kProgress));
}

// Clicks the page's button and waits for its window to appear and, for a table window, to
// finish reading the register; the window is as its description says.
HWND OpenWindow(Harness& h, HWND page, int button, const settingsui::WindowDesc& description,
                bool reads = true) {
  const std::string& caption = description.caption;
  h.Step("\"" + caption + "\" opens and reads the register");
  Click(ChildById(page, button));
  // The window is found by the caption its description gives, allowing the register timeout.
  HWND window = WaitTopWindow(kDialog.c_str(), Wide(caption).c_str(), kRegisterMs);
  // Windows that read nothing on opening, such as the reports, skip the wait.
  if (reads) {
    // The wait also ends when an error box appears, so a failed read fails at once with its text
    // rather than after the timeout.
    WaitUntil([&] { return WorkDone(window) >= 1 || FindTopWindow(kDialog.c_str(), L"Ошибка"); },
              caption + ": the reading did not end", kRegisterMs);
    ExpectNoErrorBox(h);
  }
  // Compared with its description only after the reading, when the controls hold the register's
  // values.
  ExpectLikeDescription(h, window, description);
  return window;
}

void CloseWith(Harness& h, HWND window, int button, const std::string& what) {
  h.Step(what);
  Click(ChildById(window, button));
  // Closing with ОК writes to the register, so the wait uses the register timeout, and an error
  // box left after the close fails the step.
  WaitGone(window, what + ": the window did not close", kRegisterMs);
  ExpectNoErrorBox(h);
}

// Opens the in-place edit box on the grid's current cell of `row` and waits for it.
HWND EditCell(HWND grid, int row, bool nextColumn = false) {
  // The row is selected first; with nextColumn, Right moves the grid's current cell one column
  // along before F2.
  SelectListRow(grid, row);
  if (nextColumn) PressKey(grid, VK_RIGHT);
  PressKey(grid, VK_F2);
  // The edit box is a child of the grid itself, found by its id.
  HWND editor = ChildById(grid, ids::kGridEditor);
  WaitVisible(editor, "the grid's edit box did not open on F2");
  return editor;
}

// The ways a person or an automation tool clicks a cell: the mouse through SendInput (the
// system makes the clicks, the second of a pair lands on the editor the first opened) and button
// messages posted to the list.
struct ClickWay {
  const char* name;
  // True clicks through SendInput at screen coordinates; false posts button messages at client
  // coordinates.
  bool mouse;
  // A double click: two mouse clicks, or a posted double click.
  bool twice;
};
constexpr ClickWay kClickWays[] = {{"a mouse click", true, false},
                                   {"a mouse double click", true, true},
                                   {"posted button messages", false, false},
                                   {"a posted double click", false, true}};

// A click on the cell opens the editor on that cell of that row, whichever row was selected
// before; Esc closes it again without a change.
void ExpectClickOpensEditor(Harness& h, HWND grid, int column, const std::string& what,
                            bool secret = false) {
  HWND editor = ChildById(grid, ids::kGridEditor);
  int way = 0;
  for (const ClickWay& click : kClickWays) {
    // Even ways start with row index 0 selected and odd ways with row index 6, so the clicked row
    // lies below or above the selection. Way 1, the mouse double click, has index 6 selected and
    // clicks index 2, reported as rows 7 and 3.
    const int before = way % 2 == 0 ? 0 : 6;
    // Row indexes 1 to 4 are clicked, one per way, so the grid needs at least seven rows.
    const int row = 1 + way++;
    h.Step(what + ": " + click.name + " on row " + std::to_string(row + 1) + " (row " +
           std::to_string(before + 1) + " selected) opens its editor");
    SelectListRow(grid, before);
    Sync(grid);
    const RECT cell = ListCellRect(grid, row, column);
    // The cell's centre, taken in screen coordinates, as the mouse click uses it.
    POINT centre{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    if (click.mouse) {
      MouseClick(grid, centre, click.twice ? 2 : 1);
    } else {
      // Posted messages take client coordinates, so the centre is converted first.
      ScreenToClient(grid, &centre);
      PostClick(grid, centre, click.twice);
    }
    WaitVisible(editor, std::string(click.name) + ": the cell's editor did not open");
    Sync(grid);
    h.Expect(ListSelection(grid) == row, std::string(click.name) + ": the clicked row is selected");
    const RECT shown = WindowRect(editor);
    // The editor must stay within the cell's left and right edges, with one pixel of slack, and
    // must cover the cell's vertical middle.
    h.Expect(shown.left >= cell.left - 1 && shown.right <= cell.right + 1 &&
                 shown.top <= (cell.top + cell.bottom) / 2 &&
                 shown.bottom >= (cell.top + cell.bottom) / 2,
             std::string(click.name) + ": the editor lies on the clicked cell");
    // A password's cell shows asterisks; its editor holds the digits.
    if (!secret)
      h.ExpectText(TextOf(editor), ListCell(grid, row, column),
                   std::string(click.name) + ": the editor holds the cell's text");
    // Esc closes the editor without a change, leaving the grid as it was for the next way.
    PressKey(editor, VK_ESCAPE);
    WaitUntil([&] { return !IsWindowVisible(editor); }, "the edit box did not close on Esc");
  }
  // The pointer back in its corner, away from the windows: no hint pops up in a picture.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

void KeepEdit(HWND editor) {
  PressKey(editor, VK_RETURN);
  WaitUntil([&] { return !IsWindowVisible(editor); }, "the grid's edit box did not close on Enter");
}

void ExpectCell(Harness& h, HWND grid, int row, int column, const std::wstring& expected,
                const std::string& what) {
  h.ExpectText(ListCell(grid, row, column), expected, what);
}

// Puts `text` on the clipboard, as a copy elsewhere does.
void SetClipboardText(std::wstring_view text) {
  // Room for the text and its terminating null: "12ab34" needs 7 wide characters, which is 14
  // bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (data == nullptr) throw StepFailure("no memory for the clipboard");
  auto* chars = static_cast<wchar_t*>(GlobalLock(data));
  std::copy(text.begin(), text.end(), chars);
  chars[text.size()] = L'\0';
  GlobalUnlock(data);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(data);
    throw StepFailure("the clipboard could not be opened");
  }
  EmptyClipboard();
  // Once SetClipboardData succeeds, the clipboard owns the memory; it is freed here only on
  // failure.
  if (SetClipboardData(CF_UNICODETEXT, data) == nullptr) GlobalFree(data);
  CloseClipboard();
}

void Shot(Harness& h, HWND window, const std::string& name) {
  // Settles the window, then pictures it by its screen rectangle.
  Settle(window);
  h.Shot(name, WindowRect(window));
}

// The page: captions, speed list, connection test and the clock question answered No.
void CheckPage(Harness& h, HWND window, HWND page) {
  h.Step("the page \"Параметры\" is the first tab");
  ExpectLikeDescription(h, page, TfrmSettings::PageDescription());
  const auto tabs = TabCaptions(ChildById(window, common::kPages));
  h.Expect(tabs == std::vector<std::wstring>{L"Параметры", L"Информация"},
           "tabs \"Параметры\" and \"Информация\"");
  // The captions of controls with an id are checked against the description above; the
  // labels and frames without one are found by their text, the device buttons by their table.
  for (const settingsui::ControlDesc& control : TfrmSettings::PageDescription().controls) {
    // Only controls with no id and a caption are looked up by text; those with an id were already
    // checked by ExpectLikeDescription.
    if (control.id == settingsui::kNoId && !control.caption.empty())
      h.Expect(FindChildByText(page, nullptr, Wide(control.caption)) != nullptr,
               control.caption + " is on the page");
  }
  // Each device button's text is compared with its caption in kDeviceButtons.
  for (const fiscal::settings::DeviceButton& button : fiscal::settings::kDeviceButtons)
    h.ExpectText(TextOf(ChildById(page, button.id)), Wide(button.caption), "device button");
  HWND baud = ChildById(page, ids::kBaudRate);
  std::vector<std::wstring> speeds;
  for (std::string_view speed : fiscal::settings::kBaudRateItems) speeds.push_back(Wide(speed));
  h.Expect(ComboItems(baud) == speeds, "the speed list");
  h.Expect(ComboSelection(baud) == 5, "the speed list shows the setting (115200)");
  h.ExpectText(TextOf(ChildById(page, ids::kPassword)), L"0000", "the connection password");

  h.Step("another speed, then \"Проверка связи\" answers from the register");
  // Item 4 is chosen here and never set back; RunTableWindowsTests expects BaudRate 57600 after
  // the final ОК.
  SelectComboItem(baud, 4);
  Shot(h, window, "settings-page");
  Click(ChildById(page, ids::kTestConnection));
  // The register's answer comes in a box captioned "Информация"; only a non-empty text is
  // required.
  HWND box = WaitTopWindow(kDialog.c_str(), L"Информация", kRegisterMs);
  std::wstring text = BoxText(box);
  h.Expect(!text.empty(), "the connection test shows the register's answer");
  PressKey(box, VK_RETURN);
  WaitGone(box, "the information box did not close on Enter");

  h.Step("\"Изменить дату и время\" asks first; No ends it");
  Click(ChildById(page, ids::kSetDateTime));
  box = WaitTopWindow(kDialog.c_str(), L"Предупреждение");
  text = BoxText(box);
  h.Expect(text.find(L"Дата и время ФР будут синхронизированы с компьютером. Продолжить?") !=
               std::wstring::npos,
           "the clock question");
  // IDNO posted to the box acts as its No button, so the clock is not synchronised.
  PostCommand(box, IDNO);
  WaitGone(box, "the question did not close on No");
  ExpectNoErrorBox(h);
}

void CheckCommonParams(Harness& h, HWND page) {
  HWND window = OpenWindow(h, page, ids::kCommonParams, TfrmCommonParams::Description());
  // The captions as described are checked when the window opens.
  for (const int field : fiscal::settings::kCommonParamsFields) {
    // kOptionFirst plus a field number gives the id of that option's check box.
    HWND box = ChildById(window, ids::kOptionFirst + field);
    // The emulator plays the "ФЕЛИКС РМК": the 80К's two options stay disabled.
    const bool only80K =
        field == fiscal::settings::field::kAutoCut || field == fiscal::settings::field::kLineByLine;
    // The enabled state must match the model: the two fields named above must be disabled, and
    // every other field must be enabled.
    h.Expect((IsWindowEnabled(box) != FALSE) == !only80K,
             Utf8(TextOf(box)) + ": enabled only where the model has it");
  }
  HWND drawer = ChildById(window, ids::kOptionFirst + 20);
  // Option 20 starts off in the register's table; it is turned on, written with ОК, then read
  // back.
  h.Expect(SendMessageW(drawer, BM_GETCHECK, 0, 0) == BST_UNCHECKED, "option 20 reads off");
  Click(drawer);
  WaitUntil([&] { return SendMessageW(drawer, BM_GETCHECK, 0, 0) == BST_CHECKED; },
            "the check box did not take the click");
  Shot(h, window, "common-params");
  CloseWith(h, window, common::kOK, "\"ОК\" writes the options");

  window = OpenWindow(h, page, ids::kCommonParams, TfrmCommonParams::Description());
  // Reopening reads the register again, so the check box being checked here proves the write.
  h.Expect(
      SendMessageW(ChildById(window, ids::kOptionFirst + 20), BM_GETCHECK, 0, 0) == BST_CHECKED,
      "option 20 reads back on from the register");
  CloseWith(h, window, common::kCancel, "\"Отмена\" closes the options");
}

void CheckHeaderFooter(Harness& h, HWND page) {
  HWND window = OpenWindow(h, page, ids::kHeaderFooter, TfmHeaderFooter::Description());
  HWND header = ChildById(window, ids::kHeaderGrid);
  HWND footer = ChildById(window, ids::kFooterGrid);
  // Both grids have ten lines; column 0 numbers them from 1, and column 1 holds the text.
  h.Expect(ListRowCount(header) == 10 && ListRowCount(footer) == 10, "two grids of ten lines");
  ExpectCell(h, header, 0, 0, L"1", "line numbers");
  ExpectCell(h, header, 9, 0, L"10", "line numbers");
  ExpectCell(h, header, 0, 1, L"ДОБРО ПОЖАЛОВАТЬ!", "the register's header line 1");
  ExpectCell(h, footer, 0, 1, L"СПАСИБО ЗА ПОКУПКУ!", "the register's footer line 1");
  ExpectCell(h, header, 1, 1, L"", "header line 2 is empty");
  for (const wchar_t* label : {L"Шапка чека\r\n(до 10 строк):", L"Подвал чека\r\n(до 10 строк):"})
    h.Expect(FindChildByText(window, nullptr, label) != nullptr, "grid label");

  h.Step("a header line edited in place and kept with \"ОК\"");
  HWND editor = EditCell(header, 1);
  SetText(editor, L"МАГАЗИН У ДОМА");
  KeepEdit(editor);
  ExpectCell(h, header, 1, 1, L"МАГАЗИН У ДОМА", "the edited line");
  Shot(h, window, "header-footer");
  CloseWith(h, window, common::kOK, "\"ОК\" writes the lines");

  window = OpenWindow(h, page, ids::kHeaderFooter, TfmHeaderFooter::Description());
  header = ChildById(window, ids::kHeaderGrid);
  ExpectCell(h, header, 1, 1, L"МАГАЗИН У ДОМА", "header line 2 reads back from the register");
  // Clicks on column 1, the text, of rows 2 to 5 must each open the editor.
  ExpectClickOpensEditor(h, header, 1, "a header line");
  h.Step("the edit box starts with the cell's text; Esc drops what was typed");
  editor = EditCell(header, 1);
  h.ExpectText(TextOf(editor), L"МАГАЗИН У ДОМА", "the edit box's text");
  SetText(editor, L"ЧУЖОЙ ТЕКСТ");
  PressKey(editor, VK_ESCAPE);
  WaitUntil([&] { return !IsWindowVisible(editor); }, "the edit box did not close on Esc");
  // Esc leaves the committed text, not the typed one.
  ExpectCell(h, header, 1, 1, L"МАГАЗИН У ДОМА", "the line after Esc");
  h.Step("an edit dropped with \"Отмена\"");
  editor = EditCell(header, 2);
  SetText(editor, L"ЧЕРНОВИК");
  // Enter keeps the edit in the grid only; Отмена then closes without writing it, as the reopening
  // checks.
  KeepEdit(editor);
  CloseWith(h, window, common::kCancel, "\"Отмена\" closes without writing");

  window = OpenWindow(h, page, ids::kHeaderFooter, TfmHeaderFooter::Description());
  ExpectCell(h, ChildById(window, ids::kHeaderGrid), 2, 1, L"",
             "header line 3 is still empty on the register");
  CloseWith(h, window, common::kCancel, "\"Отмена\" closes the header and footer");
}

void CheckOperators(Harness& h, HWND page) {
  HWND window = OpenWindow(h, page, ids::kOperators, TfrmOperators::Description());
  HWND grid = ChildById(window, ids::kOperatorsGrid);
  // Column 0 is untitled, and the other two captions start with a space.
  h.Expect(ListColumnCaptions(grid) == std::vector<std::wstring>{L"", L" Оператор", L" Пароль"},
           "operator columns");
  h.Expect(ListRowCount(grid) == 30, "thirty operators");
  // The last of the 30 rows is the administrator.
  ExpectCell(h, grid, 29, 1, L"АДМИНИСТРАТОР", "operator 30's name");

  h.Step("an operator's name and password edited; the password takes digits, eight at most");
  HWND editor = EditCell(grid, 0);
  SetText(editor, L"ИВАНОВА М.");
  KeepEdit(editor);
  // nextColumn moves from the name column to the password column of the same row.
  editor = EditCell(grid, 0, true);
  // The password is emptied first, so the editor holds only what the typed keys leave.
  SetText(editor, L"");
  TypeText(editor, L"9a87654321");
  // Typing "9a87654321" drops the letter and stops at eight digits, leaving 98765432.
  WaitUntil([&] { return TextOf(editor) == L"98765432"; },
            "the password cell did not keep eight digits of \"9a87654321\"");
  KeepEdit(editor);
  h.Step("text pasted into a password keeps its digits only; Esc drops the edit");
  editor = EditCell(grid, 1);
  SetText(editor, L"");
  SetClipboardText(L"12ab34");
  // WM_PASTE makes the editor paste the clipboard; from "12ab34" only the digits 1, 2, 3 and 4
  // remain.
  PostMessageW(editor, WM_PASTE, 0, 0);
  WaitUntil([&] { return TextOf(editor) == L"1234"; },
            "the pasted password reads \"" + Utf8(TextOf(editor)) + "\", expected \"1234\"");
  // Esc drops the pasted password, so row 1 keeps what the register had.
  PressKey(editor, VK_ESCAPE);
  WaitUntil([&] { return !IsWindowVisible(editor); }, "the edit box did not close on Esc");
  ExpectCell(h, grid, 0, 1, L"ИВАНОВА М.", "the edited name");
  ExpectCell(h, grid, 0, 2, L"********", "the password shows as asterisks");
  ExpectCell(h, grid, 1, 2, L"********", "every password shows as asterisks");
  Shot(h, window, "operators");
  CloseWith(h, window, common::kOK, "\"ОК\" writes the operators");

  window = OpenWindow(h, page, ids::kOperators, TfrmOperators::Description());
  grid = ChildById(window, ids::kOperatorsGrid);
  ExpectCell(h, grid, 0, 1, L"ИВАНОВА М.", "operator 1's name reads back");
  ExpectCell(h, grid, 0, 2, L"********", "operator 1's password stays hidden");
  ExpectClickOpensEditor(h, grid, 1, "an operator's name");
  // secret skips comparing the editor with the cell, since the cell shows asterisks.
  ExpectClickOpensEditor(h, grid, 2, "an operator's password", true);
  h.Step("the password's edit box holds what the register keeps");
  editor = EditCell(grid, 0, true);
  h.ExpectText(TextOf(editor), L"98765432", "operator 1's password reads back");
  // Either the password style or a password character counts as masking.
  h.Expect((GetWindowLongPtrW(editor, GWL_STYLE) & ES_PASSWORD) != 0 ||
               SendMessageW(editor, EM_GETPASSWORDCHAR, 0, 0) != 0,
           "the password's edit box shows asterisks");
  PressKey(editor, VK_ESCAPE);
  WaitUntil([&] { return !IsWindowVisible(editor); }, "the edit box did not close on Esc");
  CloseWith(h, window, common::kCancel, "\"Отмена\" closes the operators");
}

void CheckTaxes(Harness& h, HWND page) {
  HWND window = OpenWindow(h, page, ids::kTaxes, TfrmTaxesParams::Description());
  HWND grid = ChildById(window, ids::kTaxesGrid);
  h.Expect(ListColumnCaptions(grid) ==
               std::vector<std::wstring>{L"Отдел", L" Наименование налога", L" Ставка"},
           "department columns");
  h.Expect(ListRowCount(grid) == 16, "sixteen departments");
  ExpectCell(h, grid, 0, 1, L"ОТДЕЛ 1", "department 1's name");
  // Department 1's rate as displayed; its second character is the decimal separator the window
  // uses.
  const std::wstring zero = ListCell(grid, 0, 2);
  // Four characters are required: a 0, a separator, then 00, as in "0,00" or "0.00".
  h.Expect(zero.size() == 4 && zero.substr(0, 1) == L"0" && zero.substr(2) == L"00",
           "department 1's rate reads 0 with two decimals, not " + Utf8(zero));
  // Taken from the display rather than assumed, so the test holds with either decimal separator.
  const std::wstring separator = zero.substr(1, 1);
  HWND taxType = ChildById(window, ids::kTaxType);
  h.Expect(
      ComboItems(taxType) == std::vector<std::wstring>{L"Запрещено", L"Налог на весь чек",
                                                       L"Налог на каждую продажу",
                                                       L"Налог на чек без печати суммы налога",
                                                       L"Налог на позицию без печати суммы налога"},
      "tax types");
  h.Expect(ComboSelection(taxType) == 0, "the register's tax type");
  h.ExpectText(TextOf(ChildById(window, common::kOK)), L"OK", "the OK button");

  h.Step("a rate typed with points: the first becomes the separator, the second is dropped");
  HWND editor = EditCell(grid, 1, true);
  SetText(editor, L"");
  TypeText(editor, L"12.5.0%");
  // Of "12.5.0%", the 1 and 2 stay, the first point becomes the separator, the 5 and 0 stay, and
  // the second point and the % are dropped; with a comma this reads "12,50".
  const std::wstring rate = L"12" + separator + L"50";
  WaitUntil([&] { return TextOf(editor) == rate; },
            "the rate cell reads " + Utf8(TextOf(editor)) + ", expected " + Utf8(rate));
  KeepEdit(editor);
  // Item 1 is a tax type other than "Запрещено"; RunTableWindowsTests expects it to switch
  // UseTaxes on.
  SelectComboItem(taxType, 1);
  Shot(h, window, "taxes");
  CloseWith(h, window, common::kOK, "\"ОК\" writes the departments and the tax type");

  window = OpenWindow(h, page, ids::kTaxes, TfrmTaxesParams::Description());
  grid = ChildById(window, ids::kTaxesGrid);
  ExpectCell(h, grid, 1, 2, rate, "department 2's rate reads back");
  // Column 2 is the rate column.
  ExpectClickOpensEditor(h, grid, 2, "a department's rate");
  h.Expect(ComboSelection(ChildById(window, ids::kTaxType)) == 1, "the tax type reads back");
  CloseWith(h, window, common::kCancel, "\"Отмена\" closes the departments");
}

void CheckReports(Harness& h, HWND page) {
  // The reports window reads nothing on opening, so OpenWindow does not wait for a reading.
  HWND window = OpenWindow(h, page, ids::kReports, TfmReports::Description(), false);
  h.ExpectText(TextOf(ChildById(window, ids::kShiftFrom)), L"0", "first shift");
  h.ExpectText(TextOf(ChildById(window, ids::kShiftTo)), L"9999", "last shift");
  h.Expect(ComboItems(ChildById(window, ids::kDatesKind)) ==
               std::vector<std::wstring>{L"Краткий", L"Полный"},
           "report kinds");
  Shot(h, window, "reports");
  h.Step("Enter closes the reports (the focus starts on \"Закрыть\", not on a report)");
  // Enter goes to the focused button, "Закрыть".
  PressKey(window, VK_RETURN);
  WaitGone(window, "the reports did not close on Enter");
  ExpectNoErrorBox(h);
}

}  // namespace

// registerPort is the COM port number of the register emulator.
void RunTableWindowsTests(Harness& h, int registerPort) {
  h.Step("create the driver by its ProgID");
  DriverObject driver(L"VornEq.FeliksRMK");
  // The port is set before the dialog opens, so every window reaches the emulator.
  driver.SetSetting("PortNumber", Variant(registerPort));
  // The mouse pointer rests in a corner, away from the windows: no hint pops up in a picture.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  bool result = false;
  Variant out;
  // The checks run in the listed order on one open dialog; each one leaves the page as the next
  // one expects.
  h.RunDriven([&] { result = driver.Call(L"ShowSettingsDlg", Variant(), out); },
              [&] {
                HWND window = WaitTopWindow(kDialog.c_str(), Wide(common::kCommonCaption).c_str());
                HWND page = ChildById(window, ids::kPage);
                CheckPage(h, window, page);
                CheckCommonParams(h, page);
                CheckHeaderFooter(h, page);
                CheckOperators(h, page);
                CheckTaxes(h, page);
                CheckReports(h, page);
                // ОК in the common window keeps the page's connection settings, so the driver's
                // settings hold them after the call.
                CloseWith(h, window, common::kOK, "\"ОК\" keeps the page's settings");
              });
  h.Expect(result, "ShowSettingsDlg answered True after OK");
  const auto settings = driver.Settings();
  // 57600 is the speed of the item chosen in CheckPage.
  h.Expect(settings.at("BaudRate").ToInt() == 57600, "the speed chosen on the page is kept");
  h.Expect(settings.at("PortNumber").ToInt() == registerPort, "the port is kept");
  // Compared as the string form of a true Variant, as ExpectSetting does in the settings tests.
  h.Expect(settings.at("UseTaxes").ToString() == Variant(true).ToString(),
           "a tax type other than \"Запрещено\" switched UseTaxes on");
}

}  // namespace feliks::guitest
