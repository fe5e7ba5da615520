/*
 * Gives the headless page a window opener that logs each opening on the shared screen before
 * passing it on, and walks a table window's presenter through one scripted visit.
 */
#include "fiscal/settings_headless.h"

namespace feliks::fiscal::settings {

// ---- The page -----------------------------------------------------------------------------------

WindowOpener HeadlessSettingsPage::Opener() {
  return [this](SettingsWindow window) {
    Screen().log.push_back("window " + std::to_string(static_cast<int>(window)));
    if (showWindow_) showWindow_(window);
  };
}

bool RunTableWindow(TableWindowPresenter& presenter, const MemoryWindow& window,
                    const std::function<void()>& edit, bool save) {
  presenter.Shown();
  if (window.TimerMs() > 0) presenter.TimerTick();
  // After a failed reading the window is closed as cancelled and never edited.
  if (!presenter.ReadComplete()) return !presenter.CloseQuery(false);
  if (edit) edit();
  return presenter.CloseQuery(save);
}

}  // namespace feliks::fiscal::settings
