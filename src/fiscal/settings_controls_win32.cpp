/*
 * Provides the Win32 building blocks of the settings dialogs: message boxes, a busy counter that
 * drives the wait cursor, a dialog frame run as a modal window, and an editable grid built on a
 * report-style list view. DialogWindow keeps its object pointer in the dialog's DWLP_USER slot and
 * routes messages through Dispatch to Handle. ShowModal disables the owner, runs the modal loop on
 * ended_, then enables the owner again. EditGrid subclasses the list and its single edit box, each
 * with the grid's pointer as subclass data. BeginEdit moves the box over a cell and EndEdit writes
 * its text back, while secret columns keep their real text in secrets_ and show asterisks.
 */
#include "fiscal/settings_controls_win32.h"

#include <algorithm>
#include <stdexcept>

namespace feliks::fiscal::settings::win32 {

namespace {

// The list and the edit box are told apart by their subclass procedures, so one id serves both.
constexpr UINT_PTR kSubclassId = 1;
// Posted to the list by its edit box when the box lost the focus: the edit ends once the focus
// has settled.
constexpr UINT kEditorLeft = WM_APP + 11;
// The light background of the cell that typing or Enter would edit.
constexpr COLORREF kCurrentCell = RGB(204, 232, 255);

}  // namespace

void ErrorBox(HWND owner, std::string_view text) {
  // The text is converted to UTF-16 by W; the captions are fixed Russian words for error,
  // information and warning.
  MessageBoxW(owner, W(text).c_str(), L"Ошибка", MB_OK | MB_ICONERROR);
}

void InformationBox(HWND owner, std::string_view text) {
  MessageBoxW(owner, W(text).c_str(), L"Информация", MB_OK | MB_ICONINFORMATION);
}

bool WarningYesNo(HWND owner, std::string_view text) {
  return MessageBoxW(owner, W(text).c_str(), L"Предупреждение", MB_YESNO | MB_ICONWARNING) == IDYES;
}

void BusyState::Set(bool busy) {
  // Calls nest: two Set(true) calls need two Set(false) calls before the arrow comes back. The
  // count is clamped at 0, so an extra Set(false) leaves it at 0.
  count_ = std::max(0, count_ + (busy ? 1 : -1));
  SetCursor(LoadCursorW(nullptr, count_ > 0 ? IDC_WAIT : IDC_ARROW));
}

// ---- DialogWindow -------------------------------------------------------------------------------

DialogWindow::DialogWindow(HWND owner, std::string_view caption) : owner_(owner) {
  dlg_ = settingsui::win32::CreateDialogFrame(owner, W(caption), 0, 0, &Proc, this);
  if (dlg_ == nullptr) throw std::runtime_error("Не удалось создать окно");
  // This font is given to every control made by Add and is used by the text measurements.
  font_ = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
  hints_ = std::make_unique<Hints>(dlg_);
}

DialogWindow::~DialogWindow() {
  hints_.reset();
  // The pointer is cleared before the window is destroyed, so messages sent during destruction
  // find none and Proc returns FALSE instead of dispatching into an object being torn down.
  SetWindowLongPtrW(dlg_, DWLP_USER, 0);
  DestroyWindow(dlg_);
}

void DialogWindow::ShowModal() {
  // Reset so the same window can be shown again after a previous run ended.
  ended_ = false;
  // Disabling the owner is what makes this window modal.
  if (owner_ != nullptr) EnableWindow(owner_, FALSE);
  ShowWindow(dlg_, SW_SHOW);
  SetForegroundWindow(dlg_);
  // The first control of the Tab order takes the focus.
  if (HWND first = GetNextDlgTabItem(dlg_, nullptr, FALSE)) SetFocus(first);
  UpdateWindow(dlg_);
  settingsui::win32::Guarded(dlg_, [&] { Shown(); });
  settingsui::win32::RunModalLoop(dlg_, ended_);
  // The owner comes back before this window goes, so the activation returns to it.
  if (owner_ != nullptr) EnableWindow(owner_, TRUE);
  // The window is hidden, not destroyed; the destructor destroys it.
  ShowWindow(dlg_, SW_HIDE);
  if (owner_ != nullptr) SetActiveWindow(owner_);
}

bool DialogWindow::Handle(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

HWND DialogWindow::Add(const wchar_t* className, std::wstring_view text, DWORD style, int id,
                       DWORD exStyle) {
  return settingsui::win32::CreateControl(dlg_, className, text, style, id, font_, exStyle);
}

void DialogWindow::Hint(HWND control, std::wstring_view text) {
  // Each text lives in its own heap string, so its address stays fixed when the vector grows.
  hintTexts_.push_back(std::make_unique<std::wstring>(text));
  hints_->Set(control, *hintTexts_.back());
}

void DialogWindow::Place(HWND control, int x, int y, int width, int height) {
  MoveWindow(control, x, y, width, height, FALSE);
}

int DialogWindow::LineHeight() const {
  // "Ag" has both a tall letter and one that descends, so the height covers a full line.
  return static_cast<int>(settingsui::win32::MeasureText(dlg_, font_, L"Ag").cy);
}

int DialogWindow::TextWidth(std::wstring_view text) const {
  return static_cast<int>(settingsui::win32::MeasureText(dlg_, font_, text).cx);
}

void DialogWindow::SetClientSize(int width, int height) {
  settingsui::win32::SetClientSizeCentred(dlg_, settingsui::Size{width, height});
}

INT_PTR CALLBACK DialogWindow::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before this one find no pointer and return FALSE below.
  if (message == WM_INITDIALOG) {
    // The code takes lParam as the window object.
    auto* self = reinterpret_cast<DialogWindow*>(lParam);
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    self->dlg_ = dialog;
    // FALSE keeps the dialog manager from setting the focus; ShowModal sets it.
    return FALSE;
  }
  auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  INT_PTR handled = FALSE;
  settingsui::win32::Guarded(dialog, [&] { handled = self->Dispatch(message, wParam, lParam); });
  return handled;
}

INT_PTR DialogWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if ((LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) && HIWORD(wParam) == BN_CLICKED) {
        // While busy, OK and Cancel are swallowed.
        if (busy_.Busy()) return TRUE;
        // CloseQuery gets true only for OK; the window ends only when CloseQuery agrees.
        if (CloseQuery(LOWORD(wParam) == IDOK)) End();
        return TRUE;
      }
      break;
    case WM_CLOSE:
      if (!busy_.Busy() && CloseQuery(false)) End();
      return TRUE;
    case WM_SETCURSOR:
      if (!busy_.Busy()) break;
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      // TRUE in DWLP_MSGRESULT tells the system the cursor is already set, so the wait cursor
      // shows over every control.
      SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    default:
      break;
  }
  LRESULT result = 0;
  // When Handle declines, FALSE lets default dialog processing run; otherwise the result goes
  // through DWLP_MSGRESULT, because a dialog procedure's return value only says the message was
  // handled.
  if (!Handle(message, wParam, lParam, result)) return FALSE;
  SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, result);
  return TRUE;
}

