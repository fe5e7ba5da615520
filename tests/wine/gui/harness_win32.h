// The frame of the GUI tests: named steps, checks that end the program at the first failure
// (naming the step), a global time limit, the two-thread arrangement (the windows run modally on
// the main thread, a second thread drives them) and the screenshots.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>

#include "settingsui/window_desc.h"

namespace feliks::guitest {

class Harness {
 public:
  // `shotsDir`: where named screenshots go (empty: the work folder); `workDir`: scratch files.
  Harness(std::wstring shotsDir, std::wstring workDir, DWORD timeLimitMs);
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void Step(const std::string& name);
  [[noreturn]] void Fail(const std::string& why);
  void Expect(bool ok, const std::string& what);
  void ExpectText(const std::wstring& actual, const std::wstring& expected,
                  const std::string& what);

  // Runs `modal` on this thread (it returns when its windows close) while `drive` runs on a
  // second thread; returns when both have ended. A failure on either side ends the program.
  void RunDriven(const std::function<void()>& modal, const std::function<void()>& drive);

  // Captures the rectangle of the screen and saves it as <name>.png; a blank picture fails.
  void Shot(const std::string& name, const RECT& rect);
  std::wstring WorkPath(const std::string& fileName) const;
  int Checks() const { return checks_; }

 private:
  void Print(const std::string& line);

  std::wstring shotsDir_;
  std::wstring workDir_;
  std::mutex mutex_;
  std::string step_;
  int checks_ = 0;
};

// The live window (a dialog, or a page: its child dialog) against its description: every
// addressed control is there, with the described caption (unless bare), at the described place
// (moved and stretched as its anchors say for the window's present size), and a grid with the
// described column titles.
void ExpectLikeDescription(Harness& h, HWND window, const settingsui::WindowDesc& description);

}  // namespace feliks::guitest
