// The driver's settings windows as a cashier's administrator uses them: "ShowSettingsDlg" opens
// the common window on the driver's (main) thread, the driving thread clicks through it, and the
// main thread then reads what "GetSettings" says the driver keeps.
#include <map>
#include <string>

#include "driver_object_win32.h"
#include "fiscal/driver.h"
#include "harness_win32.h"
#include "scenarios_win32.h"
#include "screenshot_win32.h"
#include "settingsui/common_settings.h"
#include "settingsui/control_ids.h"
#include "settingsui/settings_list.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

namespace ids = settingsui::ids;

namespace {

// Drives the settings windows through four scenarios that run in a fixed order against one driver
// object. RunSettingsTests points the driver at a dead port, then LookAround, EditAndKeep,
// CancelUndoes and KeysAndDeviceTest each call ShowSettings, which runs ShowSettingsDlg on this
// thread while a drive lambda finds the windows, clicks, types and checks what they show. After
// each dialog closes, the scenario compares the call's result, its OutData and the driver's
// settings with what the clicks should leave. The scenarios share the driver's stored settings:
// EditAndKeep stores 77 and True, and KeysAndDeviceTest expects that 77 in the list, so reordering
// them breaks the checks.
const std::wstring kDialog = Wide(ids::kDialogClass);
const std::wstring kCommon = Wide(ids::kCommonCaption);
const std::wstring kList = Wide(ids::kSettingsListCaption);

// Settings every build of the driver has, by the caption the list shows.
const wchar_t kTimeoutName[] = L"Таймаут по умолчанию";
// Compared whole with the list window's status line while the timeout row is selected for editing.
const wchar_t kTimeoutDescription[] =
    L"Таймаут по умолчанию. Используется в случае, если при вызове метода параметр Timeout равен 0";
const wchar_t kDebugLogName[] = L"Отладочный лог";

// The longest names of the list: each used to end in "…".
const wchar_t* const kLongNames[] = {L"Длина строки подкладного документа",
                                     L"Строк в странице подкладного документа",
                                     L"Соответствие наименований видов оплат"};

// A port with nothing behind it: a device test there fails at once instead of waiting.
constexpr int kDeadPort = 9;

// The two header texts that the common window and its information tab must show, as built by
// ReadDeviceInfo.
struct DeviceInfo {
  std::wstring model;
  std::wstring version;
};

// Calls GetDeviceInfo and fails the step unless OutData is an array of exactly 15 elements. Field
// 2 gives the model, and fields 3, 4 and 5 are joined with points into the version, so 1, 2 and 3
// read "1.2.3".
DeviceInfo ReadDeviceInfo(DriverObject& driver) {
  Variant out;
  if (!driver.Call(L"GetDeviceInfo", Variant(), out) || !out.IsArray() ||
      out.AsArray().Size() != 15) {
    throw StepFailure("GetDeviceInfo did not give its 15 fields");
  }
  const VariantArray& info = out.AsArray();
  DeviceInfo result;
  result.model = Wide(info.At(2).ToString());
  result.version =
      Wide(info.At(3).ToString() + "." + info.At(4).ToString() + "." + info.At(5).ToString());
  return result;
}

// The outcome of one "ShowSettingsDlg" call.
struct Shown {
  // What ShowSettingsDlg returned: the scenarios expect False after a close box or Cancel, and
  // True after OK or Enter.
  bool result = false;
  // OutData of the call; after a cancel, ExpectCancelled reads it as a two-element array of a code
  // and a text.
  Variant out;
};

// Runs "ShowSettingsDlg" on this thread while `drive` works the windows.
Shown ShowSettings(Harness& h, DriverObject& driver, const std::function<void()>& drive) {
  Shown shown;
  // The call runs on this thread while the drive lambda works the windows; every drive lambda here
  // ends by waiting until the common window is gone.
  h.RunDriven([&] { shown.result = driver.Call(L"ShowSettingsDlg", Variant(), shown.out); }, drive);
  return shown;
}

// A cancel must answer False and set OutData to a two-element array holding 201 and the driver's
// cancel text; both the close box and Cancel are held to this.
void ExpectCancelled(Harness& h, const Shown& shown, const std::string& what) {
  h.Expect(!shown.result, what + ": ShowSettingsDlg answered True");
  // Each part of the shape is tested in order, so a non-array or a short array makes coded false
  // before any element is read.
  const bool coded = shown.out.IsArray() && shown.out.AsArray().Size() == 2 &&
                     shown.out.AsArray().At(0).ToInt() == 201;
  h.Expect(coded, what + ": OutData is not [201, text]");
  h.ExpectText(Wide(shown.out.AsArray().At(1).ToString()), L"Операция отменена пользователем",
               what + ": the cancel text");
}

// Reads the driver's settings afresh and compares the stored value with the expected one by their
// string forms, so 77 and True compare as the driver prints them.
void ExpectSetting(Harness& h, DriverObject& driver, const std::string& id, const Variant& value) {
  const auto settings = driver.Settings();
  const auto found = settings.find(id);
  h.Expect(found != settings.end(), "GetSettings lists " + id);
  h.Expect(found->second.ToString() == value.ToString(),
           id + " is " + found->second.ToString() + ", expected " + value.ToString());
}

// Every scenario starts by waiting for a top window with the dialog class and the common window's
// caption.
HWND WaitCommonWindow(Harness& h) {
  h.Step("the common settings window appears");
  return WaitTopWindow(kDialog.c_str(), kCommon.c_str());
}

// Clicks the "Дополнительно" button and returns the popup menu it opens, so its items can be read
// or chosen.
HWND OpenAdditionalMenu(Harness& h, HWND window) {
  h.Step("\"Дополнительно\" opens its menu");
  Click(ChildById(window, ids::kAdditionally));
  return WaitPopupMenu();
}

// Opens the settings list through the "Дополнительно" menu.
HWND OpenSettingsList(Harness& h, HWND window) {
  HWND menu = OpenAdditionalMenu(h, window);
  h.Step("\"Показать полный список настроек\" opens the settings list");
  ChoosePopupMenuItem(menu, ids::kMenuSettingsList);
  // The list is a separate top window of the same dialog class, told apart from the common window
  // by its caption.
  return WaitTopWindow(kDialog.c_str(), kList.c_str());
}

// Starts the in-place editor on the row (F2 or Enter in the list) and waits for it.
HWND BeginEdit(HWND listWindow, HWND list, int row, int editorId, UINT key = VK_F2) {
  // Selecting first makes the key act on that row.
  SelectListRow(list, row);
  PressKey(list, key);
  // The editor is found as a child of the list window by its id, not as a child of the list
  // control.
  HWND editor = ChildById(listWindow, editorId);
  WaitVisible(editor, "the in-place editor did not appear on F2");
  return editor;
}

void WaitEditorClosed(HWND editor) {
  // An edit counts as ended when the editor hides, not when it is destroyed.
  WaitUntil([&] { return !IsWindowVisible(editor); }, "the in-place editor did not close");
}

// The in-place editor lies within its row: the row below stays readable.
void ExpectEditorWithinRow(Harness& h, HWND list, int row, HWND editor, const std::string& what) {
  // Column 1 is the value column: the editor's rectangle must lie between that cell's top and
  // bottom, so an editor taller than its row fails.
  const RECT cell = ListCellRect(list, row, 1);
  const RECT shown = WindowRect(editor);
  h.Expect(shown.top >= cell.top && shown.bottom <= cell.bottom,
           what + ": the editor spans y " + std::to_string(shown.top) + ".." +
               std::to_string(shown.bottom) + ", its row " + std::to_string(cell.top) + ".." +
               std::to_string(cell.bottom));
}

void CheckCell(Harness& h, HWND list, int row, const std::wstring& expected,
               const std::string& what) {
  // Waits for the value column to read the expected text; the failure message is built before the
  // wait, so it shows the cell as it read when the wait began.
  WaitUntil([&] { return ListCell(list, row, 1) == expected; },
            what + ": the value cell reads \"" + Utf8(ListCell(list, row, 1)) + "\", expected \"" +
                Utf8(expected) + "\"");
  // Records the check as passed once the wait has ended.
  h.Expect(true, what);
}

// The first look: captions, tabs, the information tab, the menu; screenshots; Cancel.
void LookAround(Harness& h, DriverObject& driver) {
  // Read before the dialog opens, so the drive lambda compares the header and information texts
  // with the driver's own answer.
  const DeviceInfo info = ReadDeviceInfo(driver);
  // Kept so that the close box can be shown to change nothing.
  const auto before = driver.Settings();
  const Shown shown = ShowSettings(h, driver, [&] {
    HWND window = WaitCommonWindow(h);
    h.Step("captions of the common window");
    h.ExpectText(TextOf(ChildById(window, ids::kAdditionally)), L"Дополнительно", "menu button");
    h.ExpectText(TextOf(ChildById(window, ids::kOK)), L"ОК", "OK button");
    h.ExpectText(TextOf(ChildById(window, ids::kCancel)), L"Отмена", "Cancel button");
    h.ExpectText(TextOf(ChildById(window, ids::kModelName)), info.model, "model in the header");
    h.ExpectText(TextOf(ChildById(window, ids::kDriverVersion)), info.version,
                 "version in the header");
    HWND tabs = ChildById(window, ids::kPages);
    const auto captions = TabCaptions(tabs);
    h.Expect(!captions.empty() && captions.back() == L"Информация",
             "the last tab is \"Информация\"");
    h.Expect(TabSelection(tabs) == 0, "the first tab is active");
    h.Step("the common window as described");
    ExpectLikeDescription(h, window,
                          settingsui::TfrmCommonSettings::Description(*fiscal::CreateDriver()));
    Settle(window);
    h.Shot("settings-window", WindowRect(window));

    h.Step("Ctrl+Tab and Ctrl+Shift+Tab switch the tabs, round the end");
    // Index of the last tab; with a single tab it is 0, and both wraps land on tab 0.
    const int lastTab = static_cast<int>(captions.size()) - 1;
    HWND infoPage = ChildById(window, ids::kInfoPage);
    {
      // The block limits the held keys to this one shortcut.
      HeldKeys ctrlShift(window, {VK_CONTROL, VK_SHIFT});
      PressKey(ChildById(window, ids::kOK), VK_TAB);  // from the footer too
      WaitUntil([&] { return TabSelection(tabs) == lastTab; },
                "Ctrl+Shift+Tab on the first tab did not select the last one");
    }
    // The information page belongs to the last tab: it is visible there and hidden again after the
    // wrap back to tab 0.
    h.Expect(IsWindowVisible(infoPage) != FALSE, "the last tab shows the information page");
    {
      HeldKeys ctrl(window, {VK_CONTROL});
      PressKey(tabs, VK_TAB);
      WaitUntil([&] { return TabSelection(tabs) == 0; },
                "Ctrl+Tab on the last tab did not select the first one");
    }
    h.Expect(IsWindowVisible(infoPage) == FALSE, "the first tab hides the information page");

    h.Step("the information tab");
    // After the wrap, tab 0 is selected; with one tab that is already the information tab, so no
    // selection is needed.
    if (captions.size() > 1) SelectTab(tabs, static_cast<int>(captions.size()) - 1);
    const std::pair<int, const wchar_t*> rows[] = {{ids::kTypeCaption, L"Тип:"},
                                                   {ids::kModelCaption, L"Модель:"},
                                                   {ids::kVersionCaption, L"Версия:"},
                                                   {ids::kDeveloperCaption, L"Разработчик:"},
                                                   {ids::kDescriptionCaption, L"Описание:"}};
    // Each caption of the information tab must read its text and be visible.
    for (const auto& [id, caption] : rows) {
      HWND label = ChildById(window, id);
      h.ExpectText(TextOf(label), caption, "information caption");
      h.Expect(IsWindowVisible(label) != FALSE, Utf8(caption) + " is visible");
    }
    ExpectLikeDescription(h, infoPage, settingsui::TfrmCommonSettings::InfoDescription());
    h.ExpectText(TextOf(ChildById(window, ids::kTypeInfo)), L"Фискальный регистратор", "type");
    h.ExpectText(TextOf(ChildById(window, ids::kModelInfo)), info.model, "model");
    h.ExpectText(TextOf(ChildById(window, ids::kVersionInfo)), info.version, "version");
    // The driver has no contacts to give, so no contact row (rather than a made-up address).
    for (int id : {ids::kContactCaption, ids::kContactInfo}) {
      // Both the contact caption and its value must stay hidden.
      h.Expect(IsWindowVisible(ChildById(window, id)) == FALSE, "no contact row");
    }
    Settle(window);
    h.Shot("settings-info", WindowRect(window));

    HWND menu = OpenAdditionalMenu(h, window);
    h.Step("the items of the \"Дополнительно\" menu");
    // Items are keyed by command id, with separators skipped. An id that is absent reads back as
    // an empty string through operator[], so the text checks fail rather than crash, and count()
    // tells absence.
    std::map<UINT, std::wstring> items;
    for (const auto& entry : PopupMenuEntries(menu)) {
      if (!entry.separator) items[entry.id] = entry.text;
    }
    h.ExpectText(items[ids::kMenuDeviceTest], L"Выполнить тест устройства", "device test item");
    h.ExpectText(items[ids::kMenuSettingsList], L"Показать полный список настроек",
                 "settings list item");
    // Without device pages the information tab is alone and there is nothing to reset; there
    // is no help.chm beside the driver in the test prefix, so no help either.
    if (captions.size() == 1) {
      h.Expect(items.count(ids::kMenuReset) == 0, "no reset item with the information tab alone");
    } else {
      h.ExpectText(items[ids::kMenuReset], L"Установить значения по-умолчанию", "reset item");
    }
    h.Expect(items.count(ids::kMenuHelp) == 0, "no help item without help.chm");
    Settle(menu);
    // The picture covers the union of the window and the menu, which may reach outside it.
    h.Shot("settings-menu", Union(WindowRect(window), WindowRect(menu)));
    ClosePopupMenu(menu);

    h.Step("the close box closes the window without saving");
    // Posting the close message stands in for the title bar's close box; the call must then report
    // a cancel.
    PostClose(window);
    WaitGone(window, "the window did not close on its close box");
  });
  ExpectCancelled(h, shown, "the close box");
  // The whole settings map must equal the one read before the dialog opened.
  h.Expect(driver.Settings() == before, "the close box left the settings as they were");
}

// In-place edits in the list, kept with OK in both windows.
void EditAndKeep(Harness& h, DriverObject& driver) {
  // Counted before the dialog opens: the list must show one row per setting the driver reports.
  const int settingsCount = static_cast<int>(driver.Settings().size());
  const Shown shown = ShowSettings(h, driver, [&] {
    HWND window = WaitCommonWindow(h);
    HWND listWindow = OpenSettingsList(h, window);
    h.Step("the settings list's columns and rows");
    HWND list = ChildById(listWindow, ids::kSettingsList);
    ExpectLikeDescription(h, listWindow, settingsui::TfrmSettingsList::Description());
    h.Expect(ListColumnCaptions(list) ==
                 std::vector<std::wstring>{L"Наименование", L"Значение", L"По-умолчанию"},
             "column captions");
    h.Expect(ListRowCount(list) == settingsCount, "one row per setting");
    h.ExpectText(TextOf(ChildById(listWindow, ids::kListDefault)), L"По-умолчанию",
                 "default button");

    h.Step("every setting's name fits its column, every row shows without scrolling");
    // LVM_GETCOUNTPERPAGE gives how many rows fit in the visible area; it must be at least the row
    // count, so no setting needs scrolling.
    h.Expect(Send(list, LVM_GETCOUNTPERPAGE, 0, 0, "LVM_GETCOUNTPERPAGE") >= settingsCount,
             "the list shows all its rows");
    const RECT listBox = WindowRect(list);
    for (int row = 0; row < settingsCount; ++row) {
      const std::wstring name = ListCell(list, row, 0);
      // LVM_GETSTRINGWIDTHW measures the name in the list's own font.
      const int textWidth =
          static_cast<int>(Send(list, LVM_GETSTRINGWIDTHW, 0,
                                reinterpret_cast<LPARAM>(name.c_str()), "LVM_GETSTRINGWIDTHW"));
      const RECT label = ListCellRect(list, row, 0);
      // The list draws a label with a few pixels' margin on either side.
      std::string what = Utf8(name);
      what += ": " + std::to_string(textWidth) + " pixels in a column " +
              std::to_string(label.right - label.left) + " wide";
      // 12 pixels cover both margins: a name 200 pixels wide needs a name column at least 212
      // wide.
      h.Expect(textWidth + 12 <= label.right - label.left, what);
    }
    // Looks up each of the longest names by its full text in column 0, starting from row 0.
    for (const wchar_t* name : kLongNames) ListRowOf(list, 0, name);
    // The list window's right edge must not pass the screen width, and the list control's left
    // edge must not be negative.
    h.Expect(WindowRect(listWindow).right <= GetSystemMetrics(SM_CXSCREEN) && listBox.left >= 0,
             "the wider list stays on the screen");

    h.Step("a number edited in place, Enter keeps it");
    // The row is found by caption, not by position, so settings added before it do not shift the
    // test.
    const int timeout = ListRowOf(list, 0, kTimeoutName);
    // 120 is both the stored value and the default here; the later scenarios rely on what this one
    // stores.
    h.ExpectText(ListCell(list, timeout, 1), L"120", "timeout value");
    h.ExpectText(ListCell(list, timeout, 2), L"120", "timeout default");
    HWND edit = BeginEdit(listWindow, list, timeout, ids::kEdit);
    // Selecting the row shows that setting's full description in the status line.
    h.ExpectText(TextOf(ChildById(listWindow, ids::kStatus)), kTimeoutDescription,
                 "the status shows the selected setting's description");
    h.ExpectText(TextOf(edit), L"120", "the editor starts with the value");
    ExpectEditorWithinRow(h, list, timeout, edit, "the edit box");
    SetText(edit, L"77");
    Settle(listWindow);
    h.Shot("settings-list-edit", WindowRect(listWindow));
    // Enter commits and closes the editor but must not close the list, as the check after the cell
    // shows.
    PressKey(edit, VK_RETURN);
    WaitEditorClosed(edit);
    CheckCell(h, list, timeout, L"77", "Enter stored the typed number");
    h.Expect(IsWindowVisible(listWindow) != FALSE, "Enter in the editor left the list open");

    h.Step("a Boolean edited with the drop-down list");
    const int debugLog = ListRowOf(list, 0, kDebugLogName);
    h.ExpectText(ListCell(list, debugLog, 1), L"False", "debug log value");
    // Enter in the list starts the edit (and does not close the window as its OK would).
    HWND combo = BeginEdit(listWindow, list, debugLog, ids::kComboEdit, VK_RETURN);
    // The drop-down offers False at index 0 and True at index 1, and starts on the current value.
    h.Expect(ComboItems(combo) == std::vector<std::wstring>{L"False", L"True"}, "combo items");
    h.Expect(ComboSelection(combo) == 0, "the drop-down starts on \"False\"");
    ExpectEditorWithinRow(h, list, debugLog, combo, "the drop-down list");
    // Index 1 is True.
    SelectComboItem(combo, 1);
    PressKey(combo, VK_RETURN);
    WaitEditorClosed(combo);
    CheckCell(h, list, debugLog, L"True", "Enter stored the chosen Boolean");

    h.Step("OK in the list, then OK in the common window");
    // OK in the list hands its changes to the common window; only OK there makes the driver keep
    // them, as CancelUndoes shows.
    Click(ChildById(listWindow, ids::kOK));
    WaitGone(listWindow, "the settings list did not close on OK");
    Click(ChildById(window, ids::kOK));
    WaitGone(window, "the common window did not close on OK");
  });
  // After OK, GetSettings must hold both edits: 77 for the timeout and True for the debug log.
  h.Expect(shown.result, "ShowSettingsDlg answered True after OK");
  ExpectSetting(h, driver, "DefaultTimeOut", Variant(77));
  ExpectSetting(h, driver, "DebugLogEnabled", Variant(true));
}

// Changes made in the list and kept there with OK are undone by Cancel in the common window.
void CancelUndoes(Harness& h, DriverObject& driver) {
  // Holds what EditAndKeep stored, 77 and True.
  const auto before = driver.Settings();
  const Shown shown = ShowSettings(h, driver, [&] {
    HWND window = WaitCommonWindow(h);
    HWND listWindow = OpenSettingsList(h, window);
    HWND list = ChildById(listWindow, ids::kSettingsList);
    h.Step("letters typed into a number store 0");
    const int timeout = ListRowOf(list, 0, kTimeoutName);
    HWND edit = BeginEdit(listWindow, list, timeout, ids::kEdit);
    SetText(edit, L"abc");
    PressKey(edit, VK_RETURN);
    WaitEditorClosed(edit);
    // Non-digit text in a numeric setting is stored as 0, not rejected.
    CheckCell(h, list, timeout, L"0", "letters stored as 0");

    h.Step("the port number changed in place");
    const int port = ListRowOf(list, 0, L"Порт");
    edit = BeginEdit(listWindow, list, port, ids::kEdit);
    SetText(edit, L"5");
    PressKey(edit, VK_RETURN);
    WaitEditorClosed(edit);
    CheckCell(h, list, port, L"5", "the new port number");

    h.Step("\"По-умолчанию\" puts every default back");
    // The defaults button resets every row of the list, the timeout to 120 and the debug log to
    // False.
    Click(ChildById(listWindow, ids::kListDefault));
    CheckCell(h, list, timeout, L"120", "the timeout's default");
    CheckCell(h, list, ListRowOf(list, 0, kDebugLogName), L"False", "the debug log's default");

    h.Step("OK in the list, Cancel in the common window");
    Click(ChildById(listWindow, ids::kOK));
    WaitGone(listWindow, "the settings list did not close on OK");
    // Cancel in the common window throws away what the list's OK handed over, the port number
    // included.
    Click(ChildById(window, ids::kCancel));
    WaitGone(window, "the common window did not close on Cancel");
  });
  ExpectCancelled(h, shown, "Cancel");
  h.Expect(driver.Settings() == before, "Cancel put back every setting, the port number included");
}

// Keys: Esc in an editor cancels the edit only; leaving a row commits; the list's close box
// undoes the list's changes; Enter in the common window is OK; a failed device test shows its
// error and leaves the settings as they were.
void KeysAndDeviceTest(Harness& h, DriverObject& driver) {
  // Holds 77 and True again, after CancelUndoes put them back; the list therefore opens with 77.
  const auto before = driver.Settings();
  const Shown shown = ShowSettings(h, driver, [&] {
    HWND window = WaitCommonWindow(h);
    HWND listWindow = OpenSettingsList(h, window);
    HWND list = ChildById(listWindow, ids::kSettingsList);
    const int timeout = ListRowOf(list, 0, kTimeoutName);
    h.Step("Esc in the editor drops the edit and keeps the list open");
    HWND edit = BeginEdit(listWindow, list, timeout, ids::kEdit);
    SetText(edit, L"55");
    PressKey(edit, VK_ESCAPE);
    WaitEditorClosed(edit);
    // Esc leaves the value from before the edit, 77, not the typed 55.
    h.ExpectText(ListCell(list, timeout, 1), L"77", "the value after Esc");
    h.Expect(IsWindowVisible(listWindow) != FALSE, "Esc in the editor left the list open");

    h.Step("selecting another row commits the open edit");
    edit = BeginEdit(listWindow, list, timeout, ids::kEdit);
    SetText(edit, L"66");
    // Moving the selection to another row commits the open edit without Enter.
    SelectListRow(list, ListRowOf(list, 0, kDebugLogName));
    WaitEditorClosed(edit);
    CheckCell(h, list, timeout, L"66", "the edit committed by the selection change");

    h.Step("the list's close box undoes the list's changes");
    // Closing the list by its close box drops the committed 66, so the final comparison with
    // before still holds.
    PostClose(listWindow);
    WaitGone(listWindow, "the settings list did not close on its close box");

    h.Step("a device test on a port with nothing behind it shows an error");
    // The menu command straight to the window (the menu need not be open).
    PostCommand(window, ids::kMenuDeviceTest);
    // The error box is any other top window of the dialog class. The list window is gone by now,
    // so only the common window is skipped; the wait allows up to 60000 ms.
    HWND box = nullptr;
    WaitUntil(
        [&] {
          for (HWND w : TopWindows(kDialog.c_str(), nullptr)) {
            if (w != window) box = w;
          }
          return box != nullptr;
        },
        "no error box after the failed device test", 60000);
    // Only a non-empty text is required, since the error text is whatever the failed test reports.
    const std::wstring message = BoxText(box);
    h.Expect(!message.empty(), "the error box has a text");
    PressKey(box, VK_RETURN);
    WaitGone(box, "the error box did not close on Enter");

    h.Step("Enter in the common window is OK");
    // Enter in the common window acts as OK, so the call answers True.
    PressKey(window, VK_RETURN);
    WaitGone(window, "the common window did not close on Enter");
  });
  h.Expect(shown.result, "ShowSettingsDlg answered True after Enter");
  // The call answers True, yet nothing has changed: the list's changes were undone by its close
  // box, and the device test saved nothing.
  h.Expect(driver.Settings() == before, "the settings are as before the list and the device test");
}

}  // namespace

// Runs the four scenarios in this order on one driver object; each one relies on the stored
// settings its predecessor left.
void RunSettingsTests(Harness& h) {
  h.Step("create the driver by its ProgID");
  DriverObject driver(L"VornEq.FeliksRMK");
  // Set before any dialog opens, so the device test in the last scenario reaches the dead port.
  driver.SetSetting("PortNumber", Variant(kDeadPort));
  LookAround(h, driver);
  EditAndKeep(h, driver);
  CancelUndoes(h, driver);
  KeysAndDeviceTest(h, driver);
}

}  // namespace feliks::guitest
