// The Win32 renderer: puts any described window (window_desc.h) on the screen as a standard
// dialog (class "#32770"; OK is IDOK, Cancel IDCANCEL, so Enter and Esc work as in every Windows
// dialog), routes its events to the presenter and reads and writes its controls. A control's
// window id is its description's id, so a test program finds it with GetDlgItem (recursively
// for controls on a page).
#pragma once

#include <windows.h>

#include <memory>

#include "settingsui/window.h"

namespace feliks::settingsui::win32 {

class WindowFactory final : public IWindowFactory {
 public:
  // `owner`: the window the dialogs stay above when Create gets no parent (null: none).
  explicit WindowFactory(HWND owner = nullptr) : owner_(owner) {}
  std::unique_ptr<IWindow> Create(const WindowDesc& description, IWindowEvents& events,
                                  IWindow* parent) override;

 private:
  HWND owner_;
};

// The native window of a window made by this renderer (null for any other IWindow).
HWND HandleOf(const IWindow& window);

// A progress bar counts the works it ended (IWindow::HideProgress) in its window user data
// (GWLP_USERDATA, 0 when made): a program driving the windows from outside, such as the GUI test,
// knows by a rise of this count that a window's register work is over. The count is the
// renderer's own; nothing else writes the bar's user data.
inline LONG_PTR FinishedWorks(HWND progressBar) {
  return GetWindowLongPtrW(progressBar, GWLP_USERDATA);
}

}  // namespace feliks::settingsui::win32
