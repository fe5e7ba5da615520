/*
 * Provides the Win32 plumbing the settings windows share: a manifest activation context for the
 * newer common controls, dialog frames built from in-memory templates, a modal message loop,
 * tooltips, a self-drawn help popup and calls into hhctrl.ocx. The dialog builders only create
 * modeless windows, so a caller pairs them with RunModalLoop, which it keeps running until its
 * `ended` flag is set. VisualStylesScope is meant to be alive while windows and controls are
 * created. Process-wide state is limited to the HtmlHelpW entry point, resolved on first use, and
 * the popup's window class, registered on first Show.
 */
#include "settingsui/win32_controls_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "core/text.h"
#include "settingsui/control_ids.h"

namespace feliks::settingsui::win32 {

namespace {

// The module's manifest resource that asks for comctl32 version 6.
constexpr WORD kManifestResource = 2;
// The help popup's colours and margins.
constexpr COLORREF kPopupBack = RGB(255, 255, 238);
// Used both as the inset of the self-drawn popup's text and as the viewer popup's margins; the
// popup adds 2 * 5 pixels plus 2 for its border to the measured text.
constexpr int kPopupMargin = 5;
// Word-wrap width for popup text, so a popup is at most 400 + 12 = 412 pixels wide.
constexpr int kPopupMaxWidth = 400;

// hhctrl.ocx's commands and popup record (htmlhelp.h without its import library).
constexpr UINT kHHDisplayTopic = 0x0000;
constexpr UINT kHHDisplayTextPopup = 0x000E;
// Passed to the viewer by address, so the field order and types must match its popup record;
// cbStruct carries its size.
struct HHPopup {
  int cbStruct;
  HINSTANCE hinst;
  UINT idString;
  LPCWSTR pszText;
  POINT pt;
  COLORREF clrForeground;
  COLORREF clrBackground;
  RECT rcMargins;
  LPCWSTR pszFont;
};
using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// Null when hhctrl.ocx or its HtmlHelpW export is missing; the static is initialised once, so a
// failed load is never retried and the library is never freed.
HtmlHelpFn HtmlHelpEntry() {
  // Loaded once and kept for the life of the process, as the viewer expects.
  static HtmlHelpFn entry = [] {
    HMODULE library = LoadLibraryW(L"hhctrl.ocx");
    return library != nullptr ? reinterpret_cast<HtmlHelpFn>(
                                    reinterpret_cast<void*>(GetProcAddress(library, "HtmlHelpW")))
                              : nullptr;
  }();
  return entry;
}

// Writes UTF-16 units plus a terminating zero, the string form a dialog template stores inline.
void AppendString(std::vector<WORD>& data, std::wstring_view text) {
  data.insert(data.end(), text.begin(), text.end());
  data.push_back(0);
}

}  // namespace

// Looks up the module that contains this function's own code, so the result is the driver DLL and
// not the host's executable; with the unchanged refcount nothing has to be freed. Null if the
// lookup fails.
HINSTANCE ThisInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisInstance), &module);
  return module;
}

// If the context cannot be created or activated, active_ stays false and the classic controls are
// used; the common control classes are registered either way.
VisualStylesScope::VisualStylesScope() {
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.hModule = ThisInstance();
  context.lpResourceName = MAKEINTRESOURCEW(kManifestResource);
  context_ = CreateActCtxW(&context);
  // The cookie is kept so the destructor deactivates exactly this activation, and only when it
  // succeeded.
  if (context_ != INVALID_HANDLE_VALUE) active_ = ActivateActCtx(context_, &cookie_) != FALSE;
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES |
                   ICC_PROGRESS_CLASS | ICC_DATE_CLASSES | ICC_BAR_CLASSES;
  InitCommonControlsEx(&controls);
}

VisualStylesScope::~VisualStylesScope() {
  if (active_) DeactivateActCtx(0, cookie_);
  if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
}

// The self-move check keeps the font alive; otherwise the current font is deleted before ownership
// is taken over.
Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    Reset();
    font_ = other.font_;
    other.font_ = nullptr;
  }
  return *this;
}

void Font::Reset() {
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
}

// Falls back to kDesignDpi when no screen DC is available or it reports 0.
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

// Copies the LOGFONT of `font`, or of the stock GUI font when it is null, and changes only the
// weight; the returned Font owns the new handle.
Font BoldFont(HFONT font) {
  LOGFONTW log{};
  GetObjectW(font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT), sizeof log, &log);
  log.lfWeight = FW_BOLD;
  return Font(CreateFontIndirectW(&log));
}

