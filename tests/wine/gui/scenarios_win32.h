// The GUI test scenarios; each ends the program with a FAIL line at its first failed step.
#pragma once

#include "harness_win32.h"

namespace feliks::guitest {

// The harness against a window of its own (no driver needed).
void RunSelfTest(Harness& h);
// The settings windows' renderer on a described window of its own: places, key rules, editor.
void RunRendererSelfTest(Harness& h);
// The driver's settings windows opened by "ShowSettingsDlg", driven and photographed.
void RunSettingsTests(Harness& h);
// The port selector with its coloured dots, in a window of its own (fixture ports from gui.sh).
void RunPortSelectorTest(Harness& h);

// The page "Параметры" and the register's windows against the register emulator on COM
// `registerPort` (linked by gui.sh), driven and photographed.
void RunTableWindowsTests(Harness& h, int registerPort);

}  // namespace feliks::guitest
