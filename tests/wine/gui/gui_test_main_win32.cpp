// feliks_gui_test: the settings windows of the driver tested the way a person uses them.
//
//   feliks_gui_test [--shots DIR] [--work DIR] [--limit SECONDS] [--register-port N]
//                   [scenario ...]
//
// Scenarios: selftest (the harness on a window of its own), settings (the driver created by its
// ProgID, "ShowSettingsDlg" driven through its windows, the effect read back with
// "GetSettings"), ports (the port selector; needs the fixture ports that gui.sh links), tables
// (the page "Параметры" and the register's windows; needs the register emulator on COM N given
// by --register-port). Without names all run (tables only with --register-port). Screenshots go to
// --shots (default: --work, default: the current folder). Prints one line per step; at the first
// failure prints "FAIL [step]: why" and exits 1; exits 3 when the whole run exceeds the time limit.
// FELIKS_WINE_SLOW=N in the environment stretches every deadline and the time limit N times (a
// slow, emulated Wine).
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness_win32.h"
#include "scenarios_win32.h"
#include "window_driver_win32.h"

int main() {
  using namespace feliks::guitest;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring shots, work = L".";
  DWORD limitSeconds = 150;
  int registerPort = 0;
  std::vector<std::wstring> names;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if ((arg == L"--shots" || arg == L"--work" || arg == L"--limit" || arg == L"--register-port") &&
        i + 1 < argc) {
      const std::wstring value = argv[++i];
      if (arg == L"--register-port")
        registerPort = static_cast<int>(std::wcstol(value.c_str(), nullptr, 10));
      if (arg == L"--shots") shots = value;
      if (arg == L"--work") work = value;
      if (arg == L"--limit")
        limitSeconds = static_cast<DWORD>(std::wcstoul(value.c_str(), nullptr, 10));
    } else if (arg == L"selftest" || arg == L"settings" || arg == L"ports" || arg == L"tables") {
      names.push_back(arg);
    } else {
      std::printf(
          "usage: feliks_gui_test [--shots DIR] [--work DIR] [--limit SECONDS] "
          "[--register-port N] [selftest|settings|ports|tables ...]\n");
      return 2;
    }
  }
  LocalFree(argv);
  if (names.empty()) {
    names = {L"selftest", L"settings", L"ports"};
    if (registerPort > 0) names.push_back(L"tables");
  }

  // A host aware of the screen's DPI, as hosts on high-DPI screens are: the windows are laid
  // out at the screen's DPI instead of being stretched by the system.
  SetProcessDPIAware();
  // The driver object lives in a single-threaded apartment, as in the host: its windows run on
  // this thread.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    std::printf("FAIL [start]: COM could not be initialised\n");
    return 1;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);

  Harness h(shots, work, limitSeconds * 1000);
  const DWORD started = GetTickCount();
  // The first window of a process under Wine sets up the X connection, input method and fonts,
  // which can take seconds on a busy machine; do it here, so that no window under test is slow
  // to answer because of it.
  {
    HWND probe = CreateWindowExW(0, L"STATIC", L"Настройки", WS_POPUP, 0, 0, 80, 20, nullptr,
                                 nullptr, nullptr, nullptr);
    HDC dc = GetDC(probe);
    SIZE size{};
    GetTextExtentPoint32W(dc, L"Настройки", 9, &size);
    ReleaseDC(probe, dc);
    DestroyWindow(probe);
    std::printf("windowing ready in %lu ms\n",
                static_cast<unsigned long>(GetTickCount() - started));
  }
  for (const auto& name : names) {
    std::printf("=== %s\n", Utf8(name).c_str());
    std::fflush(stdout);
    if (name == L"selftest") {
      RunSelfTest(h);
      RunRendererSelfTest(h);
    }
    if (name == L"settings") RunSettingsTests(h);
    if (name == L"ports") RunPortSelectorTest(h);
    if (name == L"tables") {
      if (registerPort <= 0) {
        std::printf("FAIL [tables]: no --register-port\n");
        return 1;
      }
      RunTableWindowsTests(h, registerPort);
    }
  }
  std::printf("PASS: %d checks in %lu ms\n", h.Checks(),
              static_cast<unsigned long>(GetTickCount() - started));
  std::fflush(stdout);
  CoUninitialize();
  return 0;
}
