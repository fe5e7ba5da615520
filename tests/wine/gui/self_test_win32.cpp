// The harness tried on a window of its own before it meets the driver's: every kind of action
// (caption lookup, typing, clicks, a popup menu, a combo box, list-view rows, keys through the
// modal loop) must reach the window and be seen there, and a screenshot must show it.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "harness_win32.h"
#include "scenarios_win32.h"
#include "screenshot_win32.h"
#include "settingsui/renderer_win32.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

namespace {

// The class is registered in RunWindow; the driving thread finds the window by this class together
// with the caption.
constexpr wchar_t kClass[] = L"FeliksGuiSelfTest";
constexpr wchar_t kCaption[] = L"Проверка окна";
// Control ids and popup-menu command ids; a menu id comes back as WM_COMMAND and is stored in
// Seen::command.
enum : int {
  kEdit = 101,
  kMenuButton = 102,
  kCombo = 103,
  kList = 104,
  kMenuFirst = 201,
  kMenuSecond = 202,
  kMenuThird = 203
};

// What the window saw, read by the driving thread while the window runs.
struct Seen {
  // The last menu command id; 0 until one is chosen.
  std::atomic<int> command{0};
  std::atomic<int> comboSelection{-1};
  // The list row selected when F2 reached the list; LVM_GETNEXTITEM also gives -1 when no row is
  // selected.
  std::atomic<int> f2Row{-1};
  std::atomic<int> closedWith{0};  // IDOK or IDCANCEL
  // Not atomic: Close writes it on the window thread, and RunSelfTest reads it only after
  // RunDriven has returned.
  std::wstring text;               // the edit's text when closed (read after the window went)
};

// For a child window the HMENU argument carries the control id, which GetDlgItem and ChildById
// look up.
HWND Control(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w,
             int h, int id) {
  return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                         nullptr);
}

// Called from WM_CREATE; controls are made in tab order. The font goes to every child at the end
// by walking GW_CHILD and GW_HWNDNEXT, so any control added above gets it too.
void Fill(HWND window) {
  const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
  Control(window, L"EDIT", L"", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 200, 22, kEdit);
  Control(window, L"BUTTON", L"Меню", BS_PUSHBUTTON, 220, 10, 110, 24, kMenuButton);
  // For a drop-down list the height 120 covers the dropped list, not the closed box.
  HWND combo = Control(window, L"COMBOBOX", L"", CBS_DROPDOWNLIST, 10, 42, 200, 120, kCombo);
  // Without CBS_SORT the items keep this order: index 0 is "False" and index 1 is "True", which
  // RunSelfTest selects.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"False"));
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"True"));
  HWND list = Control(window, L"SysListView32", L"", WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 10, 74,
                      320, 100, kList);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const wchar_t* headers[] = {L"Наименование", L"Значение"};
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = c == 0 ? 190 : 120;
    column.pszText = const_cast<wchar_t*>(headers[c]);
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
  }
  const wchar_t* rows[3][2] = {
      {L"Первый ряд", L"11"}, {L"Второй ряд", L"22"}, {L"Третий ряд", L"33"}};
  for (int r = 0; r < 3; ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<wchar_t*>(rows[r][0]);
    // The row is inserted with column 0's text; the same item, switched to iSubItem 1, then sets
    // column 1 of row r.
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(rows[r][1]);
    SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
  }
  // The default push button: IsDialogMessageW turns Enter into IDOK.
  Control(window, L"BUTTON", L"ОК", BS_DEFPUSHBUTTON, 250, 186, 80, 26, IDOK);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, font, TRUE);
  }
}

