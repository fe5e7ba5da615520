// TPortsComboBox: an owner-drawn drop-down list over TPortSelectorModel, and its probe thread.
//
// Threads: the probe (TOpenPortThread) owns a copy of the port numbers and an array of atomic
// results. After each port it posts the repaint message to the hidden message window; the
// handler, on the window's thread, copies the results into the model and repaints. So only the
// window's thread ever touches the model, and drawing reads it without a lock. The probe is
// joined before the list is refilled and before the control goes away; a message from a probe
// that has been replaced carries an old generation number and is ignored.
#include "settingsui/ports_combo_box_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "com/com_ptr_win32.h"
#include "settingsui/layout.h"

namespace feliks::settingsui::win32 {

using device::PortSelectorHint;
using device::ProbePort;
using device::TPortProp;
using device::TPortSelectorModel;
using device::TPortState;

namespace {

// The module this code lives in (the driver DLL, or a test program).
HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// Dot colours by state: fill and outline.
struct DotColours {
  COLORREF fill;
  COLORREF outline;
};
DotColours ColoursOf(TPortState state) {
  switch (state) {
    case psFree:
      return {RGB(0, 0xD0, 0), RGB(0, 0xA0, 0)};
    case psBusy:
      return {RGB(0xD0, 0, 0), RGB(0xA0, 0, 0)};
    case psUnknown:
      break;
  }
  return {RGB(0xD0, 0xD0, 0xD0), RGB(0x0A, 0x0A, 0x0A)};
}

constexpr int kDotOffset = 2;  // from the left and top edges of the entry
constexpr int kDotSize = 10;
constexpr int kTextOffset = 16;  // from the left edge

constexpr UINT_PTR kSubclassId = 0xB034;
// Room right of the longest name in the dropped list (beside its scroll bar).
constexpr int kDroppedMargin = 8;

}  // namespace

// The probe: tries each port of its copy in turn, from its own thread.
class TOpenPortThread {
 public:
  TOpenPortThread(HWND messageWindow, WPARAM generation, TPortType type, std::vector<int> numbers)
      : FHWnd(messageWindow),
        FGeneration(generation),
        FPortType(type),
        FNumbers(std::move(numbers)),
        FStates(FNumbers.size()) {
    for (auto& state : FStates) state.store(psUnknown);
    FThread = ::CreateThread(nullptr, 0, &TOpenPortThread::Run, this, 0, nullptr);
    if (FThread == nullptr) FDone.store(true);
  }
  ~TOpenPortThread() { Stop(); }
  TOpenPortThread(const TOpenPortThread&) = delete;
  TOpenPortThread& operator=(const TOpenPortThread&) = delete;

  // Asks the probe to end after the port it is trying and waits until it has.
  void Stop() {
    FTerminated.store(true);
    if (FThread != nullptr) {
      ::WaitForSingleObject(FThread, INFINITE);
      ::CloseHandle(FThread);
      FThread = nullptr;
    }
  }
  HANDLE Handle() const { return FThread; }
  WPARAM Generation() const { return FGeneration; }
  bool Done() const { return FDone.load(); }
  std::size_t Count() const { return FStates.size(); }
  TPortState State(std::size_t index) const { return FStates[index].load(); }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<TOpenPortThread*>(self)->Execute();
    return 0;
  }
  void Execute() {
    for (std::size_t i = 0; i < FNumbers.size() && !FTerminated.load(); ++i) {
      FStates[i].store(ProbePort(FPortType, FNumbers[i]));
      ::PostMessageW(FHWnd, TPortsComboBox::kRepaintMessage, FGeneration, static_cast<LPARAM>(i));
    }
    FDone.store(true);
    ::PostMessageW(FHWnd, TPortsComboBox::kRepaintMessage, FGeneration, -1);
  }

  const HWND FHWnd;
  const WPARAM FGeneration;
  const TPortType FPortType;
  const std::vector<int> FNumbers;
  std::vector<std::atomic<TPortState>> FStates;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FDone{false};
  HANDLE FThread = nullptr;
};

