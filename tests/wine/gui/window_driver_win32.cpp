/*
 * Implements the driver declared in the header. Each question to a window goes through Send, a
 * SendMessageTimeoutW round trip whose limit is stretched by SlowFactor. Each action that may
 * start a modal loop goes through Post and returns at once. Waits are polling loops in WaitUntil
 * against a Deadline. Window searches first collect every handle through an enumeration callback
 * and filter them afterwards. Combo, tab and list helpers read through control messages, and their
 * selections also send the notifications a user's click causes, so the owner's handlers run. Popup
 * menus are read through their menu handle and driven with posted arrow keys and Enter.
 */
#include "window_driver_win32.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <iterator>

namespace feliks::guitest {

namespace {

// A question to a window of another thread that does not answer within this time is a hang
// (generous: a loaded machine running Wine can stall a thread for seconds).
constexpr UINT kSendMs = 30000;
// The popup menu's "which menu do you show" message (winuser.h lacks it in some SDKs).
constexpr UINT kMenuGetHandle = 0x01E1;  // MN_GETHMENU

// Local name for Send, used for questions whose answer the caller needs; it has the same time
// limit and StepFailure.
LRESULT Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::string_view what) {
  return Send(window, message, wParam, lParam, what);
}

// PostMessageW returns 0 only when the message could not be queued. Success says nothing about
// whether the target ever handles it.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::string_view what) {
  if (PostMessageW(window, message, wParam, lParam) == 0) {
    throw StepFailure(std::string(what) + ": PostMessage failed (error " +
                      std::to_string(GetLastError()) + ")");
  }
}

// The caption as the system keeps it, without a message to the window's thread (which may be
// busy creating the window being looked for).
std::wstring CaptionOf(HWND window) {
  // Captions longer than 255 characters come back cut to 255, so a caption match against a longer
  // string never succeeds.
  std::array<wchar_t, 256> text{};
  const int n = InternalGetWindowText(window, text.data(), static_cast<int>(text.size()));
  return std::wstring(text.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

// A handle to a window of another process, or one already destroyed, leaves pid at 0 or a foreign
// id and so never matches.
bool OfThisProcess(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return pid == GetCurrentProcessId();
}

// The callbacks only collect handles: a failure (an exception) must not unwind through the
// system's enumeration frames.
BOOL CALLBACK Collect(HWND window, LPARAM param) {
  // `param` must be the address of a std::vector<HWND>; returning TRUE keeps the enumeration going
  // over every window.
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::vector<HWND> FindChildren(HWND parent, const wchar_t* className,
                               const std::function<bool(HWND)>& match) {
  std::vector<HWND> all, found;
  // EnumChildWindows reaches descendants at every depth, not only direct children, in the system's
  // enumeration order.
  EnumChildWindows(parent, &Collect, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all) {
    // The class test runs before `match`, so `match` (which may send messages) is only asked about
    // windows of the wanted class.
    if (className != nullptr && ClassOf(w) != className) continue;
    if (match && !match(w)) continue;
    found.push_back(w);
  }
  return found;
}

// Builds the name used in failure texts, e.g. class L"Button" and caption L"OK" give: window of
// class "Button" "OK".
std::string Describe(const wchar_t* className, const wchar_t* caption) {
  std::string text = "window";
  if (className != nullptr) text += " of class \"" + Utf8(className) + "\"";
  if (caption != nullptr) text += " \"" + Utf8(caption) + "\"";
  return text;
}

// Reads one item by position (TRUE), not by command ID, into the caller's buffer, which must
// outlive the returned info since dwTypeData points into it.
MENUITEMINFOW ItemInfo(HMENU menu, UINT position, std::array<wchar_t, 256>& text) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
  info.dwTypeData = text.data();
  // One element is kept back for the terminator; text[0] is cleared so an item without a string
  // reads as empty.
  info.cch = static_cast<UINT>(text.size() - 1);
  text[0] = 0;
  if (!GetMenuItemInfoW(menu, position, TRUE, &info)) {
    throw StepFailure("reading popup menu item " + std::to_string(position) + " failed");
  }
  return info;
}

}  // namespace

// The answer is passed back unchanged, so callers that compare it (FALSE, CB_ERR, an index) see
// exactly what the window returned.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::string_view what) {
  DWORD_PTR answer = 0;
  // No SMTO_ABORTIFHUNG: on a loaded machine a window's thread may take more than the system's
  // five "hung" seconds to get to its messages; the time limit alone decides.
  if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, Stretched(kSendMs),
                          &answer) == 0) {
    throw StepFailure(std::string(what) + ": the window did not answer (error " +
                      std::to_string(GetLastError()) + ")");
  }
  return static_cast<LRESULT>(answer);
}

