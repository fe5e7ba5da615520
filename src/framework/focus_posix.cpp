#include "framework/focus.h"

namespace feliks::framework {

// No window of the host to keep out of the way here.
WindowHandle CaptureForegroundWindow() {
  return 0;
}

void ReleaseCapturedWindow(WindowHandle) {}

}  // namespace feliks::framework
