// The settings list window on Windows: a report list view with virtual rows, the description
// box under it and the footer buttons; the two in-place editors live on the list itself. What it
// shows and does comes from TfrmSettingsList.
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

#include "settingsui/control_ids.h"
#include "settingsui/settings_list.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::settingsui::win32 {

namespace {

// The columns' least widths; the name column grows to the widest name (SetRowCount).
constexpr int kColumnWidths[] = {190, 90, 90};
// Room beside a cell's text: the list's own margins, so that no text ends in an ellipsis.
constexpr int kCellPadding = 16;
constexpr const wchar_t* kColumnCaptions[] = {L"Наименование", L"Значение", L"По-умолчанию"};
constexpr int kStatusHeight = 55;
constexpr int kFooterHeight = 41;
constexpr int kMargin = 6;
constexpr int kListHeight = 290;  // at least; taller to show every row (FitRows)
constexpr UINT_PTR kSubclassId = 1;
// Posted by an editor that lost the focus: the edit ends once the focus has settled.
constexpr UINT kEditorLeft = WM_APP + 1;

class SettingsListView final : public ISettingsListView {
 public:
  explicit SettingsListView(HWND owner) : owner_(owner) {
    dlg_ = CreateDialogFrame(owner, W(ids::kSettingsListCaption), 0, 0, &DialogProc, this);
    if (dlg_ == nullptr) throw std::runtime_error("Не удалось создать окно списка настроек");
  }

  ~SettingsListView() override {
    if (dlg_ == nullptr) return;
    RemoveWindowSubclass(list_, &ListProc, kSubclassId);
    RemoveWindowSubclass(edit_, &EditorProc, kSubclassId);
    RemoveWindowSubclass(combo_, &EditorProc, kSubclassId);
    hints_.reset();
    SetWindowLongPtrW(dlg_, DWLP_USER, 0);
    DestroyWindow(dlg_);
  }

