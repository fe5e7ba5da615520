// The described controls made as the system's own (static texts, buttons, edit boxes, lists,
// date pickers, progress bars, the port selector), the values of the ones a presenter reads and
// writes through IWindow, the edit boxes' rule for typed and pasted characters, the colours of
// bands and what lies on them, and the owner-drawn logo.
#include <windows.h>

// After windows.h:
#include <commctrl.h>

#include "core/locale.h"
#include "settingsui/grid_rules.h"
#include "settingsui/renderer_window_win32.h"

namespace feliks::settingsui::win32::rendered {

namespace {

// Only the year, month and day are copied; the time of day and the weekday stay zero.
SYSTEMTIME ToSystemTime(OleDate date) {
  const DateTimeParts parts = SplitOleDate(date);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(parts.year);
  time.wMonth = static_cast<WORD>(parts.month);
  time.wDay = static_cast<WORD>(parts.day);
  return time;
}

// The hours, minutes and seconds in `time` are ignored, so the result is always a whole day.
OleDate FromSystemTime(const SYSTEMTIME& time) {
  return MakeOleDate(time.wYear, time.wMonth, time.wDay);
}

}  // namespace

void Window::SetChecked(int id, bool checked) {
  SendMessageW(At(id).hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Window::Checked(int id) const {
  return SendMessageW(Get(id).hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Keeps a copy of the texts in `c.items`, then refills the list; resetting it also drops the
// previous selection, so callers set the index again afterwards.
void Window::SetItems(int id, const std::vector<std::string>& items) {
  Control& c = At(id);
  c.items = items;
  // `quiet_` is set for the refill and then put back to its earlier value rather than cleared, so
  // a caller that was already quiet stays quiet.
  const bool quiet = std::exchange(quiet_, true);
  SendMessageW(c.hwnd, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    const std::wstring text = Widen(item);
    SendMessageW(c.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  quiet_ = quiet;
}

// Tabs share this call: their index is the active page, not a list selection. For a list, an index
// of -1 leaves nothing selected.
void Window::SetItemIndex(int id, int index) {
  Control& c = At(id);
  if (c.desc->kind == ControlKind::kTabs) {
    SetActiveTab(id, index);
    return;
  }
  SendMessageW(c.hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// A list with nothing selected answers CB_ERR, which is -1.
int Window::ItemIndex(int id) const {
  const Control& c = Get(id);
  if (c.desc->kind == ControlKind::kTabs) return ActiveTab(id);
  return static_cast<int>(SendMessageW(c.hwnd, CB_GETCURSEL, 0, 0));
}

// GDT_VALID always sets a date; the picker cannot be left empty through this call.
void Window::SetDate(int id, OleDate date) {
  SYSTEMTIME time = ToSystemTime(date);
  const bool quiet = std::exchange(quiet_, true);
  SendMessageW(At(id).hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
  quiet_ = quiet;
}

// `time` starts zeroed, so the fields the picker does not fill stay zero before the date is
// rebuilt.
OleDate Window::Date(int id) const {
  SYSTEMTIME time{};
  SendMessageW(Get(id).hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
  return FromSystemTime(time);
}

// The position is clamped to the 0..100 range that Create gives the bar, so 150 shows as 100 and
// -5 as 0. UpdateWindow paints the bar now instead of waiting for a queued WM_PAINT.
void Window::ShowProgress(int id, int position) {
  HWND bar = At(id).hwnd;
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, 100)), 0);
  ShowWindow(bar, SW_SHOW);
  UpdateWindow(bar);
}

// The bar is hidden before it is reset to 0, so the drop back to empty is never drawn.
void Window::HideProgress(int id) {
  HWND bar = At(id).hwnd;
  ShowWindow(bar, SW_HIDE);
  SendMessageW(bar, PBM_SETPOS, 0, 0);
  // One more finished work (FinishedWorks, renderer_win32.h).
  SetWindowLongPtrW(bar, GWLP_USERDATA, FinishedWorks(bar) + 1);
}

// Port 0 means the virtual entry; a positive number selects that port, appending it when the list
// lacks it; a negative number leaves the selection as it is. A control without a port selector is
// ignored.
void Window::SetPort(int id, int port) {
  TPortsComboBox* ports = At(id).ports.get();
  if (ports == nullptr) return;
  const bool quiet = std::exchange(quiet_, true);
  if (port == 0) {
    ports->SelectVirtualPort();
  } else if (port > 0) {
    ports->SetPortNumber(port);
  }
  quiet_ = quiet;
}

// The virtual entry is checked first because its number is 0. Otherwise PortNumber gives -1 in USB
// mode or when nothing is selected.
int Window::Port(int id) const {
  const TPortsComboBox* ports = Get(id).ports.get();
  if (ports == nullptr) return -1;
  if (ports->VirtualSelected()) return 0;
  return ports->PortNumber();
}

void Window::OfferVirtualPort(int id, std::string_view name) {
  if (TPortsComboBox* ports = At(id).ports.get()) ports->OfferVirtualPort(std::string(name));
}

// `hints_` must exist before the loop, because each port selector is built with a reference to it.
void Window::CreateControls() {
  font_ = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
  boldFont_ = BoldFont(font_);
  hints_ = std::make_unique<Hints>(dlg_);
  std::vector<HWND> tabStops(desc_.controls.size(), nullptr);
  // `tabStops` is indexed by tab order: a tab order outside the list is dropped, and a repeated
  // one keeps the control that comes later. A control whose window failed keeps its hint call but
  // gets no help ID, hiding or tab stop.
  for (const ControlDesc& desc : desc_.controls) {
    Control control;
    control.desc = &desc;
    control.place = desc.place;
    control.items = desc.items;
    Create(control);
    if (!desc.hint.empty()) SetHintOf(control, Widen(desc.hint));
    if (control.hwnd != nullptr) {
      if (desc.helpContext != 0)
        SetWindowContextHelpId(control.hwnd, static_cast<DWORD>(desc.helpContext));
      if (!desc.visible) ShowWindow(control.hwnd, SW_HIDE);
      if (desc.tabOrder >= 0 && desc.tabOrder < static_cast<int>(tabStops.size()))
        tabStops[static_cast<std::size_t>(desc.tabOrder)] = control.hwnd;
    }
    // A repeated ID replaces the earlier control in `controls_`.
    if (desc.id == kNoId) {
      unnamed_.push_back(std::move(control));
    } else {
      controls_[desc.id] = std::move(control);
    }
  }
  // The Tab order is the order of the windows: the tab stops one after the other, bands and
  // frames under everything.
  HWND after = HWND_TOP;
  // Each tab stop goes right after the one before it in the Z order, the first to the top, so Tab
  // follows `tabOrder`. Gaps in the numbering are skipped.
  for (HWND stop : tabStops) {
    if (stop == nullptr) continue;
    SetWindowPos(stop, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = stop;
  }
  // Bands and group boxes go to the bottom so they never cover the controls that lie on them.
  ForEach([](Control& c) {
    if (c.hwnd != nullptr &&
        (c.desc->kind == ControlKind::kBand || c.desc->kind == ControlKind::kGroupBox))
      SetWindowPos(c.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  });
}

// Read-only labels stay enabled so their text is not drawn grey. A control without an ID is
// created with -1. When no font is given, the window's font is used.
HWND Window::Make(Control& c, const wchar_t* cls, DWORD style, DWORD exStyle, HFONT font) {
  const ControlDesc& d = *c.desc;
  if (d.tabOrder >= 0) style |= WS_TABSTOP;
  if (d.readOnly && d.kind != ControlKind::kLabel) style |= WS_DISABLED;
  c.hwnd = CreateControl(dlg_, cls, Widen(d.caption), WS_VISIBLE | style, d.id == kNoId ? -1 : d.id,
                         font != nullptr ? font : font_, exStyle);
  return c.hwnd;
}

void Window::Create(Control& c) {
  const ControlDesc& d = *c.desc;
  switch (d.kind) {
    case ControlKind::kLabel: {
      DWORD style = SS_NOPREFIX;
      if (d.style == TextStyle::kWrapped || d.style == TextStyle::kBoldWrapped) {
        style |= SS_LEFT;
      } else if (d.style == TextStyle::kSunken) {
        style |= SS_LEFT | SS_SUNKEN;
      } else {
        style |= SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS;
      }
      // Right alignment replaces only the type bits, so SS_SUNKEN, SS_NOPREFIX and SS_ENDELLIPSIS
      // are kept.
      if (d.align == TextAlign::kRight) style = (style & ~SS_TYPEMASK) | SS_RIGHT;
      const bool bold = d.style == TextStyle::kBold || d.style == TextStyle::kBoldWrapped;
      Make(c, L"STATIC", style, 0, bold ? boldFont_.get() : nullptr);
      break;
    }
    case ControlKind::kBand:
      Make(c, L"STATIC", SS_LEFT | WS_CLIPSIBLINGS);
      // There is one brush per colour: emplace keeps the first brush when a later band has the
      // same colour.
      bands_.emplace(d.color, std::make_unique<Brush>(BandColour(d.color)));
      break;
    case ControlKind::kImage:
      Make(c, L"STATIC", SS_OWNERDRAW | SS_NOTIFY);
      // The negative height asks for a character height of 20 design pixels, scaled to the screen.
      logoFont_ = Font(CreateFontW(-layout::Scaled(20, dpi_), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                   DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
      break;
    case ControlKind::kButton:
      Make(c, L"BUTTON", BS_PUSHBUTTON);
      break;
    case ControlKind::kDefaultButton:
      Make(c, L"BUTTON", BS_DEFPUSHBUTTON);
      break;
    case ControlKind::kCheckBox:
      Make(c, L"BUTTON", BS_AUTOCHECKBOX);
      break;
    case ControlKind::kRadioButton:
      Make(c, L"BUTTON", BS_AUTORADIOBUTTON | (d.groupStart ? WS_GROUP : 0));
      break;
    case ControlKind::kGroupBox:
      Make(c, L"BUTTON", BS_GROUPBOX);
      break;
    case ControlKind::kEdit: {
      DWORD style = ES_AUTOHSCROLL;
      if (d.rule == EditRule::kDigits) style |= ES_NUMBER;
      if (d.secret) style |= ES_PASSWORD;
      if (d.readOnly) style |= ES_READONLY;
      // Made without Make: a read-only edit box gets ES_READONLY instead of WS_DISABLED, so its
      // text can still be selected and copied, and its ID is passed as it is.
      c.hwnd = CreateControl(dlg_, L"EDIT", Widen(d.caption),
                             WS_VISIBLE | style | (d.tabOrder >= 0 ? WS_TABSTOP : 0), d.id, font_,
                             WS_EX_CLIENTEDGE);
      // A length of 0 or less keeps the edit box's default limit.
      if (d.maxLength > 0) SendMessageW(c.hwnd, EM_LIMITTEXT, static_cast<WPARAM>(d.maxLength), 0);
      SetWindowSubclass(c.hwnd, &EditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
      break;
    }
    case ControlKind::kDropDownList:
      Make(c, L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL);
      for (const std::string& item : d.items) {
        const std::wstring text = Widen(item);
        SendMessageW(c.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      break;
    case ControlKind::kDatePicker:
      Make(c, DATETIMEPICK_CLASSW, DTS_SHORTDATEFORMAT);
      break;
    case ControlKind::kProgressBar:
      Make(c, PROGRESS_CLASSW, 0);
      // The 0..100 range matches the clamp in ShowProgress.
      SendMessageW(c.hwnd, PBM_SETRANGE32, 0, 100);
      break;
    case ControlKind::kTabs:
      Make(c, WC_TABCONTROLW, WS_CLIPSIBLINGS | TCS_MULTILINE);
      break;
    case ControlKind::kPageHost:
      break;  // a place only: the page's own window lies there
    case ControlKind::kPortSelector: {
      // The height passed on includes the dropped list, not only the closed box.
      const RECT rect{d.place.left, d.place.top, d.place.left + d.place.width,
                      d.place.top + DropDownHeight(d.place, dpi_)};
      c.ports = std::make_unique<TPortsComboBox>(dlg_, rect, d.id, *hints_);
      c.hwnd = c.ports->Handle();
      // TPortsComboBox creates its window without WS_TABSTOP, so the style is added here
      // afterwards.
      if (d.tabOrder >= 0)
        SetWindowLongPtrW(c.hwnd, GWL_STYLE, GetWindowLongPtrW(c.hwnd, GWL_STYLE) | WS_TABSTOP);
      break;
    }
    case ControlKind::kGrid:
      CreateGrid(c);
      break;
  }
}

LRESULT CALLBACK Window::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
  auto* self = reinterpret_cast<Window*>(data);
  // A window that `ByHandle` does not know passes straight to the default procedure.
  const Control* c = self->ByHandle(window);
  if (c == nullptr) return DefSubclassProc(window, message, wParam, lParam);
  CellEditing editing;
  editing.editable = true;
  editing.rule = c->desc->rule;
  editing.maxLength = c->desc->maxLength;
  if (self->TakenByRule(editing, window, message, wParam)) return 0;
  return DefSubclassProc(window, message, wParam, lParam);
}

// Every paste is taken over. Characters below a space, such as backspace and Enter, pass
// untouched. A rejected character is swallowed. A kept one may differ from the key and goes back
// through `wParam`, so the default procedure inserts it.
bool Window::TakenByRule(const CellEditing& editing, HWND edit, UINT message, WPARAM& wParam) {
  if (message == WM_PASTE) {
    Paste(editing, edit);
    return true;
  }
  if (message != WM_CHAR || wParam < L' ') return false;
  const wchar_t kept = Filtered(editing, edit, static_cast<wchar_t>(wParam));
  if (kept == 0) return true;
  wParam = kept;
  return false;
}

// The text as it will be once the selection is replaced. For example, "12345" with characters 1 to
// 3 selected gives "145". A selection that is empty or outside the text removes nothing.
std::string Window::Remaining(HWND edit) {
  std::wstring text = WindowText(edit);
  DWORD from = 0, to = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  if (to > from && to <= text.size()) text.erase(from, to - from);
  return Narrow(text);
}

// 0xD800..0xDFFF is the surrogate range. Those halves cannot be checked alone, so every rule
// except free text rejects them.
wchar_t Window::Filtered(const CellEditing& editing, HWND edit, wchar_t key) {
  // Characters outside the basic plane come as two halves: kept as they come for free text.
  if (key >= 0xD800 && key <= 0xDFFF) return editing.rule == EditRule::kText ? key : 0;
  const char32_t kept = grid::Typed(editing, Remaining(edit), key, Separator());
  return static_cast<wchar_t>(kept);
}

// When the clipboard has no text or cannot be opened, `pasted` stays empty and the selection is
// still replaced with whatever grid::Pasted keeps. TRUE makes the replacement undoable.
void Window::Paste(const CellEditing& editing, HWND edit) {
  std::wstring pasted;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(edit)) {
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
        pasted = chars;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
  }
  const std::string kept = grid::Pasted(editing, Remaining(edit), Narrow(pasted), Separator());
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Widen(kept).c_str()));
}

char Window::Separator() {
  return SystemLocale().decimalSeparator;
}

// Returning FALSE leaves the colours to the dialog's default handling. A band whose colour has no
// brush also falls back to the default.
INT_PTR Window::OnColour(HWND control, HDC dc) {
  const Control* c = ByHandle(control);
  if (c == nullptr) return FALSE;
  // A band and what lies on it are drawn in the band's colour.
  const ControlDesc* band = c->desc->kind == ControlKind::kBand ? c->desc : BandUnder(*c->desc);
  if (band == nullptr) {
    // Labels on a tab's page lie on the tab's own background, whatever colour the theme
    // gives it.
    if (c->desc->kind != ControlKind::kLabel || !TransparentLabels()) return FALSE;
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  }
  auto it = bands_.find(band->color);
  if (it == bands_.end()) return FALSE;
  SetBkColor(dc, BandColour(band->color));
  SetTextColor(dc, RGB(0, 0, 0));
  return reinterpret_cast<INT_PTR>(it->second->get());
}

// Only the direct parent counts: a control inside a group box that lies on a band gets no band.
const ControlDesc* Window::BandUnder(const ControlDesc& d) const {
  if (d.parent != kNoId) {
    const ControlDesc* parent = desc_.Find(d.parent);
    return parent != nullptr && parent->kind == ControlKind::kBand ? parent : nullptr;
  }
  return nullptr;
}

// The background is the band's colour, or the button face colour. The caption's letter is drawn in
// that same colour over a dark disc, so it reads as cut out of the disc.
void Window::DrawLogo(const Control& c, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const ControlDesc* band = BandUnder(*c.desc);
  const COLORREF back = band != nullptr ? BandColour(band->color) : GetSysColor(COLOR_BTNFACE);
  HBRUSH backBrush = CreateSolidBrush(back);
  FillRect(dc, &rect, backBrush);
  DeleteObject(backBrush);
  HBRUSH disc = CreateSolidBrush(RGB(40, 40, 40));
  HGDIOBJ oldBrush = SelectObject(dc, disc);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(disc);
  HGDIOBJ oldFont = SelectObject(dc, logoFont_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, back);
  const std::wstring letter = WindowText(c.hwnd);
  DrawTextW(dc, letter.c_str(), static_cast<int>(letter.size()), &rect,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

}  // namespace feliks::settingsui::win32::rendered