// ---- EditGrid -----------------------------------------------------------------------------------

EditGrid::EditGrid(HWND parent, int id, HFONT font, std::vector<GridColumn> columns, int rows,
                   bool titles, RECT bounds)
    : columns_(std::move(columns)), rows_(rows) {
  DWORD style = WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT | LVS_SINGLESEL |
                LVS_SHOWSELALWAYS | LVS_NOSORTHEADER;
  if (!titles) style |= LVS_NOCOLUMNHEADER;
  list_ = settingsui::win32::CreateControl(parent, WC_LISTVIEWW, L"", style, id, font,
                                           WS_EX_CLIENTEDGE);
  MoveWindow(list_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
             FALSE);
  // The mask names both styles and the value only grid lines, so the grid starts in cell mode with
  // full-row selection off.
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
               LVS_EX_GRIDLINES);
  // A column of width 0 takes what the others leave of the list's client width.
  RECT client{};
  GetClientRect(list_, &client);
  int fixed = 0;
  for (const GridColumn& c : columns_) fixed += c.width;
  const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    GridColumn& c = columns_[i];
    // With a client width of 400, a scroll bar of 17 and fixed widths of 150, this column gets
    // 233, and never less than 40.
    if (c.width == 0) c.width = std::max(40, static_cast<int>(client.right) - scrollBar - fixed);
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    info.pszText = c.caption.data();
    info.cx = c.width;
    info.iSubItem = static_cast<int>(i);
    SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&info));
  }
  for (int row = 0; row < rows_; ++row) {
    // Column 0 of each row shows its number counted from 1.
    std::wstring number = std::to_wstring(row + 1);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = number.data();
    SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  // The first editable column becomes the current one; when none is editable, current_ keeps its
  // initial value.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].editable) {
      current_ = static_cast<int>(i);
      break;
    }
  }
  // The one edit box is a hidden child of the list, reused for every cell.
  editor_ = settingsui::win32::CreateControl(list_, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER,
                                             ids::kGridEditor, font);
  SetWindowSubclass(list_, &ListProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(editor_, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  SelectRow(0);
}

EditGrid::~EditGrid() {
  RemoveWindowSubclass(list_, &ListProc, kSubclassId);
  // Removing the subclasses stops the list and box from calling into a destroyed grid.
  RemoveWindowSubclass(editor_, &EditorProc, kSubclassId);
}

int EditGrid::OuterWidth(const std::vector<GridColumn>& columns, bool scrollBar) {
  // Four edge widths are added to the sum of the column widths, plus a scroll bar when asked for.
  int width = 4 * GetSystemMetrics(SM_CXEDGE);
  for (const GridColumn& c : columns) width += c.width;
  if (scrollBar) width += GetSystemMetrics(SM_CXVSCROLL);
  return width;
}

int EditGrid::HeightFor(int rows) const {
  // The first row's top already lies under the column headings, when there are any.
  RECT item{};
  // LVM_GETITEMRECT takes the kind of rectangle in left.
  item.left = LVIR_BOUNDS;
  SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
  RECT outer{}, client{};
  GetWindowRect(list_, &outer);
  GetClientRect(list_, &client);
  const int frame = static_cast<int>(outer.bottom - outer.top) - static_cast<int>(client.bottom);
  // With row 0 at top 24, rows of 18, 5 rows and a frame of 4, the height is 24 + 90 + 4 + 1 =
  // 119.
  return static_cast<int>(item.top) + static_cast<int>(item.bottom - item.top) * rows + frame + 1;
}

void EditGrid::SetCell(int row, int column, std::wstring_view text) {
  std::wstring copy(text);
  // For a secret column the real text is kept by (row, column), and the list shows one '*' per
  // UTF-16 unit.
  if (columns_[static_cast<std::size_t>(column)].secret) {
    secrets_[{row, column}] = copy;
    copy.assign(text.size(), L'*');
  }
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = copy.data();
  SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::wstring EditGrid::Cell(int row, int column) const {
  // The list text is read into 512 units, so at most 511 come back.
  std::wstring text(512, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  const auto length = SendMessageW(list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(&item));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(0, length)));
  if (columns_[static_cast<std::size_t>(column)].secret) {
    const auto kept = secrets_.find({row, column});
    // For a secret column the kept text replaces the stars; a cell never set reads as empty.
    text = kept != secrets_.end() ? kept->second : std::wstring();
  }
  // An edit still open on the cell counts with its text.
  if (row == editRow_ && column == editColumn_) {
    const int editLength = GetWindowTextLengthW(editor_);
    std::wstring edited(static_cast<std::size_t>(editLength) + 1, L'\0');
    GetWindowTextW(editor_, edited.data(), editLength + 1);
    edited.resize(static_cast<std::size_t>(editLength));
    return edited;
  }
  return text;
}

void EditGrid::SetRowSelect(bool wholeRows) {
  // Switching to whole rows closes an open edit and keeps its text.
  if (wholeRows) EndEdit(false);
  rowSelect_ = wholeRows;
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
               wholeRows ? LVS_EX_FULLROWSELECT : 0);
  InvalidateRect(list_, nullptr, FALSE);
}