// The variable is read again on every call, so a change to it during a run takes effect at the
// next deadline.
DWORD SlowFactor() {
  wchar_t text[16] = {};
  const DWORD n = GetEnvironmentVariableW(L"FELIKS_WINE_SLOW", text, 16);
  // 0 means unset. A value of 16 or more means the buffer was too small, since
  // GetEnvironmentVariableW then returns the size it needs.
  if (n == 0 || n >= 16) return 1;
  wchar_t* end = nullptr;
  const unsigned long factor = std::wcstoul(text, &end, 10);
  // Rejects an empty parse, trailing characters and zero: "3" gives 3, "3x" and "0" give 1, and
  // "50" is capped to 20 below.
  if (end == text || *end != L'\0' || factor < 1) return 1;
  return static_cast<DWORD>(std::min(factor, 20UL));
}

DWORD Stretched(DWORD ms) {
  // At most kSendMs 30000 × 20 = 600000, well inside a DWORD.
  return ms * SlowFactor();
}

DWORD Deadline::Left() const {
  const ULONGLONG now = GetTickCount64();
  // 0 once the deadline is reached. The difference never exceeds the stretched span it started
  // from, so it fits a DWORD.
  return now >= end_ ? 0 : static_cast<DWORD>(end_ - now);
}

std::string Utf8(std::wstring_view text) {
  // Empty input returns at once, before the size query. The conversion then runs twice: once for
  // the length, once to fill a string of exactly that length.
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring Wide(std::string_view utf8) {
  // Same two-pass conversion as Utf8, in the other direction.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

void WaitUntil(const std::function<bool()>& done, std::string_view what, DWORD ms) {
  const Deadline deadline(ms);
  // `done` is tested before the deadline on every pass, so a condition already true returns even
  // with ms 0, and the last test falls just after the deadline.
  while (!done()) {
    if (deadline.Passed()) {
      // Reports the stretched time, which is the span Deadline actually waited.
      throw StepFailure(std::string(what) + ": not within " + std::to_string(Stretched(ms)) +
                        " ms");
    }
    Sleep(20);
  }
}

std::wstring ClassOf(HWND window) {
  std::array<wchar_t, 128> name{};
  // A failed call (for example a destroyed handle) yields an empty name rather than an error.
  const int n = GetClassNameW(window, name.data(), static_cast<int>(name.size()));
  return std::wstring(name.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring TextOf(HWND window) {
  const auto length = Ask(window, WM_GETTEXTLENGTH, 0, 0, "reading a window's text");
  // One element more than the reported length, because WM_GETTEXT's buffer size counts the
  // terminator.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const auto copied = Ask(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                          "reading a window's text");
  // Cut to what WM_GETTEXT copied, which drops the terminator and any shortfall if the text shrank
  // between the two questions.
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::vector<HWND> TopWindows(const wchar_t* className, const wchar_t* caption) {
  std::vector<HWND> all, found;
  EnumWindows(&Collect, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all) {
    // Only visible windows of this process count. Hidden or foreign windows with the same class
    // and caption are ignored.
    if (!IsWindowVisible(w) || !OfThisProcess(w)) continue;
    if (className != nullptr && ClassOf(w) != className) continue;
    // The caption is read without messaging the window's thread, so a thread busy creating a
    // window cannot stall the search.
    if (caption != nullptr && CaptionOf(w) != caption) continue;
    found.push_back(w);
  }
  return found;
}

HWND FindTopWindow(const wchar_t* className, const wchar_t* caption) {
  const auto found = TopWindows(className, caption);
  return found.empty() ? nullptr : found.front();
}

HWND WaitTopWindow(const wchar_t* className, const wchar_t* caption, DWORD ms) {
  HWND found = nullptr;
  // The lambda stores the handle as a side effect, so the window found on the successful poll is
  // the one returned.
  WaitUntil([&] { return (found = FindTopWindow(className, caption)) != nullptr; },
            "the " + Describe(className, caption) + " did not appear", ms);
  return found;
}

void WaitGone(HWND window, std::string_view what, DWORD ms) {
  // A destroyed handle and a hidden but still existing window both count as gone.
  WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, what, ms);
}

HWND ChildById(HWND parent, int id) {
  // The first match in enumeration order wins when several descendants share the ID.
  auto found = FindChildren(parent, nullptr, [id](HWND w) { return GetDlgCtrlID(w) == id; });
  if (found.empty()) throw StepFailure("no control with ID " + std::to_string(id));
  return found.front();
}

HWND FindChildByText(HWND parent, const wchar_t* className, std::wstring_view text) {
  // Every candidate of the class is asked for its text with two timed round trips, so a search
  // over many controls sends many messages.
  auto found = FindChildren(parent, className, [text](HWND w) { return TextOf(w) == text; });
  return found.empty() ? nullptr : found.front();
}

HWND ChildByText(HWND parent, const wchar_t* className, std::wstring_view text) {
  HWND found = FindChildByText(parent, className, text);
  if (found == nullptr) {
    // The failure names the parent's text as well, to show which window was searched.
    throw StepFailure("no " + Describe(className, nullptr) + " reading \"" + Utf8(text) +
                      "\" in the window \"" + Utf8(TextOf(parent)) + "\"");
  }
  return found;
}

std::vector<HWND> Children(HWND parent, const wchar_t* className) {
  return FindChildren(parent, className, {});
}

std::wstring BoxText(HWND box) {
  std::wstring text;
  // The static texts are joined with no separator, in enumeration order.
  for (HWND child : Children(box, L"Static")) text += TextOf(child);
  return text;
}

void WaitVisible(HWND window, std::string_view what, DWORD ms) {
  WaitUntil([&] { return IsWindowVisible(window) != FALSE; }, what, ms);
}

void Sync(HWND window) {
  // WM_NULL does nothing, so its answer only proves the window's thread has handled everything
  // sent to it before.
  Ask(window, WM_NULL, 0, 0, "waiting for the window's thread");
}

void Settle(HWND window) {
  Sync(window);
  // A second Sync after the pause makes sure whatever was queued during the pause has also been
  // handled.
  Sleep(Stretched(300));
  Sync(window);
}

void SetText(HWND window, std::wstring_view text) {
  // Makes a null-terminated copy, since a string_view need not end in one. The send is
  // synchronous, so the copy lives until the window has read it.
  const std::wstring copy(text);
  if (Ask(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()), "WM_SETTEXT") == FALSE) {
    throw StepFailure("WM_SETTEXT \"" + Utf8(text) + "\" was refused");
  }
}

void Click(HWND button) {
  // The caption is read first with a round trip. The click itself is posted, so a modal window or
  // menu opened by the button does not block this thread.
  Post(button, BM_CLICK, 0, 0, "clicking \"" + Utf8(TextOf(button)) + "\"");
}

void PressKey(HWND window, UINT virtualKey) {
  // The scan code goes into bits 16–23 of lParam, and the low word holds a repeat count of 1.
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC)) << 16;
  Post(window, WM_KEYDOWN, virtualKey, 1 | scan, "key down");
  // The key may close its window (Enter in a menu) before the key-up is posted: that is fine.
  PostMessageW(window, WM_KEYUP, virtualKey, 1 | scan | (3LL << 30));
}

void MouseClick(HWND window, POINT at, int clicks) {
  HWND top = GetAncestor(window, GA_ROOT);
  SetForegroundWindow(top);
  // Uses the default kStepMs deadline. Injected input goes to the foreground window, so clicks
  // before this would land elsewhere.
  WaitUntil([&] { return GetForegroundWindow() == top; }, "the window did not come to the front");
  if (SetCursorPos(at.x, at.y) == 0) throw StepFailure("the pointer could not be moved");
  std::vector<INPUT> inputs;
  for (int i = 0; i < clicks; ++i) {
    // The events carry no coordinates, so each press lands at the pointer moved above. Two clicks
    // give four events, and the system makes the double click from their timing.
    for (const DWORD flag : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
      INPUT input{};
      input.type = INPUT_MOUSE;
      input.mi.dwFlags = flag;
      inputs.push_back(input);
    }
  }
  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  // SendInput can insert fewer events than asked, for example when input is blocked; any shortfall
  // fails the step.
  if (sent != inputs.size())
    throw StepFailure("SendInput took " + std::to_string(sent) + " of " +
                      std::to_string(inputs.size()) + " mouse events");
  Sync(window);
}

void PostClick(HWND window, POINT at, bool doubleClick) {
  // MAKELPARAM keeps 16 bits of each coordinate, as client coordinates in mouse messages are
  // packed.
  const LPARAM where = MAKELPARAM(at.x, at.y);
  Post(window, WM_LBUTTONDOWN, MK_LBUTTON, where, "button down");
  Post(window, WM_LBUTTONUP, 0, where, "button up");
  if (!doubleClick) return;
  Post(window, WM_LBUTTONDBLCLK, MK_LBUTTON, where, "double click");
  Post(window, WM_LBUTTONUP, 0, where, "button up");
}

// self_, target_ and attached_ are initialised in declaration order, so attached_ can use both
// thread IDs. A throw leaves no object, so the destructor does not run.
HeldKeys::HeldKeys(HWND window, std::initializer_list<UINT> keys)
    : self_(GetCurrentThreadId()),
      target_(GetWindowThreadProcessId(window, nullptr)),
      attached_(AttachThreadInput(self_, target_, TRUE) != FALSE) {
  if (!attached_) throw StepFailure("the window's thread input could not be joined");
  // Taken after the threads are joined, so it is the shared state that the destructor puts back.
  GetKeyboardState(saved_);
  BYTE state[256];
  std::copy(std::begin(saved_), std::end(saved_), std::begin(state));
  for (UINT key : keys) {
    // The high bit marks a key as down. Each key must be below 256, as it indexes the table
    // directly.
    state[key] |= 0x80;
    // The left-hand Ctrl and Shift are set too, so code asking for either the generic or the left
    // key sees it held.
    if (key == VK_CONTROL) state[VK_LCONTROL] |= 0x80;
    if (key == VK_SHIFT) state[VK_LSHIFT] |= 0x80;
  }
  SetKeyboardState(state);
}

HeldKeys::~HeldKeys() {
  // The saved state is restored before the threads are detached, while the state is still shared
  // with the window's thread.
  SetKeyboardState(saved_);
  if (attached_) AttachThreadInput(self_, target_, FALSE);
}

void TypeText(HWND window, std::wstring_view text) {
  // One WM_CHAR per UTF-16 unit with repeat count 1, so a character outside the BMP arrives as two
  // surrogate messages.
  for (wchar_t c : text) Post(window, WM_CHAR, c, 1, "typing");
}

void PostCommand(HWND window, int id) {
  // A notification code of 0 and lParam 0 make it look like a menu command rather than a control
  // notification.
  Post(window, WM_COMMAND, MAKEWPARAM(id, 0), 0, "WM_COMMAND " + std::to_string(id));
}

void PostClose(HWND window) {
  Post(window, WM_SYSCOMMAND, SC_CLOSE, 0, "the close box");
}

void SelectComboItem(HWND combo, int index) {
  // CB_SETCURSEL answers the new index, or CB_ERR (-1) when there is no such item, so index -1
  // clears the selection without a failure.
  if (Ask(combo, CB_SETCURSEL, index, 0, "CB_SETCURSEL") != index) {
    throw StepFailure("combo box has no item " + std::to_string(index));
  }
  const int id = GetDlgCtrlID(combo);
  // CB_SETCURSEL sent by a program does not notify the parent, so CBN_SELCHANGE is sent here. It
  // is sent, not posted, so the parent's handler has run on return.
  Ask(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo),
      "CBN_SELCHANGE");
}