void Close(HWND window, Seen& seen, int how) {
  // Sized to the length plus one for the terminator, then shrunk to the count copied. Example:
  // "Привет, окно" has length 12, so the buffer holds 13 and ends at 12.
  seen.text.resize(static_cast<size_t>(GetWindowTextLengthW(GetDlgItem(window, kEdit))) + 1);
  seen.text.resize(static_cast<size_t>(GetWindowTextW(GetDlgItem(window, kEdit), seen.text.data(),
                                                      static_cast<int>(seen.text.size()))));
  // Set before DestroyWindow, so by the time the driving thread sees the window gone the result is
  // stored.
  seen.closedWith = how;
  DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_CREATE stores it; the messages before that fall through to DefWindowProcW
  // without touching it.
  auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE:
      // Stored before Fill, because controls made in Fill can notify the parent while they are
      // created.
      SetWindowLongPtrW(
          window, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      Fill(window);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kMenuButton:
          if (HIWORD(wParam) == BN_CLICKED) {
            // Built on each click. TrackPopupMenu runs a modal loop until an item is chosen or the
            // menu is dismissed. Without TPM_RETURNCMD the choice arrives as WM_COMMAND, so the
            // menu can be destroyed right after.
            HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, kMenuFirst, L"Первый пункт");
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, kMenuSecond, L"Второй пункт");
            AppendMenuW(menu, MF_STRING, kMenuThird, L"Третий пункт");
            RECT rect;
            // lParam is the button; the menu opens at the button's lower left corner.
            GetWindowRect(reinterpret_cast<HWND>(lParam), &rect);
            TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, rect.left, rect.bottom, 0, window,
                           nullptr);
            DestroyMenu(menu);
          }
          return 0;
        case kMenuFirst:
        case kMenuSecond:
        case kMenuThird:
          seen->command = LOWORD(wParam);
          return 0;
        case kCombo:
          if (HIWORD(wParam) == CBN_SELCHANGE) {
            // Reads the new selection from the combo box that sent the notification.
            seen->comboSelection =
                static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
          }
          return 0;
        case IDOK:
        case IDCANCEL:
          // Reached from the OK button, or from Enter or Esc as IsDialogMessageW translates them.
          Close(window, *seen, LOWORD(wParam));
          return 0;
      }
      break;
    case WM_NOTIFY: {
      auto* note = reinterpret_cast<NMHDR*>(lParam);
      if (note->idFrom == kList && note->code == LVN_KEYDOWN &&
          reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_F2) {
        // Searching from -1 with LVNI_SELECTED gives the first selected row.
        seen->f2Row = static_cast<int>(
            SendMessageW(note->hwndFrom, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      }
      return 0;
    }
    case WM_CLOSE:
      // The close box, the system menu and a posted WM_CLOSE all count as Cancel.
      Close(window, *seen, IDCANCEL);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Shows the window and runs its loop (with dialog keys: Esc = IDCANCEL) until it is destroyed.
void RunWindow(Seen& seen) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = &WindowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  cls.lpszClassName = kClass;
  RegisterClassW(&cls);
  HWND window =
      CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, kCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      200, 150, 350, 250, nullptr, nullptr, cls.hInstance, &seen);
  ShowWindow(window, SW_SHOW);
  MSG msg;
  // Nothing posts WM_QUIT, so the IsWindow test ends the loop once Close has destroyed the window.
  while (IsWindow(window) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Gives this plain window dialog keys: Tab between controls, Enter as IDOK and Esc as
    // IDCANCEL.
    if (IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

// The window runs on this thread while the steps run on the driving thread. Actions reach the
// window through its message loop, so each result is awaited on a Seen field, not read at once.
void RunSelfTest(Harness& h) {
  Seen seen;
  h.RunDriven(
      [&] { RunWindow(seen); },
      [&] {
        h.Step("self-test: find the window by its Cyrillic caption");
        HWND window = WaitTopWindow(kClass, kCaption);
        h.Step("self-test: type into the edit box");
        HWND edit = ChildById(window, kEdit);
        SetText(edit, L"Привет, окно");
        h.ExpectText(TextOf(edit), L"Привет, окно", "edit text");
        h.Step("self-test: open the popup menu and pick its third item");
        Click(ChildByText(window, L"Button", L"Меню"));
        HWND menu = WaitPopupMenu();
        const auto entries = PopupMenuEntries(menu);
        // Four entries, because the separator counts as one at index 1.
        h.Expect(entries.size() == 4 && entries[1].separator && entries[3].text == L"Третий пункт",
                 "the menu lists its four entries");
        // Lets the menu finish painting before it is captured.
        Settle(menu);
        h.Shot("selftest-menu", Union(WindowRect(window), WindowRect(menu)));
        ChoosePopupMenuItem(menu, kMenuThird);
        WaitUntil([&] { return seen.command == kMenuThird; },
                  "the window did not get the menu command");
        h.Step("self-test: select a combo-box item");
        HWND combo = ChildById(window, kCombo);
        h.Expect(ComboItems(combo) == std::vector<std::wstring>{L"False", L"True"}, "combo items");
        // Index 1 is "True" because the combo box is unsorted.
        SelectComboItem(combo, 1);
        WaitUntil([&] { return seen.comboSelection == 1; }, "the window did not see CBN_SELCHANGE");
        h.Expect(ComboSelection(combo) == 1, "combo selection");
        h.Step("self-test: list-view rows, selection and F2");
        HWND list = ChildById(window, kList);
        h.Expect(ListRowCount(list) == 3, "three list rows");
        const int row = ListRowOf(list, 0, L"Второй ряд");
        h.ExpectText(ListCell(list, row, 1), L"22", "second column of the second row");
        SelectListRow(list, row);
        h.Expect(ListSelection(list) == row, "the row is selected");
        // The key goes to the list view, which reports it to the parent as LVN_KEYDOWN.
        PressKey(list, VK_F2);
        WaitUntil([&] { return seen.f2Row == row; }, "the window did not see F2 on the row");
        h.Step("self-test: screenshot of the window");
        Settle(window);
        h.Shot("selftest-window", WindowRect(window));
        h.Step("self-test: Esc in the edit box closes the window as Cancel");
        // Esc goes to the edit box, and the window loop turns it into IDCANCEL, so Close runs.
        PressKey(edit, VK_ESCAPE);
        WaitGone(window, "the window did not close on Esc");
      });
  // Both threads have ended here, so these fields are read without racing the window.
  h.Expect(seen.closedWith == IDCANCEL, "Esc closed the window with Cancel");
  h.ExpectText(seen.text, L"Привет, окно", "the text the window had when it closed");
}

namespace {

namespace ui = settingsui;

// A window of every kind the renderer's grid and edit rules reach, described as data.
constexpr int kRate = 301, kFlag = 302, kGrid = 303, kCellEdit = 304, kCellDrop = 305;

// The steps below expect the rate box to accept digits and one separator, shown as a comma. The
// second grid column takes at most four digits and shows asterisks. Space toggles the third
// column.
ui::WindowDesc Described() {
  ui::WindowDesc d;
  d.name = "RendererSelfTest";
  d.caption = "Описанное окно";
  d.clientSize = {320, 200};
  d.controls = {
      ui::Control(ui::ControlKind::kEdit, kRate, "", {8, 8, 100, 21}, 0)
          .Bare()
          .Rule(ui::EditRule::kRate),
      ui::Control(ui::ControlKind::kCheckBox, kFlag, "Флажок", {120, 10, 120, 17}, 1),
      ui::Control(ui::ControlKind::kGrid, kGrid, "", {8, 36, 304, 120}, 2)
          .Bare()
          .Columns({ui::Column("№", 30), ui::Column("Пароль", 80, ui::EditRule::kDigits, 4, true),
                    ui::Column("Флаг", 80, ui::EditRule::kBoolean)},
                   3)
          .Editors(kCellEdit, kCellDrop),
      ui::Control(ui::ControlKind::kDefaultButton, ui::kIdOk, "ОК", {156, 166, 75, 25}, 3),
      ui::Control(ui::ControlKind::kButton, ui::kIdCancel, "Отмена", {237, 166, 75, 25}, 4),
  };
  return d;
}

// The renderer's events arrive on the window thread. Edits are read by the driving thread while
// the window runs, hence the mutex. Commands are read only after the window has gone.
struct Heard : ui::IWindowEvents {
  void Command(int id) override { commands.push_back(id); }
  bool CellEdited(int, int row, int column, std::string_view text) override {
    std::lock_guard lock(mutex);
    edits.push_back(std::to_string(row) + ":" + std::to_string(column) + "=" + std::string(text));
    return true;
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding it.
  std::vector<std::string> Edits() {
    std::lock_guard lock(mutex);
    return edits;
  }
  std::mutex mutex;
  std::vector<std::string> edits;
  std::atomic<int> lastCommand{0};
  std::vector<int> commands;  // read after the window went
};

}  // namespace

void RunRendererSelfTest(Harness& h) {
  Heard heard;
  // Written on the window thread when ShowModal returns, and read after RunDriven.
  ui::TModalResult result = ui::TModalResult::mrNone;
  const ui::WindowDesc description = Described();
  h.RunDriven(
      [&] {
        ui::win32::WindowFactory factory;
        std::unique_ptr<ui::IWindow> window = factory.Create(description, heard, nullptr);
        // Column 0 of the three rows gets "1", "2" and "3" before the window is shown.
        for (int row = 0; row < 3; ++row) window->SetCell(kGrid, row, 0, std::to_string(row + 1));
        result = window->ShowModal();
      },
      [&] {
        h.Step("renderer: a described window as its description says");
        // "#32770" is the system dialog class, so the described window is looked up as a dialog.
        HWND window = WaitTopWindow(L"#32770", L"Описанное окно");
        ExpectLikeDescription(h, window, description);
        h.Step("renderer: a rate takes digits and one separator, whichever key gives it");
        HWND rate = ChildById(window, kRate);
        // Example: "12.5.3x" is expected to become "12,53". The first '.' becomes the separator
        // ',', while the second '.' and the 'x' are dropped.
        TypeText(rate, L"12.5.3x");
        WaitUntil([&] { return TextOf(rate) == L"12,53"; },
                  "the rate reads \"" + Utf8(TextOf(rate)) + "\"");
        h.Step("renderer: a cell takes four digits, shows asterisks, Enter keeps it");
        HWND grid = ChildById(window, kGrid);
        SelectListRow(grid, 1);
        PressKey(grid, VK_F2);
        HWND edit = ChildById(window, kCellEdit);
        WaitVisible(edit, "the cell's edit box did not open on F2");
        // Example: "12a3456" should read "1234", with the letter dropped and typing stopped at
        // four digits.
        TypeText(edit, L"12a3456");
        WaitUntil([&] { return TextOf(edit) == L"1234"; },
                  "the cell's edit box reads \"" + Utf8(TextOf(edit)) + "\"");
        PressKey(edit, VK_RETURN);
        WaitUntil([&] { return !IsWindowVisible(edit); }, "Enter did not close the edit box");
        WaitUntil([&] { return ListCell(grid, 1, 1) == L"****"; }, "the secret is not masked");
        // Row 1, column 1, with the digits as typed, not the asterisks shown.
        h.Expect(heard.Edits() == std::vector<std::string>{"1:1=1234"}, "the edit was reported");
        h.Step("renderer: Space toggles a Boolean cell");
        // Right moves the cell cursor from the secret column to the Boolean one, which Space then
        // turns from empty to "True".
        PressKey(grid, VK_RIGHT);
        PressKey(grid, VK_SPACE);
        WaitUntil([&] { return ListCell(grid, 1, 2) == L"True"; }, "Space did not toggle the cell");
        Settle(window);
        h.Shot("selftest-renderer", WindowRect(window));
        h.Step("renderer: OK closes the window");
        Click(ChildById(window, ui::kIdOk));
        WaitGone(window, "OK did not close the described window");
      });
  h.Expect(result == ui::TModalResult::mrOk, "the described window closed with OK");
}

}  // namespace feliks::guitest