void EditGrid::SelectRow(int row) {
  // Rows out of range are ignored, so Up on the first row while editing leaves the selection as it
  // is.
  if (row < 0 || row >= rows_) return;
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

int EditGrid::SelectedRow() const {
  // Answers -1 when no row has the focus.
  return static_cast<int>(
      SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void EditGrid::Redraw(int row) {
  if (row >= 0) SendMessageW(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
}

void EditGrid::BeginEdit(int row, int column) {
  // No edit in row-select mode, outside the grid or on a column that is not editable.
  if (rowSelect_ || row < 0 || row >= rows_ || column < 0 ||
      column >= static_cast<int>(columns_.size()) || !columns_[column].editable) {
    return;
  }
  // Any other open edit is closed first and written back.
  EndEdit(false);
  RECT cell{};
  // LVM_GETSUBITEMRECT takes the subitem in top and the kind of rectangle in left.
  cell.top = column;
  cell.left = LVIR_LABEL;
  SendMessageW(list_, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&cell));
  // The cell's text, read before the edit counts as open on it.
  const std::wstring text = Cell(row, column);
  editRow_ = row;
  editColumn_ = column;
  SendMessageW(editor_, EM_LIMITTEXT, static_cast<WPARAM>(columns_[column].maxLength), 0);
  // A zero password character turns masking off for columns that are not secret.
  SendMessageW(editor_, EM_SETPASSWORDCHAR, columns_[column].secret ? L'*' : 0, 0);
  SetWindowTextW(editor_, text.c_str());
  // The box is placed one pixel higher and made slightly larger than the cell, so it covers the
  // cell's grid lines.
  SetWindowPos(editor_, HWND_TOP, cell.left, cell.top - 1, cell.right - cell.left + 1,
               cell.bottom - cell.top + 3, SWP_SHOWWINDOW);
  SetFocus(editor_);
  // The whole text is selected, so typing replaces it.
  SendMessageW(editor_, EM_SETSEL, 0, -1);
}

void EditGrid::EndEdit(bool cancel) {
  if (editRow_ < 0) return;
  const int row = editRow_;
  const int column = editColumn_;
  // Read while editRow_ still names the cell, so this returns the box's text, not the list's.
  std::wstring text = Cell(row, column);
  editRow_ = editColumn_ = -1;
  // On cancel the box's text is dropped and the cell keeps what it had.
  if (!cancel) SetCell(row, column, text);
  ShowWindow(editor_, SW_HIDE);
  // The focus returns to the list only if it was in the box or nowhere; a click on another control
  // keeps the focus there.
  if (GetFocus() == editor_ || GetFocus() == nullptr) SetFocus(list_);
  Redraw(row);
}

void EditGrid::MoveColumn(int step) {
  // Skips columns that are not editable and stops unchanged at either end: with columns 1 and 3
  // editable, a step of +1 from 1 lands on 3.
  for (int c = current_ + step; c >= 0 && c < static_cast<int>(columns_.size()); c += step) {
    if (columns_[c].editable) {
      current_ = c;
      Redraw(SelectedRow());
      return;
    }
  }
}

bool EditGrid::Notify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != list_) return false;
  switch (header.code) {
    case NM_CUSTOMDRAW: {
      auto& draw = const_cast<NMLVCUSTOMDRAW&>(reinterpret_cast<const NMLVCUSTOMDRAW&>(header));
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        // Asks for a notification per item and then per subitem, so each cell can get its own
        // colour.
        result = CDRF_NOTIFYITEMDRAW;
      } else if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        result = CDRF_NOTIFYSUBITEMDRAW;
      } else if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        // The current cell is highlighted only in cell mode, on the focused row and current
        // column, and never in the number column.
        const bool current = !rowSelect_ &&
                             static_cast<int>(draw.nmcd.dwItemSpec) == SelectedRow() &&
                             draw.iSubItem == current_ && draw.iSubItem != 0;
        draw.clrTextBk = current ? kCurrentCell : GetSysColor(COLOR_WINDOW);
        draw.clrText = GetSysColor(COLOR_WINDOWTEXT);
        result = CDRF_DODEFAULT;
      } else {
        result = CDRF_DODEFAULT;
      }
      return true;
    }
    case NM_CLICK:
    case NM_DBLCLK: {
      const auto& activate = reinterpret_cast<const NMITEMACTIVATE&>(header);
      LVHITTESTINFO hit{};
      hit.pt = activate.ptAction;
      SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      // Clicks on the number column, on a column that is not editable or outside the rows start no
      // edit.
      if (hit.iItem >= 0 && hit.iSubItem > 0 && columns_[hit.iSubItem].editable) {
        current_ = hit.iSubItem;
        SelectRow(hit.iItem);
        BeginEdit(hit.iItem, current_);
      }
      result = 0;
      return true;
    }
    case LVN_ITEMCHANGED:
      // The highlighted cell follows the row.
      InvalidateRect(list_, nullptr, FALSE);
      // false lets the dialog's own handling of the change go on.
      return false;
    default:
      return false;
  }
}

