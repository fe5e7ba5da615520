/*
 * Runs the GUI checks: it prints each step, counts the checks that pass and ends the whole process
 * at the first failure after a screenshot. A watchdog thread ends the process when the time limit
 * passes. RunDriven runs a modal window on the calling thread while a worker thread drives it.
 * ExpectLikeDescription compares a live window with its layout description. The current step name
 * is shared under mutex_ by Step, Fail and the watchdog, which can run on different threads.
 */
#include "harness_win32.h"

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "screenshot_win32.h"
#include "settingsui/layout.h"
#include "settingsui/win32_controls_win32.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

Harness::Harness(std::wstring shotsDir, std::wstring workDir, DWORD timeLimitMs)
    : shotsDir_(std::move(shotsDir)), workDir_(std::move(workDir)) {
  // The watchdog: whatever hangs (a window that never closes, a modal loop nobody ends), the
  // program ends within the limit (stretched on a slow Wine) and says where it was.
  std::thread([this, timeLimitMs = Stretched(timeLimitMs)] {
    // The thread sleeps once and then always ends the process with code 3, so only a run that
    // finishes first gets past it.
    Sleep(timeLimitMs);
    std::string step;
    {
      std::lock_guard lock(mutex_);
      step = step_;
    }
    std::printf("FAIL [%s]: the whole test took longer than %lu s\n", step.c_str(),
                static_cast<unsigned long>(timeLimitMs / 1000));
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }).detach();
}

void Harness::Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Harness::Step(const std::string& name) {
  std::lock_guard lock(mutex_);
  step_ = name;
  Print("  step: " + name);
}

void Harness::Fail(const std::string& why) {
  std::string step;
  {
    std::lock_guard lock(mutex_);
    step = step_;
  }
  Print("FAIL [" + step + "]: " + why);
  // The screen as it was, for a look at what went wrong.
  try {
    // Fail can run on the driving thread as well, so COM is set up here for the screenshot.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SavePng(CaptureScreen(screen), WorkPath("failure.png"));
  } catch (const std::exception&) {
  }
  // The windows under test may be in the middle of a modal loop on the other thread: end the
  // process at once rather than unwind through it.
  TerminateProcess(GetCurrentProcess(), 1);
  // Fail never returns to its caller.
  for (;;) Sleep(1000);
}

void Harness::Expect(bool ok, const std::string& what) {
  // Because Fail does not return, checks_ counts only passing checks.
  if (!ok) Fail(what);
  std::lock_guard lock(mutex_);
  ++checks_;
}

void Harness::ExpectText(const std::wstring& actual, const std::wstring& expected,
                         const std::string& what) {
  Expect(actual == expected,
         what + ": \"" + Utf8(actual) + "\", expected \"" + Utf8(expected) + "\"");
}

// The modal window runs on this thread, the one whose apartment owns the windows, while drive runs
// on a worker; finished tells this thread when the worker is done.
void Harness::RunDriven(const std::function<void()>& modal, const std::function<void()>& drive) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // for the screenshots' imaging component
    try {
      drive();
    } catch (const std::exception& e) {
      Fail(e.what());
    }
    CoUninitialize();
    finished = true;
  });
  try {
    modal();
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  // The driving thread's last step waits for the windows to go; give it a moment to see that.
  const Deadline deadline(kStepMs);
  while (!finished) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (deadline.Passed()) Fail("the windows closed before the driving thread had finished");
    // Waits up to 20 ms, or less if input arrives, before pumping messages again.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  worker.join();
}

void Harness::Shot(const std::string& name, const RECT& rect) {
  const Picture picture = CaptureScreen(rect);
  // A capture with four colours or fewer counts as blank.
  Expect(picture.ColourCount() > 4, "screenshot " + name + " is blank");
  const std::wstring path =
      (shotsDir_.empty() ? workDir_ : shotsDir_) + L"\\" + Wide(name) + L".png";
  SavePng(picture, path);
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  char signature[8] = {};
  file.read(signature, sizeof signature);
  // The file is read back, and its first eight bytes must be the PNG signature.
  Expect(file && std::string(signature, 8) == "\x89PNG\r\n\x1a\n",
         "screenshot " + name + " was not written as PNG");
  Print("  screenshot: " + name + ".png (" + std::to_string(picture.width) + "x" +
        std::to_string(picture.height) + ")");
}

std::wstring Harness::WorkPath(const std::string& fileName) const {
  return workDir_ + L"\\" + Wide(fileName);
}

namespace {

// The kinds whose window text is their caption.
bool HasCaption(settingsui::ControlKind kind) {
  using settingsui::ControlKind;
  switch (kind) {
    case ControlKind::kLabel:
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kGroupBox:
      return true;
    default:
      return false;
  }
}

}  // namespace

void ExpectLikeDescription(Harness& h, HWND window, const settingsui::WindowDesc& d) {
  using settingsui::ControlKind;
  RECT client{};
  GetClientRect(window, &client);
  // A child window has no title of its own to compare.
  if (!d.child) h.ExpectText(TextOf(window), Wide(d.caption), d.name + ": the title");
  // The description's pixels as the renderer scales them to the screen.
  const int dpi = settingsui::win32::ScreenDpi();
  for (const settingsui::ControlDesc& c : d.controls) {
    // Controls without an ID cannot be looked up, and the page host is skipped.
    if (c.id == settingsui::kNoId || c.kind == ControlKind::kPageHost) continue;
    const std::string what = d.name + ": control " + std::to_string(c.id);
    HWND control = ChildById(window, c.id);
    if (HasCaption(c.kind) && !c.bare) h.ExpectText(TextOf(control), Wide(c.caption), what);
    const settingsui::Rect expected = settingsui::layout::AnchoredPlace(
        c, d.clientSize, settingsui::Size{client.right, client.bottom}, dpi);
    RECT actual{};
    GetWindowRect(control, &actual);
    // Two points, so the screen rectangle becomes coordinates in the window's client area.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&actual), 2);
    // A drop-down list's height is its closed field's, whatever the place asks for.
    const bool freeHeight = c.kind == ControlKind::kDropDownList ||
                            c.kind == ControlKind::kPortSelector ||
                            c.kind == ControlKind::kDatePicker;
    // For the kinds whose height is free, only left, top and width must match.
    const bool same = actual.left == expected.left && actual.top == expected.top &&
                      actual.right - actual.left == expected.width &&
                      (freeHeight || actual.bottom - actual.top == expected.height);
    h.Expect(same, what + " lies at " + std::to_string(actual.left) + "," +
                       std::to_string(actual.top) + " " +
                       std::to_string(actual.right - actual.left) + "x" +
                       std::to_string(actual.bottom - actual.top) + ", described " +
                       std::to_string(expected.left) + "," + std::to_string(expected.top) + " " +
                       std::to_string(expected.width) + "x" + std::to_string(expected.height));
    if (c.kind == ControlKind::kGrid) {
      std::vector<std::wstring> titles;
      for (const settingsui::GridColumnDesc& column : c.columns)
        titles.push_back(Wide(column.title));
      h.Expect(ListColumnCaptions(control) == titles, what + ": the column titles");
    }
  }
}

}  // namespace feliks::guitest