int ComboSelection(HWND combo) {
  // -1 (CB_ERR) when nothing is selected.
  return static_cast<int>(Ask(combo, CB_GETCURSEL, 0, 0, "CB_GETCURSEL"));
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  const auto count = Ask(combo, CB_GETCOUNT, 0, 0, "CB_GETCOUNT");
  for (LRESULT i = 0; i < count; ++i) {
    const auto length = Ask(combo, CB_GETLBTEXTLEN, i, 0, "CB_GETLBTEXTLEN");
    // A CB_ERR length is clamped to 0. The buffer is trimmed to its first terminator afterwards,
    // so an item that could not be read comes back empty.
    std::wstring text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    Ask(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), "CB_GETLBTEXT");
    text.resize(wcslen(text.c_str()));
    items.push_back(std::move(text));
  }
  return items;
}

std::vector<std::wstring> TabCaptions(HWND tab) {
  std::vector<std::wstring> captions;
  const auto count = Ask(tab, TCM_GETITEMCOUNT, 0, 0, "TCM_GETITEMCOUNT");
  for (LRESULT i = 0; i < count; ++i) {
    std::array<wchar_t, 256> text{};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    // The answer is not checked: an item that could not be read leaves the zeroed buffer and gives
    // an empty caption. Longer captions are cut to 255 characters.
    Ask(tab, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item), "TCM_GETITEM");
    captions.emplace_back(text.data());
  }
  return captions;
}