// DT_CALCRECT only measures. Without a wrap width the rectangle starts 10000 wide and line breaks
// in the text still count. Empty text is measured as one space, so the height is a line and not 0.
SIZE MeasureText(HWND window, HFONT font, std::wstring_view text, int wrapWidth) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, font);
  RECT rect{0, 0, wrapWidth > 0 ? wrapWidth : 10000, 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS;
  if (wrapWidth > 0) flags |= DT_WORDBREAK;
  std::wstring copy(text.empty() ? std::wstring_view(L" ") : text);
  DrawTextW(dc, copy.c_str(), static_cast<int>(copy.size()), &rect, flags);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Reads at most 127 caption characters. Example: a caption 40 pixels wide gives max(75, 64) = 75;
// one 80 wide gives 104.
int ButtonWidth(HWND button) {
  wchar_t caption[128] = {};
  GetWindowTextW(button, caption, 128);
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
  return std::max<int>(75, MeasureText(button, font, caption).cx + 24);
}

// The WORD vector keeps the template 2-byte aligned. After the header (no items, zero position and
// size) come the menu, class, caption, point size and typeface, the order DS_SETFONT requires.
// `self` reaches the dialog procedure as the lParam of WM_INITDIALOG.
HWND CreateDialogFrame(HWND owner, std::wstring_view caption, DWORD extraStyle, DWORD exStyle,
                       DLGPROC proc, void* self) {
  // DLGTEMPLATE: style, extended style, no items, position and size 0 (set in pixels later),
  // no menu, the standard class, the caption, then the font (DS_SETFONT).
  std::vector<WORD> data(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(data.data());
  header->style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER | extraStyle;
  header->dwExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | exStyle;
  data.push_back(0);  // menu
  data.push_back(0);  // class
  AppendString(data, caption);
  data.push_back(8);  // point size
  AppendString(data, L"MS Shell Dlg");
  return CreateDialogIndirectParamW(ThisInstance(),
                                    reinterpret_cast<const DLGTEMPLATE*>(data.data()), owner, proc,
                                    reinterpret_cast<LPARAM>(self));
}

// Same template with an empty caption (a single zero). The id is set afterwards so the page
// answers to `id` as a control of `parent`.
HWND CreateChildDialog(HWND parent, int id, DLGPROC proc, void* self) {
  std::vector<WORD> data(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  auto* header = reinterpret_cast<DLGTEMPLATE*>(data.data());
  header->style = WS_CHILD | DS_CONTROL | DS_SETFONT | WS_CLIPCHILDREN;
  header->dwExtendedStyle = WS_EX_CONTROLPARENT;
  data.push_back(0);  // menu
  data.push_back(0);  // class
  data.push_back(0);  // caption
  data.push_back(8);  // point size
  AppendString(data, L"MS Shell Dlg");
  HWND dialog =
      CreateDialogIndirectParamW(ThisInstance(), reinterpret_cast<const DLGTEMPLATE*>(data.data()),
                                 parent, proc, reinterpret_cast<LPARAM>(self));
  if (dialog != nullptr) SetWindowLongPtrW(dialog, GWLP_ID, id);
  return dialog;
}

// AdjustWindowRectEx turns the client size into the outer size for the window's current styles,
// without a menu. The work area is the primary display's; a window larger than it is pinned to its
// top-left by max(0, …). Example: work area 0..1920 and width 600 give x = 660.
void SetClientSizeCentred(HWND dialog, Size size) {
  RECT rect{0, 0, size.width, size.height};
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + std::max(0, static_cast<int>(work.right - work.left - width) / 2);
  const int y = work.top + std::max(0, static_cast<int>(work.bottom - work.top - height) / 2);
  SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// `ended` is read by reference on each pass; the dialog procedure sets it when the window closes.
void RunModalLoop(HWND dialog, const bool& ended, TextPopup* popup,
                  const std::function<bool(const MSG&)>& keys) {
  MSG message;
  while (!ended) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // 0 means WM_QUIT was taken off the queue, so it is reposted with its exit code for the outer
    // loop. -1 is a GetMessage failure and ends the loop without `ended`.
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got == -1) return;
    // The key is swallowed after closing the popup, so it does not also act on the dialog.
    if (popup != nullptr && popup->Shown() &&
        (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN)) {
      popup->Close();
      continue;
    }
    // Only key-down messages for the dialog or its descendants reach the hook; other windows' keys
    // go the normal way.
    if (keys && (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) &&
        (message.hwnd == dialog || IsChild(dialog, message.hwnd)) && keys(message)) {
      continue;
    }
    // IsDialogMessageW does Tab, arrow, Enter and Esc handling; anything it does not take is
    // translated and dispatched.
    if (!IsDialogMessageW(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// Created at 10 by 10 pixels, to be placed by the caller; the id travels in the HMENU slot, as for
// any child window. The font is set without a redraw.
HWND CreateControl(HWND parent, const wchar_t* className, std::wstring_view text, DWORD style,
                   int id, HFONT font, DWORD exStyle) {
  const std::wstring caption(text);
  HWND control =
      CreateWindowExW(exStyle, className, caption.c_str(), WS_CHILD | style, 0, 0, 10, 10, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ThisInstance(), nullptr);
  if (control != nullptr && font != nullptr) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  return control;
}

// If the tooltip window cannot be created, the object stays usable and Set and Text do nothing.
Hints::Hints(HWND owner)
    : owner_(owner),
      tooltip_(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                               ThisInstance(), nullptr)) {
  if (tooltip_ == nullptr) return;
  // A maximum width makes long hints wrap onto several lines; they stay up for 20000 ms.
  SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 400);
  SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 20000);
}

Hints::~Hints() {
  if (tooltip_ != nullptr) DestroyWindow(tooltip_);
}

// The tool is keyed by the control's handle (TTF_IDISHWND), and TTF_SUBCLASS lets the tooltip
// watch the control's mouse messages itself. Deleting first replaces any earlier hint for the same
// control.
void Hints::Set(HWND control, std::wstring_view text) {
  if (tooltip_ == nullptr || control == nullptr) return;
  std::wstring copy(text);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = copy.data();
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Reads into a 1024-character buffer, then trims at the first zero, so an unknown control gives an
// empty string.
std::wstring Hints::Text(HWND control) const {
  if (tooltip_ == nullptr || control == nullptr) return {};
  std::wstring text(1024, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  SendMessageW(tooltip_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(std::char_traits<wchar_t>::length(text.c_str()));
  return text;
}

// `self` comes from GWLP_USERDATA, stored at WM_NCCREATE from CreateWindowExW's last argument;
// messages before that see null. WM_NCCREATE then falls through to DefWindowProcW so creation goes
// on.
LRESULT CALLBACK TextPopup::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TextPopup*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT rect;
      GetClientRect(window, &rect);
      HBRUSH back = CreateSolidBrush(kPopupBack);
      FillRect(dc, &rect, back);
      DeleteObject(back);
      InflateRect(&rect, -kPopupMargin, -kPopupMargin);
      if (self != nullptr) {
        HGDIOBJ old = SelectObject(dc, self->font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, self->text_.c_str(), static_cast<int>(self->text_.size()), &rect,
                  DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
      }
      EndPaint(window, &paint);
      return 0;
    }
    // Any click, key or loss of capture closes the popup. Comparing window_ skips windows that
    // Close has already detached, since destroying the window releases capture.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_CAPTURECHANGED:
      if (self != nullptr && self->window_ == window) self->Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Closes any earlier popup first, and empty text shows nothing. The class is registered once per
// process; if that fails, CreateWindowExW fails and Show returns.
void TextPopup::Show(HWND owner, std::wstring_view text, POINT at) {
  Close();
  if (text.empty()) return;
  static const ATOM registered = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = CS_SAVEBITS | CS_DROPSHADOW;
    cls.lpfnWndProc = &TextPopup::Proc;
    cls.hInstance = ThisInstance();
    cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    cls.lpszClassName = L"FeliksHelpPopup";
    return RegisterClassExW(&cls);
  }();
  (void)registered;
  text_ = text;
  // A stock object, never deleted.
  font_ = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const SIZE size = MeasureText(owner, font_, text_, kPopupMaxWidth);
  // Example: text measured at 300 by 45 gives a 312 by 57 window.
  const int width = size.cx + 2 * kPopupMargin + 2;
  const int height = size.cy + 2 * kPopupMargin + 2;
  // Kept on the screen that holds the point.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // Clamped to the work area of the monitor nearest the point. The max keeps the range valid when
  // the popup is wider than that area, pinning it to the left edge. Example: right edge 1920,
  // width 312, at.x 1800 gives x = 1608.
  const int x = std::clamp<int>(at.x, work.left, std::max<int>(work.left, work.right - width));
  const int y = std::clamp<int>(at.y, work.top, std::max<int>(work.top, work.bottom - height));
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"FeliksHelpPopup", L"",
                            WS_POPUP | WS_BORDER, x, y, width, height, owner, nullptr,
                            ThisInstance(), this);
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
  // Capture sends the next click anywhere on the screen to the popup, which then closes.
  SetCapture(window_);
}

void TextPopup::Close() {
  if (window_ == nullptr) return;
  HWND window = window_;
  window_ = nullptr;  // the capture change on destruction must not come back here
  if (GetCapture() == window) ReleaseCapture();
  DestroyWindow(window);
}

// False when the viewer is missing or the call returns no window.
bool HelpViewerShowFile(HWND owner, std::wstring_view path) {
  const HtmlHelpFn entry = HtmlHelpEntry();
  if (entry == nullptr) return false;
  const std::wstring file(path);
  return entry(owner, file.c_str(), kHHDisplayTopic, 0) != nullptr;
}

// Returns true whenever the viewer is loaded, whatever the call itself did. The popup's text is
// topic `topic` of `popupFile`.
bool HelpViewerPopup(HWND owner, std::wstring_view popupFile, int topic, POINT at) {
  const HtmlHelpFn entry = HtmlHelpEntry();
  if (entry == nullptr) return false;
  const std::wstring file(popupFile);
  HHPopup popup{};
  popup.cbStruct = sizeof popup;
  popup.idString = static_cast<UINT>(topic);
  popup.pt = at;
  popup.clrForeground = static_cast<COLORREF>(-1);
  popup.clrBackground = kPopupBack;
  popup.rcMargins = RECT{kPopupMargin, kPopupMargin, kPopupMargin, kPopupMargin};
  entry(owner, file.c_str(), kHHDisplayTextPopup, reinterpret_cast<DWORD_PTR>(&popup));
  return true;
}

}  // namespace feliks::settingsui::win32