struct TPortsComboBox::Impl {
  HWND FParent = nullptr;
  HWND FCombo = nullptr;
  HWND FHWnd = nullptr;     // the hidden message window
  Hints* FHints = nullptr;  // the window's tooltip: the port in words and the colours' legend
  std::wstring FHintText;
  int FControlId = 0;
  int FDpi = ScreenDpi();  // the entries' sizes are design pixels scaled to the screen
  int Px(int designPixels) const { return layout::Scaled(designPixels, FDpi); }
  bool FCheckPortsOnCreate = true;
  TPortSelectorModel FModel;
  std::unique_ptr<TOpenPortThread> FThrOpenPort;
  WPARAM FGeneration = 0;

  // The selection the user made in the list reaches the model before it is read.
  void SyncSelection() {
    if (FCombo == nullptr) return;
    FModel.Select(static_cast<int>(::SendMessageW(FCombo, CB_GETCURSEL, 0, 0)));
  }

  // The list texts and the selection, as the model has them.
  void Mirror() {
    ::SendMessageW(FCombo, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : FModel.Items()) {
      const std::wstring text = feliks::win32::Widen(item);
      ::SendMessageW(FCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    ShowSelection();
  }

  void ShowSelection() {
    ::SendMessageW(FCombo, CB_SETCURSEL, static_cast<WPARAM>(FModel.Selected()), 0);
    UpdateHint();
    FitDroppedWidth();
  }

  // The tooltip's text for the entry selected now and the states known now.
  void UpdateHint() {
    if (FCombo == nullptr) return;
    const int selected = FModel.Selected();
    const TPortProp* port =
        selected >= 0 ? &FModel.Ports()[static_cast<std::size_t>(selected)] : nullptr;
    const std::wstring text = feliks::win32::Widen(PortSelectorHint(port));
    if (text == FHintText) return;
    FHintText = text;
    FHints->Set(FCombo, FHintText);
  }

  // The dropped list as wide as its longest name (a device name is often longer than the
  // control), never narrower than the control.
  void FitDroppedWidth() {
    const HDC dc = ::GetDC(FCombo);
    if (dc == nullptr) return;
    const HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(FCombo, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const TPortProp& port : FModel.Ports()) {
      const std::wstring name = feliks::win32::Widen(port.PortName);
      SIZE size{};
      ::GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &size);
      widest = std::max<int>(widest, size.cx);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(FCombo, dc);
    const int needed = Px(kTextOffset) + widest + kDroppedMargin +
                       ::GetSystemMetrics(SM_CXVSCROLL) + 2 * ::GetSystemMetrics(SM_CXEDGE);
    RECT control{};
    ::GetWindowRect(FCombo, &control);
    ::SendMessageW(FCombo, CB_SETDROPPEDWIDTH,
                   static_cast<WPARAM>(std::max<int>(needed, control.right - control.left)), 0);
  }

  // Appended entries: the new list text and the selection.
  void MirrorAppended() {
    const auto shown = static_cast<std::size_t>(::SendMessageW(FCombo, CB_GETCOUNT, 0, 0));
    for (std::size_t i = shown; i < FModel.Items().size(); ++i) {
      const std::wstring text = feliks::win32::Widen(FModel.Items()[i]);
      ::SendMessageW(FCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    ShowSelection();
  }

  void StopProbe() {
    if (!FThrOpenPort) return;
    FThrOpenPort->Stop();
    TakeResults();
    FThrOpenPort.reset();
  }

  void CheckPorts() {
    StopProbe();
    if (!FModel.NeedsProbe() || FModel.Ports().empty()) return;
    std::vector<int> numbers;
    for (const TPortProp& port : FModel.Ports()) numbers.push_back(port.PortNum);
    FThrOpenPort = std::make_unique<TOpenPortThread>(FHWnd, ++FGeneration, FModel.PortType(),
                                                     std::move(numbers));
  }

  // The probe's results so far into the model (entries still being tried stay as they are).
  void TakeResults() {
    if (!FThrOpenPort) return;
    for (std::size_t i = 0; i < FThrOpenPort->Count(); ++i) {
      const TPortState state = FThrOpenPort->State(i);
      if (state != psUnknown) FModel.SetState(i, state);
    }
    UpdateHint();
  }

  void Repaint() {
    ::InvalidateRect(FCombo, nullptr, FALSE);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (::GetComboBoxInfo(FCombo, &info) && info.hwndList != nullptr)
      ::InvalidateRect(info.hwndList, nullptr, FALSE);
  }

  void Draw(const DRAWITEMSTRUCT& item) {
    const HDC dc = item.hDC;
    const int saved = ::SaveDC(dc);
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID != static_cast<UINT>(-1) && item.itemID < FModel.Ports().size()) {
      const TPortProp& port = FModel.Ports()[item.itemID];
      const DotColours colours = ColoursOf(port.PortState);
      const HBRUSH fill = ::CreateSolidBrush(colours.fill);
      const HPEN outline = ::CreatePen(PS_SOLID, 1, colours.outline);
      ::SelectObject(dc, fill);
      ::SelectObject(dc, outline);
      const int left = item.rcItem.left + Px(kDotOffset);
      const int top = item.rcItem.top + Px(kDotOffset);
      ::Ellipse(dc, left, top, left + Px(kDotSize), top + Px(kDotSize));

      const std::wstring text = feliks::win32::Widen(port.PortName);
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      TEXTMETRICW metrics{};
      ::GetTextMetricsW(dc, &metrics);
      const int height = item.rcItem.bottom - item.rcItem.top;
      const int textTop =
          item.rcItem.top + (height > metrics.tmHeight ? (height - metrics.tmHeight) / 2 : 0);
      ::TextOutW(dc, item.rcItem.left + Px(kTextOffset), textTop, text.c_str(),
                 static_cast<int>(text.size()));
      ::RestoreDC(dc, saved);  // the canvas colours as they were, before our objects go
      ::DeleteObject(fill);
      ::DeleteObject(outline);
    } else {
      ::RestoreDC(dc, saved);
    }
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0)
      ::DrawFocusRect(dc, &item.rcItem);
  }

  // The parent's messages about this control.
  static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR data) {
    auto* self = reinterpret_cast<Impl*>(data);
    if (msg == WM_MEASUREITEM) {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (measure->CtlType == ODT_COMBOBOX &&
          static_cast<int>(measure->CtlID) == self->FControlId) {
        measure->itemHeight = static_cast<UINT>(self->Px(kItemHeight));
        return TRUE;
      }
    } else if (msg == WM_COMMAND && lParam == reinterpret_cast<LPARAM>(self->FCombo) &&
               HIWORD(wParam) == CBN_SELCHANGE) {
      self->SyncSelection();
      self->UpdateHint();
    } else if (msg == WM_DRAWITEM) {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item->CtlType == ODT_COMBOBOX && static_cast<int>(item->CtlID) == self->FControlId) {
        self->Draw(*item);
        return TRUE;
      }
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
  }

  // The combo box's own messages: showing it probes again.
  static LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
    auto* self = reinterpret_cast<Impl*>(data);
    if (msg == WM_SHOWWINDOW && wParam != FALSE && self->FCheckPortsOnCreate) self->CheckPorts();
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
  }

