// The port selector in a small window of its own: the ports the system lists, probed as free
// (green) or busy (red), a number the list lacks appended unprobed (grey); its tooltip telling
// the chosen port's state in words and what the colours mean; dropped down and photographed.
//
// Fixture (made by gui.sh in the prefix): COM3 is linked to an idle emulator's pseudo-terminal
// (a serial line nobody holds: free), COM4 to a
// path that does not exist (cannot be opened: busy), COM5 to an ordinary file, which this
// program holds open exclusively while the probe runs (another program has it: busy; Wine
// enforces share modes on files, not on devices). The device map lists
// the three; the program writes those values itself, since Wine rebuilds that volatile key.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "harness_win32.h"
#include "scenarios_win32.h"
#include "screenshot_win32.h"
#include "settingsui/ports_combo_box_win32.h"
#include "window_driver_win32.h"

namespace feliks::guitest {

namespace {

constexpr wchar_t kClass[] = L"FeliksGuiPortHost";
constexpr wchar_t kCaption[] = L"Порт";
constexpr int kComboId = 301;
constexpr int kAppendedPort = 12;
const std::wstring kLegend = L"Зелёный — порт свободен, красный — занят, серый — не проверен";

struct Host {
  std::unique_ptr<settingsui::win32::Hints> hints;  // the window's tooltip
  std::unique_ptr<settingsui::win32::TPortsComboBox> ports;
};

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  } else if (message == WM_CLOSE) {
    host->ports.reset();  // the selector (and its probe) goes before its parent and tooltip
    host->hints.reset();
    DestroyWindow(window);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void ListPortsInDeviceMap(Harness& h) {
  HKEY key = nullptr;
  h.Expect(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                      REG_OPTION_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS,
      "the device map key can be written");
  for (int n : {3, 4, 5}) {
    const std::wstring name = L"\\Device\\FeliksTest" + std::to_wstring(n);
    const std::wstring port = L"COM" + std::to_wstring(n);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                   static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

const device::TPortProp* Find(const device::TPortArray& ports, int number) {
  for (const auto& port : ports) {
    if (port.PortNum == number) return &port;
  }
  return nullptr;
}

void ExpectState(Harness& h, const device::TPortArray& ports, int number,
                 device::TPortState state) {
  const device::TPortProp* port = Find(ports, number);
  h.Expect(port != nullptr, "the selector lists COM" + std::to_string(number));
  h.Expect(port->PortState == state, "COM" + std::to_string(number) + " has state " +
                                         std::to_string(port->PortState) + ", expected " +
                                         std::to_string(state));
}

// Creates the window with the selector, waits for the probe, checks the states, then runs the
// window until it is closed.
void RunHost(Harness& h, std::atomic<bool>& probed,
             std::atomic<settingsui::win32::TPortsComboBox*>& selector) {
  ListPortsInDeviceMap(h);
  // Another program's hold on COM5, for the probe to find it busy.
  HANDLE held = CreateFileW(L"\\\\.\\COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  h.Expect(held != INVALID_HANDLE_VALUE, "COM5 (the fixture) opens");

  WNDCLASSW cls{};
  cls.lpfnWndProc = &HostProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  cls.lpszClassName = kClass;
  RegisterClassW(&cls);
  Host host;
  HWND window =
      CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, kCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      300, 200, 240, 190, nullptr, nullptr, cls.hInstance, &host);
  host.hints = std::make_unique<settingsui::win32::Hints>(window);
  host.ports = std::make_unique<settingsui::win32::TPortsComboBox>(window, RECT{12, 12, 212, 162},
                                                                   kComboId, *host.hints);
  SendMessageW(host.ports->Handle(), WM_SETFONT,
               reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  ShowWindow(window, SW_SHOW);
  host.ports->CheckPorts();
  h.Expect(host.ports->WaitForProbe(20000), "the probe finished");
  CloseHandle(held);
  ExpectState(h, host.ports->Ports(), 3, device::psFree);
  ExpectState(h, host.ports->Ports(), 4, device::psBusy);
  ExpectState(h, host.ports->Ports(), 5, device::psBusy);
  host.ports->SetPortNumber(kAppendedPort);
  h.Expect(host.ports->PortNumber() == kAppendedPort, "the appended port is selected");
  ExpectState(h, host.ports->Ports(), kAppendedPort, device::psUnknown);
  h.ExpectText(Wide(host.ports->Ports().back().PortName), L"COM12", "the appended entry");
  h.ExpectText(host.ports->Hint(), L"COM12: ещё не проверен\r\n" + kLegend,
               "the tooltip of the appended port");
  selector = host.ports.get();
  probed = true;

  MSG msg;
  while (IsWindow(window) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void RunPortSelectorTest(Harness& h) {
  std::atomic<bool> probed{false};
  std::atomic<settingsui::win32::TPortsComboBox*> selector{nullptr};
  h.RunDriven(
      [&] { RunHost(h, probed, selector); },
      [&] {
        h.Step("ports: the selector's window, its ports probed");
        HWND window = WaitTopWindow(kClass, kCaption);
        WaitUntil([&] { return probed.load(); }, "the probe did not finish", 30000);
        HWND combo = ChildById(window, kComboId);
        h.Step("ports: the tooltip follows the port chosen in the list");
        const device::TPortArray& ports = selector.load()->Ports();
        const std::pair<int, const wchar_t*> chosen[] = {
            {4, L"COM4: занят другой программой или недоступен"}, {3, L"COM3: свободен"}};
        for (const auto& [number, words] : chosen) {
          int index = 0;
          while (index < static_cast<int>(ports.size()) && ports[index].PortNum != number) ++index;
          SelectComboItem(combo, index);
          h.ExpectText(selector.load()->Hint(), words + (L"\r\n" + kLegend),
                       "the tooltip after choosing COM" + std::to_string(number));
        }
        const RECT control = WindowRect(combo);
        h.Expect(Send(combo, CB_GETDROPPEDWIDTH, 0, 0, "CB_GETDROPPEDWIDTH") >=
                     control.right - control.left,
                 "the dropped list is at least as wide as the control");
        h.Step("ports: the pointer resting on the selector shows the tooltip");
        const POINT middle{(control.left + control.right) / 2, (control.top + control.bottom) / 2};
        SetCursorPos(middle.x, middle.y);
        HWND tip = nullptr;
        WaitUntil(
            [&] {
              tip = FindTopWindow(TOOLTIPS_CLASSW, nullptr);
              return tip != nullptr;
            },
            "no tooltip over the selector");
        Settle(window);
        h.Shot("port-selector-hint", Union(WindowRect(window), WindowRect(tip)));
        SetCursorPos(0, 0);
        WaitGone(tip, "the tooltip did not go when the pointer left");
        h.Step("ports: drop the list down");
        Send(combo, CB_SHOWDROPDOWN, TRUE, 0, "CB_SHOWDROPDOWN");
        WaitUntil([&] { return Send(combo, CB_GETDROPPEDSTATE, 0, 0, "CB_GETDROPPEDSTATE") != 0; },
                  "the list did not drop down");
        RECT dropped{};
        Send(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped),
             "CB_GETDROPPEDCONTROLRECT");
        Settle(combo);
        h.Shot("port-selector", Union(WindowRect(window), dropped));
        Send(combo, CB_SHOWDROPDOWN, FALSE, 0, "CB_SHOWDROPDOWN");
        h.Step("ports: close the window");
        PostClose(window);
        WaitGone(window, "the selector's window did not close");
      });
}

}  // namespace feliks::guitest