  // ---- IFormView -------------------------------------------------------------------------
  void SetText(int id, std::string_view text) override {
    if (HWND control = GetDlgItem(dlg_, id)) SetWindowTextW(control, W(text).c_str());
  }
  void SetVisible(int id, bool visible) override {
    if (HWND control = GetDlgItem(dlg_, id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
  }
  void SetEnabled(int id, bool enabled) override {
    if (HWND control = GetDlgItem(dlg_, id)) EnableWindow(control, enabled);
  }
  void SetBusy(bool busy) override {
    busy_ = std::max(0, busy_ + (busy ? 1 : -1));
    SetCursor(LoadCursorW(nullptr, busy_ > 0 ? IDC_WAIT : IDC_ARROW));
  }
  void ShowError(std::string_view text) override {
    MessageBoxW(dlg_, W(text).c_str(), L"Ошибка", MB_OK | MB_ICONERROR);
  }
  TModalResult ShowModal() override {
    ended_ = false;
    result_ = TModalResult::mrNone;
    if (owner_ != nullptr) EnableWindow(owner_, FALSE);
    ShowWindow(dlg_, SW_SHOW);
    SetForegroundWindow(dlg_);
    SetFocus(list_);
    RunModalLoop(dlg_, ended_);
    // The owner comes back before this window goes, so the activation returns to it.
    if (owner_ != nullptr) EnableWindow(owner_, TRUE);
    ShowWindow(dlg_, SW_HIDE);
    if (owner_ != nullptr) SetActiveWindow(owner_);
    return result_ == TModalResult::mrNone ? TModalResult::mrCancel : result_;
  }

  // ---- ISettingsListView -----------------------------------------------------------------
  void Attach(TfrmSettingsList& presenter) override { presenter_ = &presenter; }
  void SetRowCount(int count) override {
    SendMessageW(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(std::max(0, count)), 0);
    FitNameColumn(count);
    FitRows(count);
  }
  void RedrawRow(int row) override {
    SendMessageW(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(row), static_cast<LPARAM>(row));
    UpdateWindow(list_);
  }
  void RedrawAll() override { InvalidateRect(list_, nullptr, TRUE); }
  int ColumnWidth(int column) const override {
    return static_cast<int>(
        SendMessageW(list_, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  }
  Rect RowBounds(int row) const override {
    RECT rect{};
    rect.left = LVIR_BOUNDS;
    SendMessageW(list_, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rect));
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }
  void ShowEditBox(Rect bounds, std::string_view text, bool secret) override {
    SendMessageW(edit_, EM_SETPASSWORDCHAR, secret ? L'*' : 0, 0);
    SetWindowTextW(edit_, W(text).c_str());
    SetWindowPos(edit_, HWND_TOP, bounds.left, bounds.top, bounds.width, bounds.height,
                 SWP_SHOWWINDOW);
    SetFocus(edit_);
    SendMessageW(edit_, EM_SETSEL, 0, -1);
  }
  void ShowComboBox(Rect bounds, int itemIndex) override {
    SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(itemIndex), 0);
    // The height of a combo box is that of its edit part and its list together; the edit part
    // keeps its own height, which the rows are made as tall as (CreateControls).
    SetWindowPos(combo_, HWND_TOP, bounds.left, bounds.top, bounds.width, bounds.height + 80,
                 SWP_SHOWWINDOW);
    SetFocus(combo_);
  }
  void HideEditors() override {
    ShowWindow(edit_, SW_HIDE);
    ShowWindow(combo_, SW_HIDE);
  }
  std::string EditText() const override {
    const int length = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(edit_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return U8(text);
  }
  int ComboIndex() const override {
    return static_cast<int>(SendMessageW(combo_, CB_GETCURSEL, 0, 0));
  }
  void FocusList() override { SetFocus(list_); }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* self = reinterpret_cast<SettingsListView*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->dlg_ = dialog;
      self->CreateControls();
      return FALSE;
    }
    auto* self = reinterpret_cast<SettingsListView*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr || self->presenter_ == nullptr) return FALSE;
    INT_PTR handled = FALSE;
    Guarded(dialog, [&] { handled = self->Handle(message, wParam, lParam); });
    return handled;
  }

  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
          const TModalResult result = id == IDOK ? TModalResult::mrOk : TModalResult::mrCancel;
          if (presenter_->CloseQuery(result)) End(result);
          return TRUE;
        }
        if (code == 0) {
          presenter_->Command(id);
          return TRUE;
        }
        return FALSE;
      }
      case WM_CLOSE:
        if (presenter_->CloseQuery(TModalResult::mrCancel)) End(TModalResult::mrCancel);
        return TRUE;
      case kEditorLeft:
        presenter_->EditorExit();
        return TRUE;
      case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<NMHDR*>(lParam));
      case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) != list_) return FALSE;
        ShowListMenu(lParam);
        return TRUE;
      case WM_SETCURSOR:
        if (busy_ == 0) return FALSE;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      default:
        return FALSE;
    }
  }

  INT_PTR OnNotify(NMHDR& header) {
    if (header.hwndFrom != list_) return FALSE;
    switch (header.code) {
      case LVN_GETDISPINFOW: {
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
        if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr &&
            info.item.cchTextMax > 0) {
          const std::wstring text = W(presenter_->RowText(info.item.iItem, info.item.iSubItem));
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
        const int selected = static_cast<int>(
            SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (selected != presenter_->Selected()) presenter_->lvSettingsChange(selected);
        return TRUE;
      }
      case NM_DBLCLK:
        presenter_->BeginEdit();
        return TRUE;
      default:
        return FALSE;
    }
  }

  void ShowListMenu(LPARAM position) {
    POINT at{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    if (position == -1) {  // from the keyboard: under the selected row
      const Rect row = RowBounds(std::max(0, presenter_->Selected()));
      at = POINT{row.left + 8, row.top + row.height};
      ClientToScreen(list_, &at);
    }
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ids::kMenuEdit, L"Редактировать");
    AppendMenuW(menu, MF_STRING, ids::kMenuDefault, L"По-умолчанию");
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, dlg_,
                   nullptr);
    DestroyMenu(menu);
  }

  // The list: Enter and F2 start an edit (Enter would otherwise press OK), Esc commits an open
  // one; scrolling ends an edit so the editor never floats over another row.
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<SettingsListView*>(data);
    switch (message) {
      case WM_GETDLGCODE:
        if (lParam != 0) {
          const auto* msg = reinterpret_cast<const MSG*>(lParam);
          if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return DLGC_WANTMESSAGE;
        }
        break;
      case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_F2) {
          Guarded(self->dlg_, [&] {
            self->presenter_->ListKeyDown(wParam == VK_F2 ? ListKey::kF2 : ListKey::kEnter);
          });
          return 0;
        }
        break;
      case WM_VSCROLL:
      case WM_HSCROLL:
      case WM_MOUSEWHEEL:
        Guarded(self->dlg_, [&] { self->presenter_->EndEdit(false); });
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  // The editors: Enter commits, Esc cancels, losing the focus commits.
  static LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<SettingsListView*>(data);
    switch (message) {
      case WM_GETDLGCODE:
        return DefSubclassProc(window, message, wParam, lParam) | DLGC_WANTALLKEYS;
      case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
          // An open drop-down closes first, as everywhere in Windows.
          if (window == self->combo_ && SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != 0) {
            SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
            if (wParam == VK_ESCAPE) return 0;
          }
          Guarded(self->dlg_, [&] {
            self->presenter_->EditorKeyDown(wParam == VK_RETURN ? ListKey::kEnter
                                                                : ListKey::kEscape);
          });
          return 0;
        }
        break;
      case WM_CHAR:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;  // no beep
        break;
      case WM_KILLFOCUS:
        PostMessageW(self->dlg_, kEditorLeft, 0, 0);
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  void CreateControls() {
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    hints_ = std::make_unique<Hints>(dlg_);
    list_ = CreateControl(dlg_, WC_LISTVIEWW, L"",
                          WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | LVS_REPORT | LVS_OWNERDATA |
                              LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                          ids::kSettingsList, font, WS_EX_CLIENTEDGE);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                 LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < 3; ++column) {
      LVCOLUMNW info{};
      info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
      info.pszText = const_cast<wchar_t*>(kColumnCaptions[column]);
      // A caption wider than its column widens it, so every heading reads whole.
      const int captionWidth =
          static_cast<int>(SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0,
                                        reinterpret_cast<LPARAM>(kColumnCaptions[column]))) +
          16;
      info.cx = std::max(kColumnWidths[column], captionWidth);
      info.iSubItem = column;
      SendMessageW(list_, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                   reinterpret_cast<LPARAM>(&info));
    }
    edit_ = CreateControl(list_, L"EDIT", L"", ES_AUTOHSCROLL | WS_BORDER, ids::kEdit, font);
    combo_ = CreateControl(list_, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, ids::kComboEdit,
                           font);
    // Rows as tall as the drop-down list's own (closed) height, so that either editor, laid over
    // a value cell, fits its row and hides nothing of the row below: the list takes its row
    // height from its small images, and a blank image list of that height sets it. The list
    // destroys the image list with itself.
    RECT comboRect{};
    GetWindowRect(combo_, &comboRect);
    if (HIMAGELIST rows =
            ImageList_Create(1, std::max(1L, comboRect.bottom - comboRect.top), ILC_COLOR, 1, 0)) {
      SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rows));
    }
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"False"));
    SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"True"));
    SetWindowSubclass(list_, &ListProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(edit_, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(combo_, &EditorProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));

    status_ = CreateControl(dlg_, L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_SUNKEN,
                            ids::kStatus, font);
    byDefault_ = CreateControl(dlg_, L"BUTTON", L"По-умолчанию",
                               WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, ids::kListDefault, font);
    ok_ = CreateControl(dlg_, L"BUTTON", L"ОК", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        ids::kOK, font);
    cancel_ = CreateControl(dlg_, L"BUTTON", L"Отмена", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                            ids::kCancel, font);
    hints_->Set(byDefault_, L"Установить все значения по-умолчанию");
    hints_->Set(ok_, L"Сохранить и закрыть");
    hints_->Set(cancel_, L"Закрыть без сохранения");
    Layout();
  }

  // The name column as wide as the widest name, so that none ends in "…"; never narrower than
  // its least width, and never so wide that the window leaves the screen.
  void FitNameColumn(int count) {
    if (presenter_ == nullptr) return;
    int widest = 0;
    for (int row = 0; row < count; ++row) {
      const std::wstring name = W(presenter_->RowText(row, 0));
      widest =
          std::max(widest, static_cast<int>(SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0,
                                                         reinterpret_cast<LPARAM>(name.c_str()))));
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_EXSTYLE)));
    const int others = ColumnWidth(1) + ColumnWidth(2);
    const int room = (work.right - work.left) - (frame.right - frame.left) - 2 * kMargin -
                     ListChromeWidth() - others;
    const int width = std::max(ColumnWidth(0), std::min(widest + kCellPadding, room));
    if (width == ColumnWidth(0)) return;
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(width, 0));
    Layout();
  }

  // The list tall enough for every row, so that none has to be scrolled to, as long as the
  // window stays on the screen; never lower than its least height.
  void FitRows(int count) {
    if (count <= 0) return;
    RECT row{};
    row.left = LVIR_BOUNDS;
    if (SendMessageW(list_, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)) == FALSE) return;
    RECT header{};
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0)), &header);
    const int needed = (header.bottom - header.top) + count * (row.bottom - row.top) +
                       4 * GetSystemMetrics(SM_CYEDGE);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dlg_, GWL_EXSTYLE)));
    const int room = (work.bottom - work.top) - (frame.bottom - frame.top) -
                     (3 * kMargin + kStatusHeight + kFooterHeight);
    const int height = std::max(kListHeight, std::min(needed, room));
    if (height == listHeight_) return;
    listHeight_ = height;
    Layout();
  }

  // What the list needs beside its columns: a vertical scroll bar and its sunken edge.
  static int ListChromeWidth() {
    return GetSystemMetrics(SM_CXVSCROLL) + 4 * GetSystemMetrics(SM_CXEDGE);
  }

  // The list shows its three columns whole, beside a vertical scroll bar; the status box under
  // it as wide, the footer under that.
  void Layout() {
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    const int listOuterWidth = ColumnWidth(0) + ColumnWidth(1) + ColumnWidth(2) + ListChromeWidth();
    const int width = listOuterWidth + 2 * kMargin;
    const int height = kMargin + listHeight_ + kMargin + kStatusHeight + kFooterHeight;
    SetClientSizeCentred(dlg_, Size{width, height});
    MoveWindow(list_, kMargin, kMargin, listOuterWidth, listHeight_, FALSE);
    MoveWindow(status_, kMargin, kMargin + listHeight_ + kMargin, listOuterWidth, kStatusHeight,
               FALSE);
    const int buttonHeight = std::max(25, static_cast<int>(MeasureText(dlg_, font, L"Ag").cy) + 10);
    const int buttonTop = height - kFooterHeight + (kFooterHeight - buttonHeight) / 2;
    MoveWindow(byDefault_, kMargin, buttonTop, ButtonWidth(byDefault_), buttonHeight, FALSE);
    const int closeWidth = std::max(ButtonWidth(ok_), ButtonWidth(cancel_));
    MoveWindow(cancel_, width - kMargin - closeWidth, buttonTop, closeWidth, buttonHeight, FALSE);
    MoveWindow(ok_, width - kMargin - 2 * closeWidth - 6, buttonTop, closeWidth, buttonHeight,
               FALSE);
  }

  void End(TModalResult result) {
    result_ = result;
    ended_ = true;
  }

  HWND owner_ = nullptr;
  HWND dlg_ = nullptr;
  HWND list_ = nullptr;
  HWND edit_ = nullptr;
  HWND combo_ = nullptr;
  HWND status_ = nullptr;
  HWND byDefault_ = nullptr;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
  int listHeight_ = kListHeight;
  std::unique_ptr<Hints> hints_;
  TfrmSettingsList* presenter_ = nullptr;
  int busy_ = 0;
  bool ended_ = false;
  TModalResult result_ = TModalResult::mrNone;
};

}  // namespace

std::unique_ptr<ISettingsListView> CreateSettingsListView(HWND owner) {
  return std::make_unique<SettingsListView>(owner);
}

}  // namespace feliks::settingsui::win32
