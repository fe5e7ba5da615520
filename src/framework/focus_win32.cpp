/*
 * Windows side of the focus helpers: the foreground window is disabled while the driver's window
 * is shown, then enabled, brought to the foreground and given the focus again.
 */
#include <windows.h>

#include "framework/focus.h"

namespace feliks::framework {

WindowHandle CaptureForegroundWindow() {
  HWND window = GetForegroundWindow();
  if (window != nullptr) EnableWindow(window, FALSE);
  return reinterpret_cast<WindowHandle>(window);
}

void ReleaseCapturedWindow(WindowHandle handle) {
  HWND window = reinterpret_cast<HWND>(handle);
  if (window == nullptr) return;
  EnableWindow(window, TRUE);
  if (GetForegroundWindow() != window) {
    SetForegroundWindow(window);
    SendMessageW(window, WM_SETFOCUS, 0, 0);
  }
}

}  // namespace feliks::framework
