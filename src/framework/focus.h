// Keeping the host's window out of the way while the driver shows its own: the foreground
// window is disabled for input and given back afterwards. Only Windows has such windows; the
// POSIX file does nothing. OS files: focus_posix.cpp, focus_win32.cpp.
#pragma once

#include <cstdint>

namespace feliks::framework {

using WindowHandle = std::uintptr_t;

// The current foreground window (0 when there is none), disabled for input.
WindowHandle CaptureForegroundWindow();
// Enables `window` again and, when it is not the foreground window, brings it to the
// foreground and gives it the focus. 0 does nothing.
void ReleaseCapturedWindow(WindowHandle window);

}  // namespace feliks::framework
