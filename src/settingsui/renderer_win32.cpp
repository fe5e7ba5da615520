#include "settingsui/renderer_win32.h"

// After windows.h:
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "com/com_ptr_win32.h"
#include "core/locale.h"
#include "device/ports_combo_box_win32.h"
#include "settingsui/grid_rules.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::settingsui::win32 {

namespace {

using feliks::win32::Narrow;
using feliks::win32::Widen;

constexpr UINT_PTR kSubclassId = 1;
constexpr UINT_PTR kTimerId = 1;
// Posted by the grid's editor that lost the focus: the edit ends once the focus has settled.
constexpr UINT kEditorLeft = WM_APP + 1;
// A control's hint for the context help: a window property holding a NUL-terminated UTF-16 text
// that the window keeps alive while the control exists (pages of other code set it too).
constexpr const wchar_t* kHintProperty = L"FeliksHint";
constexpr int kLogoSize = 32;
// The current cell of a cell grid, behind its text.
constexpr COLORREF kCurrentCell = RGB(204, 232, 255);

// A drop-down list's window: the closed list described and the list it drops, together.
int DropDownHeight(const Rect& closed) {
  return std::max(closed.height, kDropDownWindowHeight);
}

COLORREF BandColour(unsigned color) {
  return static_cast<COLORREF>(color);
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

SYSTEMTIME ToSystemTime(OleDate date) {
  const DateTimeParts parts = SplitOleDate(date);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(parts.year);
  time.wMonth = static_cast<WORD>(parts.month);
  time.wDay = static_cast<WORD>(parts.day);
  return time;
}

OleDate FromSystemTime(const SYSTEMTIME& time) {
  return MakeOleDate(time.wYear, time.wMonth, time.wDay);
}

std::optional<grid::GridKey> GridKeyOf(WPARAM key) {
  switch (key) {
    case VK_RETURN:
      return grid::GridKey::kEnter;
    case VK_F2:
      return grid::GridKey::kF2;
    case VK_ESCAPE:
      return grid::GridKey::kEscape;
    case VK_SPACE:
      return grid::GridKey::kSpace;
    case VK_TAB:
      return grid::GridKey::kTab;
    case VK_UP:
      return grid::GridKey::kUp;
    case VK_DOWN:
      return grid::GridKey::kDown;
    default:
      return std::nullopt;
  }
}

class Window;

// One grid: a report list view and its one in-place editor (an edit box or a drop-down list,
// both children of the list).
struct Grid {
  HWND list = nullptr;
  HWND edit = nullptr;
  HWND combo = nullptr;
  int rows = 0;
  bool rowSelect = false;
  int column = 0;                                    // the current cell's column
  std::map<std::pair<int, int>, std::string> cells;  // the texts themselves (secrets too)
  // The open editor.
  bool open = false;
  int editRow = -1;
  int editColumn = -1;
  CellEditing editing;
  std::vector<std::string> items;
};

struct Control {
  const ControlDesc* desc = nullptr;
  HWND hwnd = nullptr;
  Rect place;  // as laid out now
  std::wstring hint;
  std::unique_ptr<device::TPortsComboBox> ports;
  std::unique_ptr<Grid> grid;
  std::vector<std::string> items;
  std::vector<Window*> pages;  // kTabs, kPageHost: the pages in tab order
};

struct MenuState {
  std::wstring caption;
  bool visible = true;
  bool enabled = true;
};

class Window final : public IWindow {
 public:
  Window(const WindowDesc& description, IWindowEvents& events, HWND owner, Window* host)
      : desc_(description), events_(events), owner_(owner), host_(host) {
    client_ = desc_.clientSize;
    for (const WindowDesc::Menu& menu : desc_.menus)
      for (const MenuItemDesc& item : menu.items)
        if (item.id != kNoId) menus_[item.id] = MenuState{Widen(item.caption)};
    if (host_ == nullptr) {
      DWORD style = 0, exStyle = 0;
      if (desc_.helpContext != 0) {
        style |= DS_CONTEXTHELP;
        exStyle |= WS_EX_CONTEXTHELP;
      }
      dlg_ = CreateDialogFrame(owner, Widen(desc_.caption), style, exStyle, &DialogProc, this);
    } else {
      dlg_ = CreateChildDialog(host_->dlg_, desc_.id, &DialogProc, this);
    }
    if (dlg_ == nullptr) throw std::runtime_error("CreateDialogIndirectParam failed");
    if (host_ != nullptr) {
      SetWindowLongPtrW(dlg_, GWL_EXSTYLE,
                        GetWindowLongPtrW(dlg_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
      SetWindowContextHelpId(dlg_, 0);
    } else {
      SetWindowContextHelpId(dlg_, static_cast<DWORD>(desc_.helpContext));
      SetClientSizeCentred(dlg_, client_);
    }
    Layout();
  }

  ~Window() override {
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
      SetWindowLongPtrW(dlg_, DWLP_USER, 0);
      DestroyWindow(dlg_);
    }
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND Handle() const { return dlg_; }

  // ---- IWindow --------------------------------------------------------------------------------
  const WindowDesc& Description() const override { return desc_; }

  void SetText(int id, std::string_view text) override {
    if (auto it = menus_.find(id); it != menus_.end()) {
      it->second.caption = Widen(text);
      return;
    }
    Control& c = At(id);
    if (c.hwnd == nullptr) return;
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
  std::string Text(int id) const override {
    if (auto it = menus_.find(id); it != menus_.end()) return Narrow(it->second.caption);
    const Control& c = Get(id);
    return c.hwnd != nullptr ? Narrow(WindowText(c.hwnd)) : std::string();
  }
  void SetVisible(int id, bool visible) override {
    if (auto it = menus_.find(id); it != menus_.end()) {
      it->second.visible = visible;
      return;
    }
    if (HWND hwnd = At(id).hwnd) ShowWindow(hwnd, visible ? SW_SHOW : SW_HIDE);
  }
  bool Visible(int id) const override {
    if (auto it = menus_.find(id); it != menus_.end()) return it->second.visible;
    HWND hwnd = Get(id).hwnd;
    return hwnd != nullptr && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  }
  void SetEnabled(int id, bool enabled) override {
    if (auto it = menus_.find(id); it != menus_.end()) {
      it->second.enabled = enabled;
      return;
    }
    if (HWND hwnd = At(id).hwnd) EnableWindow(hwnd, enabled);
  }
  bool Enabled(int id) const override {
    if (auto it = menus_.find(id); it != menus_.end()) return it->second.enabled;
    HWND hwnd = Get(id).hwnd;
    return hwnd != nullptr && IsWindowEnabled(hwnd) != FALSE;
  }
  void SetHint(int id, std::string_view hint) override { SetHintOf(At(id), Widen(hint)); }
  void Focus(int id) override {
    if (HWND hwnd = At(id).hwnd) SetFocus(hwnd);
  }
  void SetChecked(int id, bool checked) override {
    SendMessageW(At(id).hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  bool Checked(int id) const override {
    return SendMessageW(Get(id).hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetItems(int id, const std::vector<std::string>& items) override {
    Control& c = At(id);
    c.items = items;
    const bool quiet = std::exchange(quiet_, true);
    SendMessageW(c.hwnd, CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items) {
      const std::wstring text = Widen(item);
      SendMessageW(c.hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    quiet_ = quiet;
  }
  void SetItemIndex(int id, int index) override {
    Control& c = At(id);
    if (c.desc->kind == ControlKind::kTabs) {
      SetActiveTab(id, index);
      return;
    }
    SendMessageW(c.hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  int ItemIndex(int id) const override {
    const Control& c = Get(id);
    if (c.desc->kind == ControlKind::kTabs) return ActiveTab(id);
    return static_cast<int>(SendMessageW(c.hwnd, CB_GETCURSEL, 0, 0));
  }
  void SetDate(int id, OleDate date) override {
    SYSTEMTIME time = ToSystemTime(date);
    const bool quiet = std::exchange(quiet_, true);
    SendMessageW(At(id).hwnd, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&time));
    quiet_ = quiet;
  }
  OleDate Date(int id) const override {
    SYSTEMTIME time{};
    SendMessageW(Get(id).hwnd, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return FromSystemTime(time);
  }
  void ShowProgress(int id, int position) override {
    HWND bar = At(id).hwnd;
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::clamp(position, 0, 100)), 0);
    ShowWindow(bar, SW_SHOW);
    UpdateWindow(bar);
  }
  void HideProgress(int id) override {
    HWND bar = At(id).hwnd;
    ShowWindow(bar, SW_HIDE);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    // One more finished work (FinishedWorks, renderer_win32.h).
    SetWindowLongPtrW(bar, GWLP_USERDATA, FinishedWorks(bar) + 1);
  }
  void SetPort(int id, int port) override {
    device::TPortsComboBox* ports = At(id).ports.get();
    if (ports == nullptr) return;
    const bool quiet = std::exchange(quiet_, true);
    if (port == 0) {
      ports->SelectVirtualPort();
    } else if (port > 0) {
      ports->SetPortNumber(port);
    }
    quiet_ = quiet;
  }
  int Port(int id) const override {
    const device::TPortsComboBox* ports = Get(id).ports.get();
    if (ports == nullptr) return -1;
    if (ports->VirtualSelected()) return 0;
    return ports->PortNumber();
  }
  void OfferVirtualPort(int id, std::string_view name) override {
    if (device::TPortsComboBox* ports = At(id).ports.get())
      ports->OfferVirtualPort(std::string(name));
  }

  // ---- Grids ------------------------------------------------------------------------------------
  void SetRowCount(int id, int rows) override {
    Control& c = At(id);
    Grid& g = *c.grid;
    EndCellEdit(id, false);
    rows = std::max(0, rows);
    if (c.desc->virtualRows) {
      SendMessageW(g.list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
    } else {
      while (g.rows < rows) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = g.rows;
        item.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(g.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        ++g.rows;
      }
      while (g.rows > rows) SendMessageW(g.list, LVM_DELETEITEM, static_cast<WPARAM>(--g.rows), 0);
    }
    g.rows = rows;
    if (c.desc->fitToRows) FitToRows(c);
  }
  int RowCount(int id) const override { return Get(id).grid->rows; }
  void SetCell(int id, int row, int column, std::string_view text) override {
    Control& c = At(id);
    Grid& g = *c.grid;
    g.cells[{row, column}] = text;
    if (c.desc->virtualRows) return;
    const std::wstring shown = Widen(grid::Shown(ColumnEditing(c, column), text));
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = const_cast<wchar_t*>(shown.c_str());
    SendMessageW(g.list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  }
  std::string Cell(int id, int row, int column) const override {
    const Control& c = Get(id);
    if (c.desc->virtualRows) return events_.CellText(id, row, column);
    auto it = c.grid->cells.find({row, column});
    return it == c.grid->cells.end() ? std::string() : it->second;
  }
  void Redraw(int id, int row) override {
    HWND list = At(id).grid->list;
    if (row < 0) {
      InvalidateRect(list, nullptr, TRUE);
      return;
    }
    SendMessageW(list, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
    UpdateWindow(list);
  }
  void SelectRow(int id, int row) override {
    HWND list = At(id).grid->list;
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
    SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
  }
  int SelectedRow(int id) const override {
    return static_cast<int>(
        SendMessageW(Get(id).grid->list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  void SetRowSelect(int id, bool wholeRows) override {
    Control& c = At(id);
    if (wholeRows) EndCellEdit(id, false);
    c.grid->rowSelect = wholeRows;
    InvalidateRect(c.grid->list, nullptr, TRUE);
  }
  void BeginCellEdit(int id, int row, int column) override {
    Control& c = At(id);
    Grid& g = *c.grid;
    if (g.open || g.rowSelect || row < 0 || row >= g.rows) return;
    const CellEditing editing = EditingOf(c, row, column);
    const grid::EditorKind kind = grid::EditorFor(editing);
    if (kind == grid::EditorKind::kNone) return;
    SelectRow(id, row);
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    SendMessageW(g.list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&bounds));
    std::vector<int> widths;
    for (int i = 0; i < static_cast<int>(c.desc->columns.size()); ++i)
      widths.push_back(
          static_cast<int>(SendMessageW(g.list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0)));
    const Rect place = grid::EditorPlace(
        Rect{bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top},
        widths, column);
    g.open = true;
    g.editRow = row;
    g.editColumn = column;
    g.column = column;
    g.editing = editing;
    if (kind == grid::EditorKind::kDropDown) {
      g.items = grid::ItemsFor(editing);
      SendMessageW(g.combo, CB_RESETCONTENT, 0, 0);
      for (const std::string& item : g.items) {
        const std::wstring text = Widen(item);
        SendMessageW(g.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      SendMessageW(g.combo, CB_SETCURSEL,
                   static_cast<WPARAM>(grid::ItemIndexFor(editing, Cell(id, row, column))), 0);
      // The height of a combo box is that of its edit part and its list together.
      SetWindowPos(g.combo, HWND_TOP, place.left, place.top, place.width, place.height + 80,
                   SWP_SHOWWINDOW);
      SetFocus(g.combo);
    } else {
      SendMessageW(g.edit, EM_SETPASSWORDCHAR, editing.secret ? L'*' : 0, 0);
      SendMessageW(g.edit, EM_LIMITTEXT, static_cast<WPARAM>(std::max(0, editing.maxLength)), 0);
      SetWindowTextW(g.edit, Widen(editing.text.value_or(Cell(id, row, column))).c_str());
      // Rows as tall as the font leave the box's border no room: it reaches over the grid
      // lines above and below the cell.
      const int over = c.desc->dropDownId == kNoId ? 1 : 0;
      SetWindowPos(g.edit, HWND_TOP, place.left, place.top - over, place.width,
                   place.height + 3 * over, SWP_SHOWWINDOW);
      SetFocus(g.edit);
      SendMessageW(g.edit, EM_SETSEL, 0, -1);
    }
  }
  void EndCellEdit(int id, bool cancel) override {
    Control& c = At(id);
    Grid& g = *c.grid;
    if (!g.open) return;
    g.open = false;  // a focus change below must not end it again
    std::string text;
    const bool dropDown = grid::EditorFor(g.editing) == grid::EditorKind::kDropDown;
    if (dropDown) {
      const int index = static_cast<int>(SendMessageW(g.combo, CB_GETCURSEL, 0, 0));
      if (index >= 0 && index < static_cast<int>(g.items.size()))
        text = g.items[static_cast<std::size_t>(index)];
    } else {
      text = Narrow(WindowText(g.edit));
    }
    const bool hadFocus = GetFocus() == g.edit || GetFocus() == g.combo;
    ShowWindow(g.edit, SW_HIDE);
    ShowWindow(g.combo, SW_HIDE);
    if (hadFocus) SetFocus(g.list);
    if (cancel) return;
    const int row = g.editRow, column = g.editColumn;
    if (events_.CellEdited(id, row, column, text)) {
      if (c.desc->virtualRows) {
        Redraw(id, row);
      } else {
        SetCell(id, row, column, text);
      }
    }
  }
  bool IsEditing(int id) const override { return Get(id).grid->open; }

  // ---- Tabs and pages ---------------------------------------------------------------------------
  std::unique_ptr<IWindow> AddPage(int id, int index, const WindowDesc& page,
                                   IWindowEvents& events) override {
    Control& c = At(id);
    auto window = std::make_unique<Window>(page, events, owner_, this);
    const int count = static_cast<int>(c.pages.size());
    if (index < 0 || index > count) index = count;
    if (c.desc->kind == ControlKind::kTabs) {
      std::wstring caption = Widen(page.caption);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = caption.data();
      SendMessageW(c.hwnd, TCM_INSERTITEMW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item));
    }
    c.pages.insert(c.pages.begin() + index, window.get());
    // Tab order: the tab control, its pages in tab order, then what follows.
    HWND after = c.hwnd != nullptr ? c.hwnd : HWND_TOP;
    for (int i = 0; i < index; ++i) after = c.pages[static_cast<std::size_t>(i)]->dlg_;
    SetWindowPos(window->dlg_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Layout();
    ShowSelectedPage(c);
    return window;
  }
  int TabCount(int id) const override { return static_cast<int>(Get(id).pages.size()); }
  void SetActiveTab(int id, int index) override {
    Control& c = At(id);
    SendMessageW(c.hwnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowSelectedPage(c);
  }
  int ActiveTab(int id) const override {
    return static_cast<int>(SendMessageW(Get(id).hwnd, TCM_GETCURSEL, 0, 0));
  }
  PageFrameMetrics FrameMetrics(int id) const override {
    PageFrameMetrics metrics;
    const Control& c = Get(id);
    metrics.contentBorder = c.place.left;
    if (c.desc->kind != ControlKind::kTabs) return metrics;
    RECT outer{0, 0, 400, 400};
    RECT inner = outer;
    SendMessageW(c.hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
    metrics.tabBorder = std::max<int>(inner.left, outer.right - inner.right);
    metrics.tabHeight =
        std::max<int>(0, inner.top + (outer.bottom - inner.bottom) - 2 * metrics.tabBorder);
    return metrics;
  }

  // ---- The window -------------------------------------------------------------------------------
  void SetCaption(std::string_view caption) override {
    SetWindowTextW(dlg_, Widen(caption).c_str());
  }
  Size ClientSize() const override { return client_; }
  void SetClientSize(Size size) override {
    client_ = size;
    if (host_ == nullptr) SetClientSizeCentred(dlg_, client_);
    Layout();
  }
  void SetBusy(bool busy) override {
    Window& top = Top();
    top.busy_ = std::max(0, top.busy_ + (busy ? 1 : -1));
    SetCursor(LoadCursorW(nullptr, top.busy_ > 0 ? IDC_WAIT : IDC_ARROW));
  }
  void ShowError(std::string_view text) override {
    MessageBoxW(Top().dlg_, Widen(text).c_str(), Widen(texts::kErrorTitle).c_str(),
                MB_OK | MB_ICONERROR);
  }
  void ShowInformation(std::string_view text) override {
    MessageBoxW(Top().dlg_, Widen(text).c_str(), Widen(texts::kInformationTitle).c_str(),
                MB_OK | MB_ICONINFORMATION);
  }
  bool AskYesNo(std::string_view text) override {
    return MessageBoxW(Top().dlg_, Widen(text).c_str(), Widen(texts::kWarningTitle).c_str(),
                       MB_YESNO | MB_ICONWARNING) == IDYES;
  }
  void StartTimer(int milliseconds) override {
    SetTimer(dlg_, kTimerId, static_cast<UINT>(std::max(1, milliseconds)), nullptr);
  }
  void StopTimer() override { KillTimer(dlg_, kTimerId); }
  void ProcessMessages() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      if (!IsDialogMessageW(Top().dlg_, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
  void PopupMenu(int menu, int id) override {
    RECT rect{};
    GetWindowRect(At(id).hwnd, &rect);
    TrackMenu(menu, POINT{rect.left, rect.bottom}, TPM_LEFTBUTTON);
  }
  void OpenUrl(std::string_view url) override {
    ShellExecuteW(dlg_, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
  }
  void OpenHelpFile(std::string_view path) override {
    const std::wstring file = Widen(path);
    if (!HelpViewerShowFile(dlg_, file))
      ShellExecuteW(dlg_, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  TModalResult ShowModal() override {
    ended_ = false;
    result_ = TModalResult::mrNone;
    const bool ownerWasEnabled =
        owner_ != nullptr && IsWindowEnabled(owner_) != FALSE && EnableWindow(owner_, FALSE) == 0;
    Layout();
    ShowWindow(dlg_, SW_SHOW);
    SetForegroundWindow(dlg_);
    if (HWND first = FirstTabStop()) SetFocus(first);
    Guarded(dlg_, [&] { events_.Shown(); });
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
  void Close(TModalResult result) override {
    for (auto& [id, control] : controls_)
      if (control.grid && control.grid->open) EndCellEdit(id, false);
    if (events_.CloseQuery(result)) {
      result_ = result;
      ended_ = true;
    }
  }

 private:
  // ---- Creation ---------------------------------------------------------------------------------
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* self = reinterpret_cast<Window*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->dlg_ = dialog;
      self->CreateControls();
      return FALSE;
    }
    auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    INT_PTR handled = FALSE;
    Guarded(dialog, [&] { handled = self->Handle(message, wParam, lParam); });
    return handled;
  }

  void CreateControls() {
    font_ = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    boldFont_ = BoldFont(font_);
    hints_ = std::make_unique<Hints>(dlg_);
    std::vector<HWND> tabStops(desc_.controls.size(), nullptr);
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
      if (desc.id == kNoId) {
        unnamed_.push_back(std::move(control));
      } else {
        controls_[desc.id] = std::move(control);
      }
    }
    // The Tab order is the order of the windows: the tab stops one after the other, bands and
    // frames under everything.
    HWND after = HWND_TOP;
    for (HWND stop : tabStops) {
      if (stop == nullptr) continue;
      SetWindowPos(stop, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = stop;
    }
    ForEach([](Control& c) {
      if (c.hwnd != nullptr &&
          (c.desc->kind == ControlKind::kBand || c.desc->kind == ControlKind::kGroupBox))
        SetWindowPos(c.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    });
  }

  HWND Make(Control& c, const wchar_t* cls, DWORD style, DWORD exStyle = 0, HFONT font = nullptr) {
    const ControlDesc& d = *c.desc;
    if (d.tabOrder >= 0) style |= WS_TABSTOP;
    if (d.readOnly && d.kind != ControlKind::kLabel) style |= WS_DISABLED;
    c.hwnd = CreateControl(dlg_, cls, Widen(d.caption), WS_VISIBLE | style,
                           d.id == kNoId ? -1 : d.id, font != nullptr ? font : font_, exStyle);
    return c.hwnd;
  }

  void Create(Control& c) {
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
        if (d.align == TextAlign::kRight) style = (style & ~SS_TYPEMASK) | SS_RIGHT;
        const bool bold = d.style == TextStyle::kBold || d.style == TextStyle::kBoldWrapped;
        Make(c, L"STATIC", style, 0, bold ? boldFont_.get() : nullptr);
        break;
      }
      case ControlKind::kBand:
        Make(c, L"STATIC", SS_LEFT | WS_CLIPSIBLINGS);
        bands_.emplace(d.color, std::make_unique<Brush>(BandColour(d.color)));
        break;
      case ControlKind::kImage:
        Make(c, L"STATIC", SS_OWNERDRAW | SS_NOTIFY);
        logoFont_ = Font(CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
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
        c.hwnd = CreateControl(dlg_, L"EDIT", Widen(d.caption),
                               WS_VISIBLE | style | (d.tabOrder >= 0 ? WS_TABSTOP : 0), d.id, font_,
                               WS_EX_CLIENTEDGE);
        if (d.maxLength > 0)
          SendMessageW(c.hwnd, EM_LIMITTEXT, static_cast<WPARAM>(d.maxLength), 0);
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
        SendMessageW(c.hwnd, PBM_SETRANGE32, 0, 100);
        break;
      case ControlKind::kTabs:
        Make(c, WC_TABCONTROLW, WS_CLIPSIBLINGS | TCS_MULTILINE);
        break;
      case ControlKind::kPageHost:
        break;  // a place only: the page's own window lies there
      case ControlKind::kPortSelector: {
        const RECT rect{d.place.left, d.place.top, d.place.left + d.place.width,
                        d.place.top + DropDownHeight(d.place)};
        c.ports = std::make_unique<device::TPortsComboBox>(dlg_, rect, d.id);
        c.hwnd = c.ports->Handle();
        if (d.tabOrder >= 0)
          SetWindowLongPtrW(c.hwnd, GWL_STYLE, GetWindowLongPtrW(c.hwnd, GWL_STYLE) | WS_TABSTOP);
        break;
      }
      case ControlKind::kGrid:
        CreateGrid(c);
        break;
    }
  }

  void CreateGrid(Control& c) {
    const ControlDesc& d = *c.desc;
    c.grid = std::make_unique<Grid>();
    Grid& g = *c.grid;
    DWORD style =
        WS_CLIPCHILDREN | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
    if (d.virtualRows) style |= LVS_OWNERDATA;
    if (std::all_of(d.columns.begin(), d.columns.end(),
                    [](const GridColumnDesc& column) { return column.title.empty(); }))
      style |= LVS_NOCOLUMNHEADER;
    HFONT font = font_;
    if (d.fixedPitch) {
      // The register's lines as they come out on the paper.
      if (fixedFont_.get() == nullptr)
        fixedFont_ = Font(CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                      FIXED_PITCH | FF_MODERN, L"Courier New"));
      if (fixedFont_.get() != nullptr) font = fixedFont_.get();
    }
    g.list = Make(c, WC_LISTVIEWW, style, WS_EX_CLIENTEDGE, font);
    DWORD extended = LVS_EX_GRIDLINES;
    if (d.wholeRows) extended |= LVS_EX_FULLROWSELECT;
    SendMessageW(g.list, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    int used = 0;
    for (std::size_t i = 0; i < d.columns.size(); ++i) {
      const GridColumnDesc& column = d.columns[i];
      std::wstring title = Widen(column.title);
      LVCOLUMNW info{};
      info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      info.pszText = title.data();
      // A title wider than its column widens it, so every heading reads whole.
      const int titleWidth =
          title.empty() ? 0
                        : static_cast<int>(SendMessageW(g.list, LVM_GETSTRINGWIDTHW, 0,
                                                        reinterpret_cast<LPARAM>(title.c_str()))) +
                              16;
      int width = column.width;
      if (width == 0) width = std::max(20, d.place.width - used - 4 * GetSystemMetrics(SM_CXEDGE));
      info.cx = std::max(width, titleWidth);
      used += info.cx;
      info.iSubItem = static_cast<int>(i);
      SendMessageW(g.list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&info));
    }
    g.edit = CreateControl(g.list, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER, d.editId, font);
    g.combo =
        CreateControl(g.list, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, d.dropDownId, font);
    if (d.dropDownId != kNoId) {
      // Rows as tall as the drop-down list's own (closed) height, so that either editor, laid
      // over a cell, fits its row and hides nothing of the row below: the list takes its row
      // height from its small images, and a blank image list of that height sets it. The list
      // destroys the image list with itself. A grid without a drop-down keeps the rows of its
      // font.
      RECT comboRect{};
      GetWindowRect(g.combo, &comboRect);
      if (HIMAGELIST rows = ImageList_Create(1, std::max(1L, comboRect.bottom - comboRect.top),
                                             ILC_COLOR, 1, 0)) {
        SendMessageW(g.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows));
      }
    }
    SetWindowSubclass(g.list, &ListProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(g.edit, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(g.combo, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    g.column = FirstEditableColumn(d);
    if (d.rows > 0) SetRowCountOf(c, d.rows);
    if (!d.wholeRows && g.rows > 0) {
      // A cell grid starts on its first row, its current cell shown.
      LVITEMW state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(g.list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
  }

  void SetRowCountOf(Control& c, int rows) {
    // During creation the control is not in the map yet.
    Grid& g = *c.grid;
    if (c.desc->virtualRows) {
      SendMessageW(g.list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
      g.rows = rows;
      return;
    }
    while (g.rows < rows) {
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = g.rows;
      item.pszText = const_cast<wchar_t*>(L"");
      SendMessageW(g.list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
      ++g.rows;
    }
  }

  static int FirstEditableColumn(const ControlDesc& d) {
    for (std::size_t i = 0; i < d.columns.size(); ++i)
      if (d.columns[i].editable) return static_cast<int>(i);
    return d.columns.size() > 1 ? 1 : 0;
  }

  void SetHintOf(Control& c, std::wstring hint) {
    c.hint = std::move(hint);
    if (c.hwnd == nullptr) return;
    hints_->Set(c.hwnd, c.hint);
    SetPropW(c.hwnd, kHintProperty, const_cast<wchar_t*>(c.hint.c_str()));
  }

  // ---- Layout -----------------------------------------------------------------------------------
  template <class F>
  void ForEach(F&& f) {
    for (auto& [id, control] : controls_) f(control);
    for (Control& control : unnamed_) f(control);
  }

  void Layout() {
    if (dlg_ == nullptr) return;
    ForEach([this](Control& c) {
      c.place = AnchoredPlace(*c.desc, desc_.clientSize, client_);
      if (c.hwnd != nullptr && !c.grid) {
        const bool dropDown = c.desc->kind == ControlKind::kDropDownList ||
                              c.desc->kind == ControlKind::kPortSelector;
        MoveWindow(c.hwnd, c.place.left, c.place.top, c.place.width,
                   dropDown ? DropDownHeight(c.place) : c.place.height, TRUE);
      } else if (c.grid) {
        MoveWindow(c.hwnd, c.place.left, c.place.top, c.place.width, c.place.height, TRUE);
      }
      if (c.pages.empty()) return;
      RECT display{c.place.left, c.place.top, c.place.left + c.place.width,
                   c.place.top + c.place.height};
      if (c.desc->kind == ControlKind::kTabs) {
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
    InvalidateRect(dlg_, nullptr, TRUE);
  }

  // The first column as wide as its widest text, the grid tall enough for every row, as far as
  // the screen allows; the window grows by as much.
  void FitToRows(Control& c) {
    Grid& g = *c.grid;
    int widest = 0;
    for (int row = 0; row < g.rows; ++row) {
      const std::wstring text = Widen(Cell(c.desc->id, row, 0));
      widest =
          std::max(widest, static_cast<int>(SendMessageW(g.list, LVM_GETSTRINGWIDTHW, 0,
                                                         reinterpret_cast<LPARAM>(text.c_str()))));
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_EXSTYLE)));
    const int first = static_cast<int>(SendMessageW(g.list, LVM_GETCOLUMNWIDTH, 0, 0));
    // What the list needs beside its columns: a vertical scroll bar and its sunken edge.
    const int chrome = GetSystemMetrics(SM_CXVSCROLL) + 4 * GetSystemMetrics(SM_CXEDGE);
    int others = 0;
    for (int i = 1; i < static_cast<int>(c.desc->columns.size()); ++i)
      others +=
          static_cast<int>(SendMessageW(g.list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
    // Room beside a cell's text: the list's own margins, so that no text ends in an ellipsis.
    constexpr int kCellPadding = 16;
    const int roomX = (work.right - work.left) - (frame.right - frame.left) -
                      (client_.width - c.place.width) - chrome - others;
    const int width = std::max(first, std::min(widest + kCellPadding, roomX));
    if (width != first) SendMessageW(g.list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(width, 0));
    // Every column whole beside the scroll bar, never narrower than described.
    const int dx = std::max(c.desc->place.width, width + others + chrome) - c.place.width;
    int dy = 0;
    RECT row{};
    row.left = LVIR_BOUNDS;
    if (g.rows > 0 &&
        SendMessageW(g.list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) != FALSE) {
      RECT header{};
      GetWindowRect(reinterpret_cast<HWND>(SendMessageW(g.list, LVM_GETHEADER, 0, 0)), &header);
      const int needed = (header.bottom - header.top) + g.rows * (row.bottom - row.top) +
                         4 * GetSystemMetrics(SM_CYEDGE);
      const int roomY =
          (work.bottom - work.top) - (frame.bottom - frame.top) - client_.height + c.place.height;
      const int height = std::max(c.desc->place.height, std::min(needed, roomY));
      dy = height - c.place.height;
    }
    if (dx != 0 || dy != 0) SetClientSize(Size{client_.width + dx, client_.height + dy});
  }

  // ---- Events -----------------------------------------------------------------------------------
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
      case WM_CLOSE:
        if (host_ == nullptr) Close(TModalResult::mrCancel);
        return TRUE;
      case WM_TIMER:
        if (wParam != kTimerId) return FALSE;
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
        SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      case WM_CONTEXTMENU: {
        const Control* c = ByHandle(reinterpret_cast<HWND>(wParam));
        if (c == nullptr || !c->grid || c->desc->popupMenu == kNoId) return FALSE;
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) {  // from the keyboard: under the selected row
          RECT row{};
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

  INT_PTR OnCommand(int id, int code, HWND from) {
    if ((id == IDOK || id == IDCANCEL) && host_ == nullptr) {
      if (id == IDOK && code != BN_CLICKED) return FALSE;
      Close(id == IDOK ? TModalResult::mrOk : TModalResult::mrCancel);
      return TRUE;
    }
    if (from == nullptr) {  // a menu command (or a test program's WM_COMMAND)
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

  INT_PTR OnNotify(NMHDR& header) {
    Control* c = ByHandle(header.hwndFrom);
    if (c == nullptr) return FALSE;
    const int id = c->desc->id;
    if (c->desc->kind == ControlKind::kTabs) {
      if (header.code != static_cast<UINT>(TCN_SELCHANGE)) return FALSE;
      ShowSelectedPage(*c);
      events_.Changed(id);
      return TRUE;
    }
    if (c->desc->kind == ControlKind::kDatePicker) {
      if (header.code != static_cast<UINT>(DTN_DATETIMECHANGE) || quiet_) return FALSE;
      events_.Changed(id);
      return TRUE;
    }
    if (!c->grid) return FALSE;
    Grid& g = *c->grid;
    switch (header.code) {
      case LVN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
        if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr &&
            info.item.cchTextMax > 0) {
          const std::wstring text =
              Widen(events_.CellText(id, info.item.iItem, info.item.iSubItem));
          const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax) - 1;
          const std::size_t count = std::min(room, text.size());
          std::copy_n(text.begin(), count, info.item.pszText);
          info.item.pszText[count] = L'\0';
        }
        return TRUE;
      }
      case LVN_ITEMCHANGED: {
        const auto& change = reinterpret_cast<NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) == 0) return FALSE;
        const int selected = SelectedRow(id);
        if (selected == lastRow_[id]) return FALSE;
        if (g.open && g.editRow != selected) EndCellEdit(id, false);
        lastRow_[id] = selected;
        events_.RowSelected(id, selected);
        return TRUE;
      }
      case NM_DBLCLK: {
        // Whole-row lists open on a double click; a cell grid takes its clicks itself (ListProc).
        const auto& activate = reinterpret_cast<NMITEMACTIVATE&>(header);
        if (!c->desc->wholeRows || activate.iItem < 0) return FALSE;
        KeyInGrid(*c, grid::GridKey::kDoubleClick);
        return TRUE;
      }
      case NM_CUSTOMDRAW:
        return OnCustomDraw(*c, reinterpret_cast<NMLVCUSTOMDRAW&>(header));
      default:
        return FALSE;
    }
  }

  // A cell grid shows its selected row highlighted by the list and, while the list has not the
  // focus, its current cell (an editable one) tinted in that row.
  INT_PTR OnCustomDraw(Control& c, NMLVCUSTOMDRAW& draw) {
    if (c.desc->wholeRows) return FALSE;
    LRESULT answer = CDRF_DODEFAULT;
    switch (draw.nmcd.dwDrawStage) {
      case CDDS_PREPAINT:
        answer = CDRF_NOTIFYITEMDRAW;
        break;
      case CDDS_ITEMPREPAINT:
        answer = CDRF_NOTIFYSUBITEMDRAW;
        break;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        const bool current = !c.grid->rowSelect && row == SelectedRow(c.desc->id) &&
                             draw.iSubItem == c.grid->column && draw.iSubItem != 0;
        draw.clrTextBk = current ? kCurrentCell : GetSysColor(COLOR_WINDOW);
        draw.clrText = GetSysColor(COLOR_WINDOWTEXT);
        answer = CDRF_NEWFONT;
        break;
      }
      default:
        break;
    }
    SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, answer);
    return TRUE;
  }

  void KeyInGrid(Control& c, grid::GridKey key) {
    Grid& g = *c.grid;
    const int id = c.desc->id;
    const int row = g.open ? g.editRow : SelectedRow(id);
    const CellEditing editing =
        g.open ? g.editing : (row >= 0 ? EditingOf(c, row, g.column) : CellEditing{});
    switch (grid::KeyAction(editing, key, g.open, g.rowSelect)) {
      case grid::GridAction::kOpen:
        BeginCellEdit(id, row, g.column);
        break;
      case grid::GridAction::kCommit:
        EndCellEdit(id, false);
        break;
      case grid::GridAction::kCancel:
        EndCellEdit(id, true);
        break;
      case grid::GridAction::kCommitMove:
        EndCellEdit(id, false);
        if (key == grid::GridKey::kTab) {
          SendMessageW(dlg_, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, FALSE);
        } else {
          const int next = row + (key == grid::GridKey::kUp ? -1 : 1);
          if (next >= 0 && next < g.rows) SelectRow(id, next);
        }
        break;
      case grid::GridAction::kToggle: {
        const std::string toggled = grid::ToggleBoolean(Cell(id, row, g.column));
        if (events_.CellEdited(id, row, g.column, toggled)) {
          if (c.desc->virtualRows) {
            Redraw(id, row);
          } else {
            SetCell(id, row, g.column, toggled);
          }
        }
        break;
      }
      case grid::GridAction::kNone:
        break;
    }
  }

  // A click (or a double click) on the cell at `row`, `column` of a cell grid: the row selected,
  // the cell current when it is editable, and its editor open. A second click on the cell whose
  // editor is open leaves it open.
  void ClickCell(Control& c, int row, int column) {
    Grid& g = *c.grid;
    const int id = c.desc->id;
    if (g.open && g.editRow == row && g.editColumn == column) return;
    EndCellEdit(id, false);
    const CellEditing editing = EditingOf(c, row, column);
    if (editing.editable) g.column = column;
    SelectRow(id, row);
    InvalidateRect(g.list, nullptr, FALSE);
    if (editing.editable) KeyInGrid(c, grid::GridKey::kDoubleClick);
  }

  // The list: Enter, F2 and Space as the grid's rules say (Enter would otherwise press OK),
  // Left and Right move the current cell of a cell grid, a typed character opens the editor on
  // it; scrolling ends an edit so the editor never floats over another row.
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Window*>(data);
    Control* c = self->ByHandle(window);
    if (c == nullptr) return DefSubclassProc(window, message, wParam, lParam);
    Grid& g = *c->grid;
    switch (message) {
      case WM_GETDLGCODE:
        if (lParam != 0) {
          const auto* msg = reinterpret_cast<const MSG*>(lParam);
          if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && !g.rowSelect)
            return DLGC_WANTMESSAGE;
        }
        return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTCHARS;
      case WM_KEYDOWN: {
        if (g.rowSelect) break;
        if (!c->desc->wholeRows && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
          g.column = grid::MoveColumn(c->desc->columns, g.column, wParam == VK_LEFT ? -1 : 1);
          InvalidateRect(window, nullptr, FALSE);
          return 0;
        }
        const std::optional<grid::GridKey> key = GridKeyOf(wParam);
        if (key && (*key == grid::GridKey::kEnter || *key == grid::GridKey::kF2 ||
                    *key == grid::GridKey::kSpace)) {
          Guarded(self->dlg_, [&] { self->KeyInGrid(*c, *key); });
          return 0;
        }
        break;
      }
      case WM_CHAR:
        if (g.rowSelect) return 0;
        if (wParam == L' ' || wParam == VK_RETURN) return 0;  // handled as keys
        if (!c->desc->wholeRows && wParam > L' ') {
          // A typed character opens the edit box on the current cell and goes into it.
          Guarded(self->dlg_, [&] {
            self->BeginCellEdit(c->desc->id, self->SelectedRow(c->desc->id), g.column);
            if (g.open && GetFocus() == g.edit) {
              SetWindowTextW(g.edit, L"");
              SendMessageW(g.edit, WM_CHAR, wParam, lParam);
            }
          });
          return 0;
        }
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        // A click on a cell of a cell grid makes it the current cell, on its row, and opens its
        // editor; the list's own click handling is left out, since it selects a row only over
        // the first column's text and would drop the selection on a click beside it.
        if (c->desc->wholeRows || g.rowSelect) break;
        LVHITTESTINFO hit{};
        hit.pt = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const int row = static_cast<int>(
            SendMessageW(window, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        if (row < 0 || row >= g.rows || hit.iSubItem < 0) break;
        if (GetFocus() != window) SetFocus(window);
        Guarded(self->dlg_, [&] { self->ClickCell(*c, row, hit.iSubItem); });
        return 0;
      }
      case kEditorLeft:
        if (GetFocus() != g.edit && GetFocus() != g.combo)
          Guarded(self->dlg_, [&] { self->EndCellEdit(c->desc->id, false); });
        return 0;
      case WM_VSCROLL:
      case WM_HSCROLL:
      case WM_MOUSEWHEEL:
        Guarded(self->dlg_, [&] { self->EndCellEdit(c->desc->id, false); });
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  // The editor: keys as the grid's rules say; typed and pasted characters through the cell's
  // rule; losing the focus commits.
  static LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Window*>(data);
    HWND list = GetParent(window);
    Control* c = self->ByHandle(list);
    if (c == nullptr) return DefSubclassProc(window, message, wParam, lParam);
    Grid& g = *c->grid;
    switch (message) {
      case WM_GETDLGCODE:
        return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
      case WM_KEYDOWN: {
        const std::optional<grid::GridKey> key = GridKeyOf(wParam);
        if (!key || !g.open) break;
        // An open drop-down closes first, as everywhere in Windows.
        if ((*key == grid::GridKey::kEnter || *key == grid::GridKey::kEscape) &&
            window == g.combo && SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != 0) {
          SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
          if (*key == grid::GridKey::kEscape) return 0;
        }
        if (grid::KeyAction(g.editing, *key, true, false) == grid::GridAction::kNone) break;
        Guarded(self->dlg_, [&] { self->KeyInGrid(*c, *key); });
        return 0;
      }
      case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB) return 0;  // no beep
        if (window == g.edit && self->TakenByRule(g.editing, window, message, wParam)) return 0;
        break;
      case WM_PASTE:
        if (window == g.edit && self->TakenByRule(g.editing, window, message, wParam)) return 0;
        break;
      case WM_KILLFOCUS:
        PostMessageW(list, kEditorLeft, 0, 0);
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  // A described edit box: the same key rules as a grid cell.
  static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<Window*>(data);
    const Control* c = self->ByHandle(window);
    if (c == nullptr) return DefSubclassProc(window, message, wParam, lParam);
    CellEditing editing;
    editing.editable = true;
    editing.rule = c->desc->rule;
    editing.maxLength = c->desc->maxLength;
    if (self->TakenByRule(editing, window, message, wParam)) return 0;
    return DefSubclassProc(window, message, wParam, lParam);
  }

  // A typed character or a paste in an edit box, through the rule of what it edits: true when
  // the message is dealt with (dropped, or the paste's kept characters inserted); a typed
  // character the rule changes (a separator) is changed in `wParam`.
  bool TakenByRule(const CellEditing& editing, HWND edit, UINT message, WPARAM& wParam) {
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

  // What stays of the edit's text once the selection is replaced by what is typed.
  static std::string Remaining(HWND edit) {
    std::wstring text = WindowText(edit);
    DWORD from = 0, to = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    if (to > from && to <= text.size()) text.erase(from, to - from);
    return Narrow(text);
  }

  wchar_t Filtered(const CellEditing& editing, HWND edit, wchar_t key) {
    // Characters outside the basic plane come as two halves: kept as they come for free text.
    if (key >= 0xD800 && key <= 0xDFFF) return editing.rule == EditRule::kText ? key : 0;
    const char32_t kept = grid::Typed(editing, Remaining(edit), key, Separator());
    return static_cast<wchar_t>(kept);
  }

  void Paste(const CellEditing& editing, HWND edit) {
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

  static char Separator() { return SystemLocale().decimalSeparator; }

  INT_PTR OnColour(HWND control, HDC dc) {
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

  const ControlDesc* BandUnder(const ControlDesc& d) const {
    if (d.parent != kNoId) {
      const ControlDesc* parent = desc_.Find(d.parent);
      return parent != nullptr && parent->kind == ControlKind::kBand ? parent : nullptr;
    }
    return nullptr;
  }

  // The developer's logo: a dark disc with the letter in the band's colour.
  void DrawLogo(const Control& c, const DRAWITEMSTRUCT& item) {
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

  void TrackMenu(int menuId, POINT at, UINT button) {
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

  // ---- Tabs
  // ---------------------------------------------------------------------------------------
  void ShowSelectedPage(Control& c) {
    const int selected = c.desc->kind == ControlKind::kTabs
                             ? static_cast<int>(SendMessageW(c.hwnd, TCM_GETCURSEL, 0, 0))
                             : 0;
    for (std::size_t i = 0; i < c.pages.size(); ++i)
      ShowWindow(c.pages[i]->dlg_, static_cast<int>(i) == selected ? SW_SHOW : SW_HIDE);
  }

  // Ctrl+Tab and Ctrl+Shift+Tab: the next and the previous tab, round the end, as in every
  // tabbed Windows dialog (the dialog manager would take them for Tab and Shift+Tab). The tab
  // control tells its owner as a click would; a focus left on the hidden page goes to the tabs.
  bool SwitchTabByKey(const MSG& key) {
    if (key.message != WM_KEYDOWN || key.wParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0)
      return false;
    Control* tabs = nullptr;
    ForEach([&](Control& c) {
      if (tabs == nullptr && c.desc->kind == ControlKind::kTabs) tabs = &c;
    });
    if (tabs == nullptr) return false;
    const int count = static_cast<int>(SendMessageW(tabs->hwnd, TCM_GETITEMCOUNT, 0, 0));
    if (count < 2) return true;
    const int selected = static_cast<int>(SendMessageW(tabs->hwnd, TCM_GETCURSEL, 0, 0));
    const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
    NMHDR header{tabs->hwnd, static_cast<UINT_PTR>(tabs->desc->id),
                 static_cast<UINT>(TCN_SELCHANGING)};
    if (SendMessageW(dlg_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) != 0)
      return true;  // the page keeps the focus
    SendMessageW(tabs->hwnd, TCM_SETCURSEL, static_cast<WPARAM>((selected + step) % count), 0);
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    SendMessageW(dlg_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    HWND focus = GetFocus();
    if (focus == nullptr || !IsWindowVisible(focus)) SetFocus(tabs->hwnd);
    return true;
  }

  // ---- Help
  // --------------------------------------------------------------------------------------- The
  // control's own help context, else that of the page control its page lies on, else the window's;
  // the hint of the control or of the first parent with one (a page's controls: the page
  // control's).
  void OnHelp(const HELPINFO& info) {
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

  // The tab control whose page `window` is.
  const Control* TabsOfPage(HWND window) {
    const Control* found = nullptr;
    ForEach([&](Control& c) {
      for (Window* page : c.pages)
        if (page->dlg_ == window) found = &c;
    });
    return found;
  }

  // ---- Lookup
  // -------------------------------------------------------------------------------------
  Control& At(int id) {
    auto it = controls_.find(id);
    if (it == controls_.end())
      throw std::out_of_range(desc_.name + ": no control " + std::to_string(id));
    return it->second;
  }
  const Control& Get(int id) const {
    auto it = controls_.find(id);
    if (it == controls_.end())
      throw std::out_of_range(desc_.name + ": no control " + std::to_string(id));
    return it->second;
  }
  Control* ByHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    for (auto& [id, control] : controls_)
      if (control.hwnd == hwnd) return &control;
    for (Control& control : unnamed_)
      if (control.hwnd == hwnd) return &control;
    return nullptr;
  }
  CellEditing ColumnEditing(const Control& c, int column) const {
    if (column < 0 || column >= static_cast<int>(c.desc->columns.size())) return {};
    return grid::FromColumn(c.desc->columns[static_cast<std::size_t>(column)]);
  }
  CellEditing EditingOf(const Control& c, int row, int column) const {
    if (auto answer = events_.CellEditor(c.desc->id, row, column)) return *answer;
    return ColumnEditing(c, column);
  }
  HWND FirstTabStop() {
    for (HWND child = GetWindow(dlg_, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
      if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0)
        return child;
    }
    return nullptr;
  }
  Window& Top() { return host_ != nullptr ? host_->Top() : *this; }
  // A page shown on a tab control of its hosting window that asks for transparent labels.
  bool TransparentLabels() const {
    if (host_ == nullptr || !desc_.transparentLabels) return false;
    for (const auto& [id, control] : host_->controls_)
      if (control.desc->kind == ControlKind::kTabs &&
          std::find(control.pages.begin(), control.pages.end(), this) != control.pages.end())
        return true;
    return false;
  }
  void RemovePage(Window* page) {
    for (auto& [id, control] : controls_) {
      auto it = std::find(control.pages.begin(), control.pages.end(), page);
      if (it == control.pages.end()) continue;
      if (control.desc->kind == ControlKind::kTabs && dlg_ != nullptr)
        SendMessageW(control.hwnd, TCM_DELETEITEM, static_cast<WPARAM>(it - control.pages.begin()),
                     0);
      control.pages.erase(it);
    }
  }

  WindowDesc desc_;
  IWindowEvents& events_;
  HWND owner_;
  Window* host_;
  HWND dlg_ = nullptr;
  HFONT font_ = nullptr;
  Font boldFont_;
  Font logoFont_;
  Font fixedFont_;  // grids of the register's lines
  std::map<unsigned, std::unique_ptr<Brush>> bands_;
  std::unique_ptr<Hints> hints_;
  std::map<int, Control> controls_;
  std::vector<Control> unnamed_;
  std::map<int, MenuState> menus_;
  std::map<int, int> lastRow_;
  TextPopup popup_;
  Size client_;
  int busy_ = 0;
  bool quiet_ = false;  // values set by the presenter are not reported back as changes
  bool ended_ = false;
  TModalResult result_ = TModalResult::mrNone;
};

}  // namespace

std::unique_ptr<IWindow> WindowFactory::Create(const WindowDesc& description, IWindowEvents& events,
                                               IWindow* parent) {
  HWND owner = owner_;
  if (parent != nullptr) owner = HandleOf(*parent);
  return std::make_unique<Window>(description, events, owner, nullptr);
}

HWND HandleOf(const IWindow& window) {
  const auto* ours = dynamic_cast<const Window*>(&window);
  return ours != nullptr ? ours->Handle() : nullptr;
}

}  // namespace feliks::settingsui::win32
