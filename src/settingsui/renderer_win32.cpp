// The Win32 renderer's window itself: the dialog frame or page made from the description, the
// modal loop, the dialog's messages handed to the parts that handle them, values of the simple
// controls, and finding a control by id or window. The other parts: renderer_window_win32.h.
#include "settingsui/renderer_win32.h"

// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  // The extra character leaves room for the terminating NUL that GetWindowTextW writes. The resize
  // then drops it.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Menu states are keyed by item id, with separators skipped. A duplicate id keeps the caption of
// its last item.
Window::Window(const WindowDesc& description, IWindowEvents& events, HWND owner, Window* host)
    : desc_(description), events_(events), owner_(owner), host_(host), dpi_(ScreenDpi()) {
  client_ = layout::Scaled(desc_.clientSize, dpi_);
  for (const WindowDesc::Menu& menu : desc_.menus)
    for (const MenuItemDesc& item : menu.items)
      if (item.id != kNoId) menus_[item.id] = MenuState{Widen(item.caption)};
  if (host_ == nullptr) {
    DWORD style = 0, exStyle = 0;
    if (desc_.helpContext != 0) {
      style |= DS_CONTEXTHELP;
      exStyle |= WS_EX_CONTEXTHELP;
    }
    // dlg_ is already set inside WM_INITDIALOG by DialogProc, which also creates the controls
    // before this returns.
    dlg_ = CreateDialogFrame(owner, Widen(desc_.caption), style, exStyle, &DialogProc, this);
  } else {
    dlg_ = CreateChildDialog(host_->dlg_, desc_.id, &DialogProc, this);
  }
  if (dlg_ == nullptr) throw std::runtime_error("CreateDialogIndirectParam failed");
  if (host_ != nullptr) {
    // With WS_EX_CONTROLPARENT, the dialog manager's Tab and arrow keys move into the page's
    // controls.
    SetWindowLongPtrW(dlg_, GWL_EXSTYLE,
                      GetWindowLongPtrW(dlg_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    // A page has no help context of its own, and its WM_HELP is left to the hosting window.
    SetWindowContextHelpId(dlg_, 0);
  } else {
    SetWindowContextHelpId(dlg_, static_cast<DWORD>(desc_.helpContext));
    SetClientSizeCentred(dlg_, client_);
  }
  Layout();
}

Window::~Window() {
  // The order matters. The page first leaves its host's tab list, then the pages clear their
  // `host_`, so they never call RemovePage on this window once it is gone.
  popup_.Close();
  if (host_ != nullptr) host_->RemovePage(this);
  for (auto& [id, control] : controls_) {
    for (Window* page : control.pages) page->host_ = nullptr;
    if (control.grid) {
      RemoveWindowSubclass(control.grid->list, &ListProc, kSubclassId);
      RemoveWindowSubclass(control.grid->edit, &EditorProc, kSubclassId);
      RemoveWindowSubclass(control.grid->combo, &EditorProc, kSubclassId);
    }
    if (control.desc != nullptr && control.desc->kind == ControlKind::kEdit)
      RemoveWindowSubclass(control.hwnd, &EditProc, kSubclassId);
    if (control.hwnd != nullptr) RemovePropW(control.hwnd, kHintProperty);
    control.ports.reset();  // before its parent window goes
  }
  hints_.reset();
  if (dlg_ != nullptr) {
    KillTimer(dlg_, kTimerId);
    // With the user data cleared, messages sent during DestroyWindow find no Window in DialogProc.
    SetWindowLongPtrW(dlg_, DWLP_USER, 0);
    DestroyWindow(dlg_);
  }
}

void Window::SetText(int id, std::string_view text) {
  // Menu item ids are looked up before controls, so a menu item hides a control with the same id
  // here and in the accessors below.
  if (auto it = menus_.find(id); it != menus_.end()) {
    it->second.caption = Widen(text);
    return;
  }
  Control& c = At(id);
  if (c.hwnd == nullptr) return;
  // SetWindowTextW on an edit box sends EN_CHANGE at once. quiet_ keeps that change from being
  // reported back, and exchange restores the old value for nested calls.
  const bool quiet = std::exchange(quiet_, true);
  SetWindowTextW(c.hwnd, Widen(text).c_str());
  quiet_ = quiet;
  if (c.desc->kind == ControlKind::kImage || c.desc->kind == ControlKind::kLabel)
    InvalidateRect(c.hwnd, nullptr, TRUE);
  if (c.desc->kind == ControlKind::kLabel && TransparentLabels()) {
    // A transparent label's old text goes with the page's background under it.
    RECT under{c.place.left, c.place.top, c.place.left + c.place.width,
               c.place.top + c.place.height};
    InvalidateRect(dlg_, &under, TRUE);
  }
}

std::string Window::Text(int id) const {
  if (auto it = menus_.find(id); it != menus_.end()) return Narrow(it->second.caption);
  const Control& c = Get(id);
  // A control that has no window reads as empty text.
  return c.hwnd != nullptr ? Narrow(WindowText(c.hwnd)) : std::string();
}

void Window::SetVisible(int id, bool visible) {
  if (auto it = menus_.find(id); it != menus_.end()) {
    // A menu item's state only takes effect when TrackMenu builds the popup.
    it->second.visible = visible;
    return;
  }
  if (HWND hwnd = At(id).hwnd) ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
}

bool Window::Visible(int id) const {
  if (auto it = menus_.find(id); it != menus_.end()) return it->second.visible;
  HWND hwnd = Get(id).hwnd;
  // This reads the control's own WS_VISIBLE style, not whether its parents are shown.
  return hwnd != nullptr && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void Window::SetEnabled(int id, bool enabled) {
  if (auto it = menus_.find(id); it != menus_.end()) {
    it->second.enabled = enabled;
    return;
  }
  if (HWND hwnd = At(id).hwnd) EnableWindow(hwnd, enabled);
}

bool Window::Enabled(int id) const {
  if (auto it = menus_.find(id); it != menus_.end()) return it->second.enabled;
  HWND hwnd = Get(id).hwnd;
  return hwnd != nullptr && IsWindowEnabled(hwnd) != FALSE;
}

void Window::Focus(int id) {
  if (HWND hwnd = At(id).hwnd) SetFocus(hwnd);
}

void Window::SetCaption(std::string_view caption) {
  SetWindowTextW(dlg_, Widen(caption).c_str());
}

void Window::SetClientSize(Size size) {
  SetClientPixels(layout::Scaled(size, dpi_));
}

void Window::SetClientPixels(Size size) {
  client_ = size;
  if (host_ == nullptr) SetClientSizeCentred(dlg_, client_);
  Layout();
}

void Window::SetBusy(bool busy) {
  Window& top = Top();
  // Busy calls nest on the top window and never drop below zero. For example, true, true, false
  // leaves 1 and keeps the wait cursor.
  top.busy_ = std::max(0, top.busy_ + (busy ? 1 : -1));
  SetCursor(LoadCursorW(nullptr, top.busy_ > 0 ? IDC_WAIT : IDC_ARROW));
}

void Window::StartTimer(int milliseconds) {
  // The timer fires once, because WM_TIMER kills it. Starting it again replaces any pending one,
  // and it waits at least 1 ms.
  SetTimer(dlg_, kTimerId, static_cast<UINT>(std::max(1, milliseconds)), nullptr);
}

void Window::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // WM_QUIT is posted again so that the enclosing modal loop also sees it and ends.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    // Dialog keys are handled for the top window, so Tab and Enter work on pages too.
    if (!IsDialogMessageW(Top().dlg_, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

TModalResult Window::ShowModal() {
  ended_ = false;
  result_ = TModalResult::mrNone;
  const bool ownerWasEnabled =
      owner_ != nullptr && IsWindowEnabled(owner_) != FALSE && EnableWindow(owner_, FALSE) == 0;
  Layout();
  ShowWindow(dlg_, SW_SHOW);
  SetForegroundWindow(dlg_);
  if (HWND first = FirstTabStop()) SetFocus(first);
  Guarded(dlg_, [&] { events_.Shown(); });
  // The loop runs until Close sets ended_. If it is left while the result is still mrNone, the
  // thread is quitting.
  RunModalLoop(dlg_, ended_, &popup_, [this](const MSG& key) { return SwitchTabByKey(key); });
  popup_.Close();
  KillTimer(dlg_, kTimerId);
  if (result_ == TModalResult::mrNone) {
    // The thread is quitting: the window closes as by Cancel.
    Guarded(dlg_, [&] { events_.CloseQuery(TModalResult::mrCancel); });
    result_ = TModalResult::mrCancel;
  }
  // The owner comes back before this window goes, so the activation returns to it.
  if (ownerWasEnabled) EnableWindow(owner_, TRUE);
  ShowWindow(dlg_, SW_HIDE);
  if (owner_ != nullptr && ownerWasEnabled) SetActiveWindow(owner_);
  return result_;
}

void Window::Close(TModalResult result) {
  // Open cell editors are committed first, so typed values reach the cells before CloseQuery sees
  // them.
  for (auto& [id, control] : controls_)
    if (control.grid && control.grid->open) EndCellEdit(id, false);
  // When CloseQuery refuses, nothing changes and the modal loop goes on.
  if (events_.CloseQuery(result)) {
    result_ = result;
    ended_ = true;
  }
}

INT_PTR CALLBACK Window::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The creation parameter carries this Window. Returning FALSE tells the dialog manager that no
  // focus was set, and ShowModal sets it later.
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<Window*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    self->dlg_ = dialog;
    self->CreateControls();
    return FALSE;
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG, or after the destructor has cleared the user data,
  // are left to the default handling.
  if (self == nullptr) return FALSE;
  INT_PTR handled = FALSE;
  Guarded(dialog, [&] { handled = self->Handle(message, wParam, lParam); });
  return handled;
}

INT_PTR Window::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    case WM_CLOSE:
      // A page ignores WM_CLOSE, since only the top window closes.
      if (host_ == nullptr) Close(TModalResult::mrCancel);
      return TRUE;
    case WM_TIMER:
      if (wParam != kTimerId) return FALSE;
      // Killing the timer makes every StartTimer a single tick.
      KillTimer(dlg_, kTimerId);
      events_.TimerTick();
      return TRUE;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_CTLCOLORSTATIC:
      return OnColour(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam));
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const Control* c = ByHandle(item->hwndItem);
      if (c == nullptr || c->desc->kind != ControlKind::kImage) return FALSE;
      DrawLogo(*c, *item);
      return TRUE;
    }
    case WM_SETCURSOR: {
      HWND over = reinterpret_cast<HWND>(wParam);
      const Control* c = ByHandle(over);
      const bool image = c != nullptr && c->desc->kind == ControlKind::kImage;
      if (Top().busy_ == 0 && !image) return FALSE;
      SetCursor(LoadCursorW(nullptr, Top().busy_ > 0 ? IDC_WAIT : IDC_HAND));
      // DWLP_MSGRESULT tells the system the cursor has been set, so it does not reset it.
      SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CONTEXTMENU: {
      const Control* c = ByHandle(reinterpret_cast<HWND>(wParam));
      if (c == nullptr || !c->grid || c->desc->popupMenu == kNoId) return FALSE;
      // The short casts keep negative screen coordinates, which occur on monitors left of or above
      // the primary one.
      POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (lParam == -1) {  // from the keyboard: under the selected row
        RECT row{};
        // LVM_GETITEMRECT reads the wanted part of the row from `left`. With no row selected, row
        // 0 is used.
        row.left = LVIR_BOUNDS;
        SendMessageW(c->grid->list, LVM_GETITEMRECT,
                     static_cast<WPARAM>(std::max(0, SelectedRow(c->desc->id))),
                     reinterpret_cast<LPARAM>(&row));
        at = POINT{row.left + 8, row.bottom};
        ClientToScreen(c->grid->list, &at);
      }
      TrackMenu(c->desc->popupMenu, at, TPM_RIGHTBUTTON);
      return TRUE;
    }
    case WM_HELP:
      if (host_ != nullptr) return FALSE;  // the hosting window answers for its pages
      OnHelp(*reinterpret_cast<const HELPINFO*>(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR Window::OnCommand(int id, int code, HWND from) {
  // OK and Cancel close only a top window. A page's own IDOK and IDCANCEL fall through to the
  // controls below.
  if ((id == IDOK || id == IDCANCEL) && host_ == nullptr) {
    if (id == IDOK && code != BN_CLICKED) return FALSE;
    Close(id == IDOK ? TModalResult::mrOk : TModalResult::mrCancel);
    return TRUE;
  }
  if (from == nullptr) {  // a menu command (or a test program's WM_COMMAND)
    // Code 0 comes from a menu. Other codes, such as 1 for an accelerator, are not handled.
    if (code == 0) events_.Command(id);
    return code == 0;
  }
  const Control* c = ByHandle(from);
  if (c == nullptr) return FALSE;
  switch (c->desc->kind) {
    case ControlKind::kButton:
    case ControlKind::kDefaultButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      if (code != BN_CLICKED) return FALSE;
      events_.Command(id);
      return TRUE;
    case ControlKind::kImage:
      if (code != STN_CLICKED) return FALSE;
      events_.Command(id);
      return TRUE;
    case ControlKind::kEdit:
      // Changes made while quiet_ is set came from the presenter and are not reported.
      if (code != EN_CHANGE || quiet_) return FALSE;
      events_.Changed(id);
      return TRUE;
    case ControlKind::kDropDownList:
    case ControlKind::kPortSelector:
      if (code != CBN_SELCHANGE || quiet_) return FALSE;
      events_.Changed(id);
      return TRUE;
    default:
      return FALSE;
  }
}

// A missing id throws, and the message names the window and the id. Unnamed controls cannot be
// reached by id at all.
Control& Window::At(int id) {
  auto it = controls_.find(id);
  if (it == controls_.end())
    throw std::out_of_range(desc_.name + ": no control " + std::to_string(id));
  return it->second;
}

const Control& Window::Get(int id) const {
  auto it = controls_.find(id);
  if (it == controls_.end())
    throw std::out_of_range(desc_.name + ": no control " + std::to_string(id));
  return it->second;
}

// Named controls are searched first, then unnamed ones, both linearly.
Control* Window::ByHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  for (auto& [id, control] : controls_)
    if (control.hwnd == hwnd) return &control;
  for (Control& control : unnamed_)
    if (control.hwnd == hwnd) return &control;
  return nullptr;
}

// Only direct children of the dialog are checked, in z-order. Controls inside page dialogs are not
// among them.
HWND Window::FirstTabStop() {
  for (HWND child = GetWindow(dlg_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
    if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0)
      return child;
  }
  return nullptr;
}

}  // namespace feliks::settingsui::win32::rendered

namespace feliks::settingsui::win32 {

std::unique_ptr<IWindow> WindowFactory::Create(const WindowDesc& description, IWindowEvents& events,
                                               IWindow* parent) {
  HWND owner = owner_;
  // A parent from another renderer has no handle, so the dialog then gets no owner. Every window
  // made here is a top window.
  if (parent != nullptr) owner = HandleOf(*parent);
  return std::make_unique<rendered::Window>(description, events, owner, nullptr);
}

HWND HandleOf(const IWindow& window) {
  // Any other IWindow implementation gives null.
  const auto* ours = dynamic_cast<const rendered::Window*>(&window);
  return ours != nullptr ? ours->Handle() : nullptr;
}

}  // namespace feliks::settingsui::win32