int TabSelection(HWND tab) {
  return static_cast<int>(Ask(tab, TCM_GETCURSEL, 0, 0, "TCM_GETCURSEL"));
}

void SelectTab(HWND tab, int index) {
  HWND parent = GetParent(tab);
  // NMHDR fields in order: sending window, its control ID, notification code. The same header is
  // reused for the second notification below.
  NMHDR note{tab, static_cast<UINT_PTR>(GetDlgCtrlID(tab)), static_cast<UINT>(TCN_SELCHANGING)};
  // A nonzero answer to TCN_SELCHANGING is the owner's refusal to leave the current page.
  if (Ask(parent, WM_NOTIFY, note.idFrom, reinterpret_cast<LPARAM>(&note), "TCN_SELCHANGING") !=
      0) {
    throw StepFailure("the window refused to leave its tab");
  }
  Ask(tab, TCM_SETCURSEL, index, 0, "TCM_SETCURSEL");
  note.code = static_cast<UINT>(TCN_SELCHANGE);
  Ask(parent, WM_NOTIFY, note.idFrom, reinterpret_cast<LPARAM>(&note), "TCN_SELCHANGE");
}

int ListRowCount(HWND list) {
  return static_cast<int>(Ask(list, LVM_GETITEMCOUNT, 0, 0, "LVM_GETITEMCOUNT"));
}

