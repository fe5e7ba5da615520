// Message boxes and popup menus: what a window tells or asks the user in the system's own
// windows, above the top window of its page.
#include <windows.h>

#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

void Window::ShowError(std::string_view text) {
  MessageBoxW(Top().dlg_, Widen(text).c_str(), Widen(texts::kErrorTitle).c_str(),
              MB_OK | MB_ICONERROR);
}

void Window::ShowInformation(std::string_view text) {
  MessageBoxW(Top().dlg_, Widen(text).c_str(), Widen(texts::kInformationTitle).c_str(),
              MB_OK | MB_ICONINFORMATION);
}

bool Window::AskYesNo(std::string_view text) {
  return MessageBoxW(Top().dlg_, Widen(text).c_str(), Widen(texts::kWarningTitle).c_str(),
                     MB_YESNO | MB_ICONWARNING) == IDYES;
}

void Window::PopupMenu(int menu, int id) {
  RECT rect{};
  GetWindowRect(At(id).hwnd, &rect);
  TrackMenu(menu, POINT{rect.left, rect.bottom}, TPM_LEFTBUTTON);
}

void Window::TrackMenu(int menuId, POINT at, UINT button) {
  const WindowDesc::Menu* menu = nullptr;
  for (const WindowDesc::Menu& m : desc_.menus)
    if (m.id == menuId) menu = &m;
  if (menu == nullptr) return;
  HMENU popup = CreatePopupMenu();
  bool separatorPending = false;
  bool any = false;
  for (const MenuItemDesc& item : menu->items) {
    if (item.id == kNoId) {
      separatorPending = any;
      continue;
    }
    const MenuState& state = menus_[item.id];
    if (!state.visible) continue;
    if (separatorPending) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    separatorPending = false;
    any = true;
    AppendMenuW(popup, MF_STRING | (state.enabled ? MF_ENABLED : MF_GRAYED),
                static_cast<UINT_PTR>(item.id), state.caption.c_str());
  }
  // The chosen command arrives as WM_COMMAND, like a test program's.
  TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_TOPALIGN | button, at.x, at.y, 0, dlg_, nullptr);
  DestroyMenu(popup);
}

}  // namespace feliks::settingsui::win32::rendered
