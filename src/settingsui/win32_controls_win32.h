// What the settings windows share on Windows: text conversion, fonts and text measuring, the
// dialog frame built in memory, the modal message loop, tooltips, the yellow help popup and the
// compiled-help viewer. Included only by *_win32.cpp files (of this folder and of the device
// pages that live in these windows).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "com/com_ptr_win32.h"
#include "settingsui/window.h"

namespace feliks::settingsui::win32 {

// The COM toolkit's UTF-8 <-> UTF-16 conversion under the short names the windows use.
inline std::wstring W(std::string_view utf8) {
  return feliks::win32::Widen(utf8);
}
inline std::string U8(std::wstring_view wide) {
  return feliks::win32::Narrow(wide);
}

// This module (the driver DLL), for dialogs and window classes.
HINSTANCE ThisInstance();

// The comctl32 version 6 controls (the module's manifest), active for the length of a scope,
// so the windows look like the system's own. Without the manifest the classic controls stay.
class VisualStylesScope {
 public:
  VisualStylesScope();
  ~VisualStylesScope();
  VisualStylesScope(const VisualStylesScope&) = delete;
  VisualStylesScope& operator=(const VisualStylesScope&) = delete;

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

// An owned GDI font.
class Font {
 public:
  Font() = default;
  explicit Font(HFONT font) : font_(font) {}
  ~Font() { Reset(); }
  Font(Font&& other) noexcept : font_(other.font_) { other.font_ = nullptr; }
  Font& operator=(Font&& other) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT get() const { return font_; }
  void Reset();

 private:
  HFONT font_ = nullptr;
};

// An owned GDI brush.
class Brush {
 public:
  explicit Brush(COLORREF color) : brush_(CreateSolidBrush(color)) {}
  ~Brush() { DeleteObject(brush_); }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  HBRUSH get() const { return brush_; }

 private:
  HBRUSH brush_;
};

// The screen's dots per inch (LOGPIXELSY): what a description's design pixels are scaled to.
int ScreenDpi();

// `font` made bold.
Font BoldFont(HFONT font);
// Size of `text` drawn in `font`; wrapped at `wrapWidth` when it is above 0. Tabs expand.
SIZE MeasureText(HWND window, HFONT font, std::wstring_view text, int wrapWidth = 0);
// A push button's width for its caption: at least 75 pixels, with room on both sides.
int ButtonWidth(HWND button);

class TextPopup;

// A modeless dialog frame with no controls (they are made by the window itself): WS_POPUP,
// caption, system menu, dialog frame, the system's dialog font; `extraStyle` adds to it.
HWND CreateDialogFrame(HWND owner, std::wstring_view caption, DWORD extraStyle, DWORD exStyle,
                       DLGPROC proc, void* self);
// A dialog without frame or caption as a child of `parent` (a page on a tab): WS_CHILD,
// DS_CONTROL, the system's dialog font; its controls are made by the page itself.
HWND CreateChildDialog(HWND parent, int id, DLGPROC proc, void* self);
// Client size of `dialog` set to `size`, the window centred on the screen.
void SetClientSizeCentred(HWND dialog, Size size);

// Runs the messages of the thread until `ended` is set, with dialog keys for `dialog`. A key
// while `popup` is shown only closes it. `keys`, when given, sees every key message of the
// dialog's windows first and answers true for one it has handled. A WM_QUIT ends the loop and
// is posted again for the caller's loop.
void RunModalLoop(HWND dialog, const bool& ended, TextPopup* popup = nullptr,
                  const std::function<bool(const MSG&)>& keys = {});

// A control's own child window with `id`, `font` and `text`.
HWND CreateControl(HWND parent, const wchar_t* className, std::wstring_view text, DWORD style,
                   int id, HFONT font, DWORD exStyle = 0);

// Tooltips of one window: one tooltip window for all its controls, several lines wide, shown for
// 20 seconds (long enough to read the port selector's legend).
class Hints {
 public:
  explicit Hints(HWND owner);
  ~Hints();
  Hints(const Hints&) = delete;
  Hints& operator=(const Hints&) = delete;
  void Set(HWND control, std::wstring_view text);
  // The control's tooltip as it reads now.
  std::wstring Text(HWND control) const;

 private:
  HWND owner_;
  HWND tooltip_;
};

// The context-help popup: text in black on light yellow with 5-pixel margins, at a screen point;
// it goes away at the next click or key.
class TextPopup {
 public:
  TextPopup() = default;
  ~TextPopup() { Close(); }
  TextPopup(const TextPopup&) = delete;
  TextPopup& operator=(const TextPopup&) = delete;
  void Show(HWND owner, std::wstring_view text, POINT at);
  void Close();
  bool Shown() const { return window_ != nullptr; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
  std::wstring text_;
  HFONT font_ = nullptr;
};

// The compiled-help viewer (hhctrl.ocx, loaded on first use); false when it is not installed.
bool HelpViewerShowFile(HWND owner, std::wstring_view path);
bool HelpViewerPopup(HWND owner, std::wstring_view popupFile, int topic, POINT at);

// Exceptions never cross a window procedure: a failed event shows its message.
template <class F>
void Guarded(HWND window, F&& action) {
  try {
    action();
  } catch (const std::exception& error) {
    MessageBoxW(window, W(error.what()).c_str(), W(texts::kErrorTitle).c_str(),
                MB_OK | MB_ICONERROR);
  } catch (...) {
    MessageBoxW(window, W(texts::kUnknownError).c_str(), W(texts::kErrorTitle).c_str(),
                MB_OK | MB_ICONERROR);
  }
}

}  // namespace feliks::settingsui::win32