std::vector<std::wstring> ListColumnCaptions(HWND list) {
  std::vector<std::wstring> captions;
  // Asks for columns 0, 1, 2… until LVM_GETCOLUMN answers FALSE, so a list without columns yields
  // an empty vector.
  for (int column = 0;; ++column) {
    std::array<wchar_t, 256> text{};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT;
    info.pszText = text.data();
    info.cchTextMax = static_cast<int>(text.size());
    if (Ask(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info), "LVM_GETCOLUMN") ==
        FALSE) {
      return captions;
    }
    captions.emplace_back(text.data());
  }
}

std::wstring ListCell(HWND list, int row, int column) {
  std::array<wchar_t, 512> text{};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  const auto n =
      Ask(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item), "LVM_GETITEMTEXT");
  // The answer is the copied length, clamped at 0, and the text is taken from pszText as the
  // control left it.
  return std::wstring(item.pszText, static_cast<size_t>(std::max<LRESULT>(n, 0)));
}

int ListRowOf(HWND list, int column, std::wstring_view text) {
  const int rows = ListRowCount(list);
  for (int row = 0; row < rows; ++row) {
    // Linear scan with one round trip per row: the first matching row is returned.
    if (ListCell(list, row, column) == text) return row;
  }
  throw StepFailure("no list row reads \"" + Utf8(text) + "\" in column " + std::to_string(column) +
                    " (" + std::to_string(rows) + " rows)");
}

