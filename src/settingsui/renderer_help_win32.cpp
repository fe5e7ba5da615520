// Help and tooltips: a control's hint shown as its tooltip (one tooltip window per window) and
// kept for the context help, the help popup or help-file topic for the control under the "?"
// pointer or the focus at F1, links and help files opened by the system.
#include <windows.h>

// After windows.h:
#include <shellapi.h>

#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

void Window::SetHint(int id, std::string_view hint) {
  SetHintOf(At(id), Widen(hint));
}

void Window::OpenUrl(std::string_view url) {
  ShellExecuteW(dlg_, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void Window::OpenHelpFile(std::string_view path) {
  const std::wstring file = Widen(path);
  if (!HelpViewerShowFile(dlg_, file))
    ShellExecuteW(dlg_, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Window::SetHintOf(Control& c, std::wstring hint) {
  c.hint = std::move(hint);
  if (c.hwnd == nullptr) return;
  hints_->Set(c.hwnd, c.hint);
  SetPropW(c.hwnd, kHintProperty, const_cast<wchar_t*>(c.hint.c_str()));
}

void Window::OnHelp(const HELPINFO& info) {
  HWND control =
      info.iContextType == HELPINFO_WINDOW ? static_cast<HWND>(info.hItemHandle) : nullptr;
  if (GetKeyState(VK_F1) < 0) {  // F1: the focused control
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(dlg_, focus)) control = focus;
  }
  int context = desc_.helpContext;
  for (HWND walk = control; walk != nullptr && walk != dlg_; walk = GetParent(walk)) {
    if (const DWORD id = GetWindowContextHelpId(walk); id != 0) {
      context = static_cast<int>(id);
      break;
    }
    if (const Control* tabs = TabsOfPage(walk)) {
      context = tabs->desc->helpContext;
      break;
    }
  }
  std::wstring hint;
  for (HWND walk = control; walk != nullptr && walk != dlg_;) {
    if (const auto* own = static_cast<const wchar_t*>(GetPropW(walk, kHintProperty))) {
      hint = own;
      break;
    }
    const Control* tabs = TabsOfPage(walk);
    walk = tabs != nullptr ? tabs->hwnd : GetParent(walk);
  }
  RECT bounds{};
  GetWindowRect(control != nullptr ? control : dlg_, &bounds);
  HelpRequest request;
  request.context = context;
  request.mouse = Point{info.MousePos.x, info.MousePos.y};
  request.hint = Narrow(hint);
  request.controlTopLeft = Point{bounds.left, bounds.top};
  const HelpPopup popup = events_.Help(request);
  const POINT at{popup.at.x, popup.at.y};
  if (popup.kind == HelpPopup::kText) popup_.Show(dlg_, Widen(popup.text), at);
  if (popup.kind == HelpPopup::kHelpFileTopic)
    HelpViewerPopup(dlg_, Widen(popup.helpFile), popup.topic, at);
}

}  // namespace feliks::settingsui::win32::rendered