LRESULT CALLBACK EditGrid::ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<EditGrid*>(data);
  switch (message) {
    case WM_GETDLGCODE:
      // Enter opens the edit box here instead of pressing the window's default button.
      if (lParam != 0) {
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && !self->rowSelect_)
          return DLGC_WANTMESSAGE;
      }
      // DLGC_WANTCHARS makes typed characters reach WM_CHAR below instead of the dialog's
      // mnemonics.
      return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      // In row-select mode keys keep the list's default behaviour.
      if (self->rowSelect_) break;
      if (wParam == VK_RETURN || wParam == VK_F2) {
        self->BeginEdit(self->SelectedRow(), self->current_);
        return 0;
      }
      // Left and Right change the current column instead of scrolling.
      if (wParam == VK_LEFT || wParam == VK_RIGHT) {
        self->MoveColumn(wParam == VK_LEFT ? -1 : 1);
        return 0;
      }
      break;
    case WM_CHAR:
      // In row-select mode typed characters are swallowed.
      if (self->rowSelect_) return 0;
      // Control characters such as Backspace fall through to the default.
      if (wParam >= L' ') {
        // A typed character opens the edit box on the current cell and goes into it.
        self->BeginEdit(self->SelectedRow(), self->current_);
        // The edit may have been refused, in which case editRow_ is still -1.
        if (self->editRow_ >= 0) {
          // The box is emptied so the typed character replaces the cell's text.
          SetWindowTextW(self->editor_, L"");
          SendMessageW(self->editor_, WM_CHAR, wParam, lParam);
        }
        return 0;
      }
      break;
    case kEditorLeft:
      // The edit ends only if the focus has not come back to the box meanwhile.
      if (GetFocus() != self->editor_) self->EndEdit(false);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
      // The box does not follow a scrolled cell, so scrolling ends the edit first.
      self->EndEdit(false);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK EditGrid::EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<EditGrid*>(data);
  switch (message) {
    case WM_GETDLGCODE:
      // DLGC_WANTALLKEYS makes Enter, Escape and Tab come here instead of going to the dialog.
      return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // Enter keeps the text, Escape drops it.
        self->EndEdit(wParam == VK_ESCAPE);
        return 0;
      }
      if (wParam == VK_UP || wParam == VK_DOWN) {
        // The edit is committed and the selection moves; a row outside the grid is ignored by
        // SelectRow, and no edit reopens.
        const int row = self->editRow_ + (wParam == VK_UP ? -1 : 1);
        self->EndEdit(false);
        self->SelectRow(row);
        return 0;
      }
      if (wParam == VK_TAB) {
        self->EndEdit(false);
        // Tab commits and moves to the next control, or to the previous one while Shift is held.
        SendMessageW(GetParent(self->list_), WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, FALSE);
        return 0;
      }
      break;
    case WM_CHAR: {
      if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_TAB) return 0;  // no beep
      const GridColumn& column = self->columns_[static_cast<std::size_t>(self->editColumn_)];
      if (column.filter) {
        const int length = GetWindowTextLengthW(window);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        GetWindowTextW(window, text.data(), length + 1);
        text.resize(static_cast<std::size_t>(length));
        // The selection is replaced by what is typed: the filter looks at what stays.
        DWORD from = 0, to = 0;
        SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                     reinterpret_cast<LPARAM>(&to));
        if (to > from && to <= text.size()) text.erase(from, to - from);
        // The filter sees the key and the text that stays after the selection is removed; it
        // answers 0 to drop the key or the character to insert, which may differ from the key.
        const wchar_t key = column.filter(static_cast<wchar_t>(wParam), text);
        if (key == 0) return 0;
        wParam = key;
      }
      break;
    }
    case WM_PASTE: {
      // Pasted text goes through the column's key filter, a character at a time.
      if (!self->columns_[static_cast<std::size_t>(self->editColumn_)].filter) break;
      std::wstring pasted;
      if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(window)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
          if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            pasted = chars;
            GlobalUnlock(data);
          }
        }
        CloseClipboard();
      }
      for (wchar_t c : pasted) {
        // Control characters such as line breaks are dropped; each other character goes through
        // WM_CHAR and so through the filter, and returning 0 skips the default paste.
        if (c >= L' ') SendMessageW(window, WM_CHAR, c, 0);
      }
      return 0;
    }
    case WM_KILLFOCUS:
      // Posted rather than handled now, because the focus is still moving when this arrives.
      PostMessageW(self->list_, kEditorLeft, 0, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace feliks::fiscal::settings::win32