  // The hidden message window: the probe's repaint requests; everything else default.
  static LRESULT CALLBACK MessageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
    auto* self = reinterpret_cast<Impl*>(data);
    if (msg == kRepaintMessage) {
      if (self->FThrOpenPort && self->FThrOpenPort->Generation() == wParam) {
        self->TakeResults();
        self->Repaint();
      }
      return 0;
    }
    return ::DefSubclassProc(hwnd, msg, wParam, lParam);
  }
};

TPortsComboBox::TPortsComboBox(HWND parent, const RECT& rect, int controlId, Hints& hints,
                               TPortType portType, bool checkPortsOnCreate)
    : FImpl(std::make_unique<Impl>()) {
  Impl& s = *FImpl;
  s.FParent = parent;
  s.FHints = &hints;
  s.FControlId = controlId;
  s.FCheckPortsOnCreate = checkPortsOnCreate;
  const HINSTANCE module = ThisModule();
  s.FHWnd =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (s.FHWnd != nullptr)
    ::SetWindowSubclass(s.FHWnd, &Impl::MessageProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&s));
  // Before the control exists: it asks its parent for the entry height while it is created.
  ::SetWindowSubclass(parent, &Impl::ParentProc, reinterpret_cast<UINT_PTR>(&s),
                      reinterpret_cast<DWORD_PTR>(&s));
  s.FCombo =
      ::CreateWindowExW(0, L"COMBOBOX", L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST |
                            CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), module, nullptr);
  if (s.FCombo == nullptr) return;
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(parent, WM_GETFONT, 0, 0));
  if (font == nullptr) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  ::SendMessageW(s.FCombo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  ::SetWindowSubclass(s.FCombo, &Impl::ComboProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&s));
  s.FModel.SetPortType(portType);
  s.Mirror();
  if (checkPortsOnCreate) s.CheckPorts();
}

