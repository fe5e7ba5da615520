// TPortsComboBox: the port selector of the settings windows (ControlKind::kPortSelector), a Win32
// owner-drawn drop-down list made by the renderer like its other controls. The port list, the
// probe and the selection rules are device::TPortSelectorModel's (src/device/port_list.h).
//
// Each entry shows a dot, grey before the probe has looked at the port, green when the port could
// be opened, red when another program holds it, and the port's name; the dropped list is wide
// enough for the longest name. The control's tooltip gives the selected port's whole name, its
// state in words and what the colours mean. A background probe
// (TOpenPortThread) tries the listed COM/LPT ports one by one and asks the control to repaint
// through its hidden message window after each port. USB mode lists USB printer interfaces with
// their state from the device manager. The tooltip is the window's own (Hints), shared with its
// other controls.
//
// Use from the dialog's thread:
//   Hints hints(hDlg);
//   TPortsComboBox ports(hDlg, RECT{80, 20, 240, 220}, IDC_PORT, hints);  // filled, probing
//   ports.SetPortNumber(3);        // selects COM3 (appended as "COM3" when the list lacks it)
//   int chosen = ports.PortNumber();
// The parent receives CBN_SELCHANGE and the other combo-box notifications as usual. The control
// draws its own entries: WM_MEASUREITEM/WM_DRAWITEM for its ID are answered before the parent's
// window procedure sees them (the parent is subclassed for that), so the parent has nothing to do.
// Destroy the object before its parent window and its Hints; destroying it stops (joins) the probe
// first.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "device/port_list.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::settingsui::win32 {

using device::psBusy;
using device::psFree;
using device::psUnknown;
using device::ptCOM;
using device::ptLPT;
using device::ptUSB;
using device::TPortArray;
using device::TPortType;

class TPortsComboBox {
 public:
  // Private message by which the probe asks the control to repaint.
  static constexpr UINT kRepaintMessage = 45108;  // 0xB034
  // Height of one entry in design pixels (96 dpi; scaled to the screen's).
  static constexpr int kItemHeight = 16;

  // Creates the combo box (visible) as a child of `parent` at `rect` (the rectangle includes the
  // drop-down part's height) with control ID `controlId`, fills it for `portType` and, when
  // `checkPortsOnCreate` is true, starts the probe at once; showing the control again after it
  // was hidden probes again. `hints` shows the control's tooltip.
  TPortsComboBox(HWND parent, const RECT& rect, int controlId, Hints& hints,
                 TPortType portType = ptCOM, bool checkPortsOnCreate = true);
  ~TPortsComboBox();
  TPortsComboBox(const TPortsComboBox&) = delete;
  TPortsComboBox& operator=(const TPortsComboBox&) = delete;

  HWND Handle() const;
  int ControlId() const;

  TPortType PortType() const;
  // Stops a running probe, refills the list for the new type (nothing selected) and probes
  // again when CheckPortsOnCreate is on.
  void SetPortType(TPortType value);
  bool CheckPortsOnCreate() const;
  void SetCheckPortsOnCreate(bool value);

  // -1 in USB mode or when nothing is selected.
  int PortNumber() const;
  // 1..256 outside USB mode; selects the port, appending it when the list lacks it.
  void SetPortNumber(int value);
  // Offers a last entry numbered 0 named `name` in COM mode (TPortSelectorModel).
  void OfferVirtualPort(std::string name);
  // Whether that entry is selected; selects it (when offered).
  bool VirtualSelected() const;
  void SelectVirtualPort();
  // USB mode: the selected interface path (UTF-8), else empty.
  std::string PortInterface() const;
  void SetPortInterface(std::string_view value);

  // Replaces a running probe with a new one (COM/LPT); USB entries keep their own state.
  void CheckPorts();
  // Waits until the running probe has finished its pass and its results are shown (tests,
  // screenshots). Pumps this thread's messages while waiting; false when `timeoutMs` passed.
  bool WaitForProbe(DWORD timeoutMs);
  // The entries with their states as drawn now.
  const TPortArray& Ports() const;
  // The tooltip's text as it reads now.
  std::wstring Hint() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace feliks::settingsui::win32