void SelectListRow(HWND list, int row) {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  // Item index -1 applies the state to every row, so the old selection and focus are cleared first
  // and only `row` ends up selected.
  Ask(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state),
      "clearing the list selection");
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  if (Ask(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state), "selecting a list row") ==
      FALSE) {
    throw StepFailure("the list refused to select row " + std::to_string(row));
  }
  // FALSE asks for the whole row to be scrolled into view, not just part of it.
  Ask(list, LVM_ENSUREVISIBLE, row, FALSE, "LVM_ENSUREVISIBLE");
}

int ListSelection(HWND list) {
  return static_cast<int>(
      Ask(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED, "LVM_GETNEXTITEM"));
}

RECT ListCellRect(HWND list, int row, int column) {
  RECT rect{};
  // For LVM_GETSUBITEMRECT the RECT carries the input: top is the subitem index, left is the part
  // to measure.
  rect.top = column;
  rect.left = column == 0 ? LVIR_LABEL : LVIR_BOUNDS;
  if (Ask(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rect), "LVM_GETSUBITEMRECT") ==
      FALSE) {
    throw StepFailure("no rectangle for list cell " + std::to_string(row) + "," +
                      std::to_string(column));
  }
  // Two points cover the RECT's corners; a null target maps the list's client coordinates to
  // screen coordinates.
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND WaitPopupMenu(DWORD ms) {
  // "#32768" is the system class of popup-menu windows; the first visible one of this process is
  // returned.
  return WaitTopWindow(L"#32768", nullptr, ms);
}

std::vector<MenuEntry> PopupMenuEntries(HWND menuWindow) {
  // The menu window answers with the HMENU it shows; null means it has no menu yet or has none.
  auto menu = reinterpret_cast<HMENU>(Ask(menuWindow, kMenuGetHandle, 0, 0, "MN_GETHMENU"));
  if (menu == nullptr) throw StepFailure("the popup menu window has no menu");
  std::vector<MenuEntry> entries;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    std::array<wchar_t, 256> text{};
    const MENUITEMINFOW info = ItemInfo(menu, static_cast<UINT>(i), text);
    entries.push_back(MenuEntry{info.wID, text.data(), (info.fType & MFT_SEPARATOR) != 0,
                                (info.fState & MFS_DISABLED) == 0});
  }
  return entries;
}

void ChoosePopupMenuItem(HWND menuWindow, UINT id) {
  // The menu's handle and items are read again at every step: a menu window seen while it was
  // still being filled (or the one before it, not yet gone) must not make the item look missing.
  auto current = [&]() {
    return reinterpret_cast<HMENU>(Ask(menuWindow, kMenuGetHandle, 0, 0, "MN_GETHMENU"));
  };
  auto highlighted = [&](HMENU menu) -> int {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
      std::array<wchar_t, 256> text{};
      if (ItemInfo(menu, static_cast<UINT>(i), text).fState & MFS_HILITE) return i;
    }
    return -1;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt looks for the popup menu window again, for when the handle passed in
    // belonged to a menu that was replaced.
    if (attempt > 0) menuWindow = WaitPopupMenu(3000);
    HMENU menu = current();
    const int count = menu != nullptr ? GetMenuItemCount(menu) : 0;
    // count + 2 steps allow for a start with no highlighted item plus a full round through the
    // items, since Down wraps at the end.
    for (int step = 0; step <= count + 1; ++step) {
      menu = current();
      const int now = highlighted(menu);
      // The ID is checked at the highlighted position of the menu as it is now, not as it was when
      // counted.
      if (now >= 0 && GetMenuItemID(menu, now) == id) {
        PressKey(menuWindow, VK_RETURN);
        WaitGone(menuWindow, "the popup menu did not close after Enter");
        return;
      }
      PressKey(menuWindow, VK_DOWN);
      // Waiting for the highlight to move keeps key presses from piling up ahead of the menu,
      // which would skip past the wanted item.
      WaitUntil([&] { return highlighted(current()) != now; },
                "the menu highlight did not move on Down", 3000);
    }
  }
  throw StepFailure("the popup menu has no item with ID " + std::to_string(id));
}

void ClosePopupMenu(HWND menuWindow) {
  // The key is posted. WaitGone treats both destruction and hiding of the menu window as closed.
  PressKey(menuWindow, VK_ESCAPE);
  WaitGone(menuWindow, "the popup menu did not close on Esc");
}

}  // namespace feliks::guitest