TPortsComboBox::~TPortsComboBox() {
  Impl& s = *FImpl;
  s.StopProbe();
  if (s.FCombo != nullptr) {
    ::RemoveWindowSubclass(s.FCombo, &Impl::ComboProc, kSubclassId);
    if (::IsWindow(s.FCombo)) ::DestroyWindow(s.FCombo);
  }
  ::RemoveWindowSubclass(s.FParent, &Impl::ParentProc, reinterpret_cast<UINT_PTR>(&s));
  if (s.FHWnd != nullptr) {
    ::RemoveWindowSubclass(s.FHWnd, &Impl::MessageProc, kSubclassId);
    ::DestroyWindow(s.FHWnd);
  }
}

HWND TPortsComboBox::Handle() const {
  return FImpl->FCombo;
}

int TPortsComboBox::ControlId() const {
  return FImpl->FControlId;
}

TPortType TPortsComboBox::PortType() const {
  return FImpl->FModel.PortType();
}

void TPortsComboBox::SetPortType(TPortType value) {
  Impl& s = *FImpl;
  s.StopProbe();
  s.FModel.SetPortType(value);
  if (s.FCombo == nullptr) return;
  s.Mirror();
  if (s.FCheckPortsOnCreate) s.CheckPorts();
}

void TPortsComboBox::OfferVirtualPort(std::string name) {
  Impl& s = *FImpl;
  s.StopProbe();
  s.FModel.OfferVirtualPort(std::move(name));
  if (s.FCombo == nullptr) return;
  s.Mirror();
  if (s.FCheckPortsOnCreate) s.CheckPorts();
}

bool TPortsComboBox::CheckPortsOnCreate() const {
  return FImpl->FCheckPortsOnCreate;
}

void TPortsComboBox::SetCheckPortsOnCreate(bool value) {
  FImpl->FCheckPortsOnCreate = value;
}

int TPortsComboBox::PortNumber() const {
  FImpl->SyncSelection();
  return FImpl->FModel.PortNumber();
}

void TPortsComboBox::SetPortNumber(int value) {
  Impl& s = *FImpl;
  s.FModel.SetPortNumber(value);
  if (s.FCombo != nullptr) s.MirrorAppended();
}

bool TPortsComboBox::VirtualSelected() const {
  FImpl->SyncSelection();
  return FImpl->FModel.VirtualSelected();
}

void TPortsComboBox::SelectVirtualPort() {
  Impl& s = *FImpl;
  s.FModel.SelectVirtual();
  if (s.FCombo != nullptr) s.MirrorAppended();
}

std::string TPortsComboBox::PortInterface() const {
  FImpl->SyncSelection();
  return FImpl->FModel.PortInterface();
}

void TPortsComboBox::SetPortInterface(std::string_view value) {
  Impl& s = *FImpl;
  s.FModel.SetPortInterface(value);
  if (s.FCombo != nullptr) s.MirrorAppended();
}

void TPortsComboBox::CheckPorts() {
  FImpl->CheckPorts();
}

bool TPortsComboBox::WaitForProbe(DWORD timeoutMs) {
  Impl& s = *FImpl;
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  while (s.FThrOpenPort && !s.FThrOpenPort->Done()) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    const HANDLE thread = s.FThrOpenPort->Handle();
    ::MsgWaitForMultipleObjects(1, &thread, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {  // the caller's loop must still see it
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  s.TakeResults();
  s.Repaint();
  if (s.FCombo != nullptr) ::UpdateWindow(s.FCombo);
  return true;
}

const TPortArray& TPortsComboBox::Ports() const {
  return FImpl->FModel.Ports();
}

std::wstring TPortsComboBox::Hint() const {
  return FImpl->FCombo != nullptr ? FImpl->FHints->Text(FImpl->FCombo) : std::wstring();
}

}  // namespace feliks::settingsui::win32
