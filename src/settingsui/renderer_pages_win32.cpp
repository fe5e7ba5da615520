// Tabs and pages: a page is a child dialog of its own window placed on a tab control or a page
// host; the tab captions, the page shown, Ctrl+Tab between the tabs, labels that lie on a tab's
// background; and laying every control out in the window's client area as it is sized now.
#include <windows.h>

// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

// The page becomes a child dialog of this window, which is its host. An index outside 0..count is
// appended, so with 3 pages both -1 and 5 become 3. On a tab control the tab item goes in at the
// same index, so tab positions and `pages` stay parallel. The caller owns the returned page, and
// `pages` keeps only a raw pointer that the page's destructor removes through RemovePage.
std::unique_ptr<IWindow> Window::AddPage(int id, int index, const WindowDesc& page,
                                         IWindowEvents& events) {
  Control& c = At(id);
  auto window = std::make_unique<Window>(page, events, owner_, this);
  const int count = static_cast<int>(c.pages.size());
  if (index < 0 || index > count) index = count;
  if (c.desc->kind == ControlKind::kTabs) {
    std::wstring caption = Widen(page.caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    // The tab item only points into `caption`, which must live until TCM_INSERTITEMW returns.
    item.pszText = caption.data();
    SendMessageW(c.hwnd, TCM_INSERTITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
  }
  c.pages.insert(c.pages.begin() + index, window.get());
  // Tab order: the tab control, its pages in tab order, then what follows.
  HWND after = c.hwnd != nullptr ? c.hwnd : HWND_TOP;
  // The dialog manager tabs through children in z-order. The new page therefore goes right after
  // the page before it, or after the tab control at index 0. For example, index 2 places it after
  // pages[1].
  for (int i = 0; i < index; ++i) after = c.pages[static_cast<std::size_t>(i)]->dlg_;
  SetWindowPos(window->dlg_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Layout gives the new page its size, and ShowSelectedPage then hides every page but the
  // selected one.
  Layout();
  ShowSelectedPage(c);
  return window;
}

void Window::SetActiveTab(int id, int index) {
  Control& c = At(id);
  // TCM_SETCURSEL sends no selection notifications, so the pages are switched here directly.
  SendMessageW(c.hwnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowSelectedPage(c);
}

int Window::ActiveTab(int id) const {
  return static_cast<int>(SendMessageW(Get(id).hwnd, TCM_GETCURSEL, 0, 0));
}

// The tab control's frame is measured by letting TCM_ADJUSTRECT shrink a 400x400 sample rectangle.
// For example, inner {4,24,396,396} gives border max(4,4)=4 and strip height 24+4-2*4=20. Both are
// then converted back to design pixels.
PageFrameMetrics Window::FrameMetrics(int id) const {
  PageFrameMetrics metrics;
  const Control& c = Get(id);
  // Design pixels, as the presenter sizes its window in them.
  metrics.contentBorder = c.desc->place.left;
  if (c.desc->kind != ControlKind::kTabs) return metrics;
  RECT outer{0, 0, 400, 400};
  RECT inner = outer;
  SendMessageW(c.hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
  const int border = std::max<int>(inner.left, outer.right - inner.right);
  const int height = std::max<int>(0, inner.top + (outer.bottom - inner.bottom) - 2 * border);
  metrics.tabBorder = layout::Unscaled(border, dpi_);
  metrics.tabHeight = layout::Unscaled(height, dpi_);
  return metrics;
}

// Nothing is laid out before the dialog exists. Each control's place is recomputed from its
// anchors against the current client_, and every page is sized to its host's display area and laid
// out in turn.
void Window::Layout() {
  if (dlg_ == nullptr) return;
  ForEach([this](Control& c) {
    c.place = layout::AnchoredPlace(*c.desc, desc_.clientSize, client_, dpi_);
    if (c.hwnd != nullptr && !c.grid) {
      const bool dropDown =
          c.desc->kind == ControlKind::kDropDownList || c.desc->kind == ControlKind::kPortSelector;
      MoveWindow(c.hwnd, c.place.left, c.place.top, c.place.width,
                 dropDown ? DropDownHeight(c.place, dpi_) : c.place.height, TRUE);
    } else if (c.grid) {
      MoveWindow(c.hwnd, c.place.left, c.place.top, c.place.width, c.place.height, TRUE);
    }
    // This return ends only this control's step inside ForEach.
    if (c.pages.empty()) return;
    RECT display{c.place.left, c.place.top, c.place.left + c.place.width,
                 c.place.top + c.place.height};
    if (c.desc->kind == ControlKind::kTabs) {
      // For tabs, the display area is the client area minus the tab strip and frame. It is mapped
      // from the tab control's coordinates into the dialog's, where the pages live.
      GetClientRect(c.hwnd, &display);
      SendMessageW(c.hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
      MapWindowPoints(c.hwnd, dlg_, reinterpret_cast<POINT*>(&display), 2);
    }
    for (Window* page : c.pages) {
      MoveWindow(page->dlg_, display.left, display.top, display.right - display.left,
                 display.bottom - display.top, TRUE);
      page->client_ = Size{display.right - display.left, display.bottom - display.top};
      page->Layout();
    }
  });
  FitLabels();
  InvalidateRect(dlg_, nullptr, TRUE);
}

// `controls` and `laid` are filled in the same order, so an index returned by FitToText names the
// same control in both. Only the controls whose place changed get moved.
void Window::FitLabels() {
  std::vector<Control*> controls;
  std::vector<layout::Laid> laid;
  ForEach([&](Control& c) {
    const ControlDesc& d = *c.desc;
    const ControlKind kind = d.kind;
    layout::Laid l;
    l.place = c.place;
    // What a label lies on is no neighbour.
    l.holds = kind == ControlKind::kGroupBox || kind == ControlKind::kBand ||
              kind == ControlKind::kTabs || kind == ControlKind::kPageHost;
    // One-line labels that start at their place's left take the width their text measures.
    if (c.hwnd != nullptr && kind == ControlKind::kLabel && d.align == TextAlign::kLeft &&
        (d.style == TextStyle::kNormal || d.style == TextStyle::kBold)) {
      HFONT font = d.style == TextStyle::kBold ? boldFont_.get() : font_;
      // The measurement uses the font the label is drawn in, so a bold label is measured bold.
      l.measured = static_cast<int>(MeasureText(c.hwnd, font, WindowText(c.hwnd)).cx);
    }
    controls.push_back(&c);
    laid.push_back(l);
  });
  for (std::size_t i : layout::FitToText(laid)) {
    Control& c = *controls[i];
    c.place = laid[i].place;
    MoveWindow(c.hwnd, c.place.left, c.place.top, c.place.width, c.place.height, TRUE);
  }
}

// A page host always shows its first page only. When TCM_GETCURSEL returns -1 because no tab is
// selected, every page is hidden.
void Window::ShowSelectedPage(Control& c) {
  const int selected = c.desc->kind == ControlKind::kTabs
                           ? static_cast<int>(SendMessageW(c.hwnd, TCM_GETCURSEL, 0, 0))
                           : 0;
  for (std::size_t i = 0; i < c.pages.size(); ++i)
    ShowWindow(c.pages[i]->dlg_, static_cast<int>(i) == selected ? SW_SHOW : SW_HIDE);
}

bool Window::SwitchTabByKey(const MSG& key) {
  // GetKeyState is negative while a key is down, so this check passes only for Tab pressed with
  // Ctrl held.
  if (key.message != WM_KEYDOWN || key.wParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0)
    return false;
  Control* tabs = nullptr;
  ForEach([&](Control& c) {
    if (tabs == nullptr && c.desc->kind == ControlKind::kTabs) tabs = &c;
  });
  // The first tab control found is used, visiting the named controls in id order and then the
  // unnamed ones.
  if (tabs == nullptr) return false;
  const int count = static_cast<int>(SendMessageW(tabs->hwnd, TCM_GETITEMCOUNT, 0, 0));
  // With fewer than two tabs the key is still swallowed, so the dialog manager does not take it
  // for Tab.
  if (count < 2) return true;
  const int selected = static_cast<int>(SendMessageW(tabs->hwnd, TCM_GETCURSEL, 0, 0));
  // Adding count-1 steps back one modulo count. With 3 tabs and tab 0 selected, Shift gives
  // (0+2)%3=2.
  const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
  NMHDR header{tabs->hwnd, static_cast<UINT_PTR>(tabs->desc->id),
               static_cast<UINT>(TCN_SELCHANGING)};
  // The owner is asked as the tab control itself would ask it, and a nonzero answer vetoes the
  // switch.
  if (SendMessageW(dlg_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) != 0)
    return true;  // the page keeps the focus
  SendMessageW(tabs->hwnd, TCM_SETCURSEL, static_cast<WPARAM>((selected + step) % count), 0);
  header.code = static_cast<UINT>(TCN_SELCHANGE);
  SendMessageW(dlg_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
  HWND focus = GetFocus();
  // The page that held the focus may now be hidden, so the focus moves to the tabs.
  if (focus == nullptr || !IsWindowVisible(focus)) SetFocus(tabs->hwnd);
  return true;
}

// This matches any control that has pages, page hosts included. If several match, the last one
// visited wins.
const Control* Window::TabsOfPage(HWND window) {
  const Control* found = nullptr;
  ForEach([&](Control& c) {
    for (Window* page : c.pages)
      if (page->dlg_ == window) found = &c;
  });
  return found;
}

// Labels are transparent only on a page placed on a tab control of its host, and only when the
// page's description asks for it.
bool Window::TransparentLabels() const {
  if (host_ == nullptr || !desc_.transparentLabels) return false;
  for (const auto& [id, control] : host_->controls_)
    if (control.desc->kind == ControlKind::kTabs &&
        std::find(control.pages.begin(), control.pages.end(), this) != control.pages.end())
      return true;
  return false;
}

// This runs from a page's destructor. The tab item is deleted at the page's position, but only
// while this dialog still exists, so tab items and `pages` stay parallel.
void Window::RemovePage(Window* page) {
  for (auto& [id, control] : controls_) {
    auto it = std::find(control.pages.begin(), control.pages.end(), page);
    if (it == control.pages.end()) continue;
    if (control.desc->kind == ControlKind::kTabs && dlg_ != nullptr)
      SendMessageW(control.hwnd, TCM_DELETEITEM, static_cast<WPARAM>(it - control.pages.begin()),
                   0);
    control.pages.erase(it);
  }
}

}  // namespace feliks::settingsui::win32::rendered
