// Drives the windows of this process from a second thread, the way a person would, with window
// messages: find a window by class and caption, type into edits, click buttons, pick popup-menu
// items, select combo-box entries and list-view rows, start in-place edits, press keys.
//
// The windows under test run modally on another thread, so every action that may start a modal
// loop (a click that opens a menu or a window, a key) is posted; questions are sent with a time
// limit. Every wait has a deadline and ends in a StepFailure naming what did not happen.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace feliks::guitest {

// A step that did not give the expected effect; what() says which and what was seen.
class StepFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Time for one step to show its effect: generous, since Wine under load may take seconds to
// create a window, yet short enough that a missing window ends the test quickly.
inline constexpr DWORD kStepMs = 15000;

// How many times slower than plain Wine this Wine runs: the whole number in the environment
// variable FELIKS_WINE_SLOW (1 when unset or not a number, at most 20). Emulated 32-bit Wine
// takes several times longer for every window and message; each deadline, time limit and pause
// of the test is stretched by it, so the same steps hold there as well.
DWORD SlowFactor();
// `ms` stretched by SlowFactor().
DWORD Stretched(DWORD ms);

// Ends `ms` milliseconds from now, stretched by SlowFactor().
class Deadline {
 public:
  explicit Deadline(DWORD ms) : end_(GetTickCount64() + Stretched(ms)) {}
  bool Passed() const { return GetTickCount64() >= end_; }
  DWORD Left() const;

 private:
  ULONGLONG end_;
};

std::string Utf8(std::wstring_view text);
std::wstring Wide(std::string_view utf8);

// Polls `done` every 20 ms until it answers true; StepFailure("<what>") at the deadline (`ms`,
// stretched).
void WaitUntil(const std::function<bool()>& done, std::string_view what, DWORD ms = kStepMs);

// ---- Windows ----
std::wstring ClassOf(HWND window);
// The window's text, asked through its own thread (works for controls of other threads).
std::wstring TextOf(HWND window);
// A visible top-level window of this process with this class and caption (null: any), or null.
HWND FindTopWindow(const wchar_t* className, const wchar_t* caption);
// All of them, in the system's order.
std::vector<HWND> TopWindows(const wchar_t* className, const wchar_t* caption);
HWND WaitTopWindow(const wchar_t* className, const wchar_t* caption, DWORD ms = kStepMs);
// Waits until the window is destroyed or hidden.
void WaitGone(HWND window, std::string_view what, DWORD ms = kStepMs);
// A child (at any depth) with this control ID; StepFailure when there is none.
HWND ChildById(HWND parent, int id);
// A child (at any depth) with this class (null: any) and exactly this text; null when none.
HWND FindChildByText(HWND parent, const wchar_t* className, std::wstring_view text);
HWND ChildByText(HWND parent, const wchar_t* className, std::wstring_view text);
std::vector<HWND> Children(HWND parent, const wchar_t* className);
// What a message box says: the texts of its static controls, in order.
std::wstring BoxText(HWND box);
// Waits until the window (a control shown on demand, e.g. an in-place editor) is visible.
void WaitVisible(HWND window, std::string_view what, DWORD ms = kStepMs);
// A round trip through the window's thread: the thread has handled what was sent before.
void Sync(HWND window);
// Sync, then a short pause so that the X server has drawn what the window painted.
void Settle(HWND window);

// Sends a message with a time limit; StepFailure("<what>: ...") when the window does not answer.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::string_view what);

// ---- Actions ----
void SetText(HWND window, std::wstring_view text);
// Posts BM_CLICK: the button's owner may open a modal window or menu in response.
void Click(HWND button);
// Posts WM_KEYDOWN and WM_KEYUP of a virtual key to the window.
void PressKey(HWND window, UINT virtualKey);
// Holds keys (Ctrl, Shift) down for the window's thread while it lives, as GetKeyState there
// sees them: the two threads share their input state and its keyboard state has the keys down.
// Wait for the effect of a key pressed meanwhile before the object goes.
class HeldKeys {
 public:
  HeldKeys(HWND window, std::initializer_list<UINT> keys);
  ~HeldKeys();
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  DWORD self_;
  DWORD target_;
  bool attached_;
  BYTE saved_[256] = {};
};
// The mouse, as a person moves it: the window's top-level window brought to the foreground, the
// pointer moved to `at` (screen coordinates) and the left button pressed and released `clicks`
// times through SendInput, so the system makes the clicks (and a double click) itself.
void MouseClick(HWND window, POINT at, int clicks);
// Left-button messages posted to the window at `at` (its client coordinates), as automation
// tools send them: WM_LBUTTONDOWN and WM_LBUTTONUP, then for a double click WM_LBUTTONDBLCLK and
// WM_LBUTTONUP.
void PostClick(HWND window, POINT at, bool doubleClick);
// Posts WM_CHAR for each character, as typing on the keyboard delivers them.
void TypeText(HWND window, std::wstring_view text);
// Posts WM_COMMAND with a menu or accelerator ID to the window.
void PostCommand(HWND window, int id);
// Posts WM_SYSCOMMAND SC_CLOSE, as a click on the close box does.
void PostClose(HWND window);

// ---- Combo boxes ----
void SelectComboItem(HWND combo, int index);  // CB_SETCURSEL, then CBN_SELCHANGE to the parent
int ComboSelection(HWND combo);
std::vector<std::wstring> ComboItems(HWND combo);

// ---- Tab controls ----
std::vector<std::wstring> TabCaptions(HWND tab);
int TabSelection(HWND tab);
// TCN_SELCHANGING, TCM_SETCURSEL and TCN_SELCHANGE, as a click on the tab sends them.
void SelectTab(HWND tab, int index);

// ---- List views (report style, virtual or not) ----
int ListRowCount(HWND list);
std::vector<std::wstring> ListColumnCaptions(HWND list);
std::wstring ListCell(HWND list, int row, int column);
// Row whose cell in `column` reads `text`; StepFailure when none does.
int ListRowOf(HWND list, int column, std::wstring_view text);
// Selects and focuses the row (and only it) and scrolls it into view.
void SelectListRow(HWND list, int row);
int ListSelection(HWND list);
// The screen rectangle of a cell (column 0: the whole label part of the row).
RECT ListCellRect(HWND list, int row, int column);

// ---- Popup menus ----
struct MenuEntry {
  UINT id = 0;
  std::wstring text;
  bool separator = false;
  bool enabled = true;
};
// The open popup menu window (class "#32768"), waited for.
HWND WaitPopupMenu(DWORD ms = kStepMs);
std::vector<MenuEntry> PopupMenuEntries(HWND menuWindow);
// Moves the highlight with the arrow keys until the item with this ID is highlighted, then
// presses Enter, as a keyboard user does; the menu then sends its command to its owner.
void ChoosePopupMenuItem(HWND menuWindow, UINT id);
// Esc, until the menu window is gone.
void ClosePopupMenu(HWND menuWindow);

}  // namespace feliks::guitest
