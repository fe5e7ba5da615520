// The common settings window on Windows: a dialog with the yellow header band, the tab control
// holding the device pages and the information tab, and the footer buttons. What it shows and
// does comes from TfrmCommonSettings; this file only places controls and forwards events.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "settingsui/common_settings.h"
#include "settingsui/control_ids.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::settingsui::win32 {

namespace {

// Builds and runs the modal Windows dialog that TfrmCommonSettings drives through
// ICommonSettingsView: the presenter sets texts, visibility, enabled state and hints by control
// id, and the view sends WM_COMMAND, close requests and context help back to it. The presenter
// must be given through Attach before any command reaches it; until then WM_COMMAND is ignored and
// the close box ends the dialog as Cancel without asking. Device page windows sit in pageWindows_
// in the same order as their tabs, with the information tab always last, and Layout places them
// all on the tab control's display area while ShowSelectedPage shows only the current one. The
// "Дополнительно" menu is held as data and turned into a real popup menu only each time it is
// shown.
constexpr COLORREF kHeaderColour = RGB(255, 198, 0);  // colour value 50943
constexpr int kHeaderHeight = 36;
constexpr int kFooterHeight = 53;
constexpr int kContentBorder = 4;  // between the window's edge and the tab control
constexpr Size kInitialClient{324, 375};
constexpr int kInfoCaptionWidth = 90;
constexpr int kLogoSize = 32;
// A page's own hint for the context help of its controls: a window property holding a
// NUL-terminated UTF-16 text that the page keeps alive while its window exists.
constexpr const wchar_t* kHintProperty = L"FeliksHint";

// One entry of the "Дополнительно" menu kept as data, so SetText, SetVisible and SetEnabled on a
// menu id only change this record; PopupMenu builds the real menu from it each time.
struct MenuEntry {
  int id = 0;  // 0: a separator
  std::wstring caption;
  bool visible = true;
  bool enabled = true;
};

// Pairs a bold caption control with its value control; both are children of the information page,
// so Control finds them there by id once the dialog has no child with that id.
struct InfoRow {
  int captionId;
  const wchar_t* caption;
  int valueId;
};
// Array order is the top-to-bottom row order; LayoutInfoPage stretches the row whose value is
// kContactInfo down to the page bottom.
constexpr InfoRow kInfoRows[] = {
    {ids::kTypeCaption, L"Тип:", ids::kTypeInfo},
    {ids::kModelCaption, L"Модель:", ids::kModelInfo},
    {ids::kVersionCaption, L"Версия:", ids::kVersionInfo},
    {ids::kDeveloperCaption, L"Разработчик:", ids::kDeveloperInfo},
    {ids::kDescriptionCaption, L"Описание:", ids::kDescriptionInfo},
    {ids::kContactCaption, L"Контактная информация:", ids::kContactInfo},
};

// The buffer is one wider for the NUL that GetWindowTextW writes, then trimmed to the reported
// length; a control with no text gives an empty string.
std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

class CommonSettingsView final : public ICommonSettingsView {
 public:
  // DialogProc takes `this` from the WM_INITDIALOG parameter to bind the object and create the
  // controls; a null dialog handle throws, so a constructed view always has its dialog.
  explicit CommonSettingsView(HWND owner) {
    dlg_ = CreateDialogFrame(owner, W(ids::kCommonCaption), DS_CONTEXTHELP, WS_EX_CONTEXTHELP,
                             &DialogProc, this);
    if (dlg_ == nullptr) throw std::runtime_error("Не удалось создать окно настроек");
  }

  // The popup and hints go while the dialog still exists; DWLP_USER is cleared before
  // DestroyWindow so messages sent during destruction find no object and DialogProc answers FALSE
  // instead of calling into this view.
  ~CommonSettingsView() override {
    popup_.Close();
    hints_.reset();
    if (dlg_ != nullptr) {
      SetWindowLongPtrW(dlg_, DWLP_USER, 0);
      DestroyWindow(dlg_);
    }
  }

  // ---- IFormView -------------------------------------------------------------------------
  void SetText(int id, std::string_view text) override {
    // Menu ids are looked up first: a menu entry only gets its stored caption, seen the next time
    // the menu pops up.
    if (MenuEntry* entry = FindMenu(id)) {
      entry->caption = W(text);
      return;
    }
    HWND control = Control(id);
    if (control == nullptr) return;
    SetWindowTextW(control, W(text).c_str());
    // A value on the information page can change its row's height, so the page is laid out again,
    // which may also make the window taller.
    if (GetParent(control) == infoPage_) LayoutInfoPage();
  }
  void SetVisible(int id, bool visible) override {
    if (MenuEntry* entry = FindMenu(id)) {
      entry->visible = visible;
    } else if (HWND control = Control(id)) {
      ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
    }
  }
  void SetEnabled(int id, bool enabled) override {
    if (MenuEntry* entry = FindMenu(id)) {
      entry->enabled = enabled;
    } else if (HWND control = Control(id)) {
      EnableWindow(control, enabled);
    }
  }
  void SetBusy(bool busy) override {
    // busy_ counts open SetBusy(true) calls and never drops below zero. Example: true, true, false
    // leaves 1, so the wait cursor stays.
    busy_ = std::max(0, busy_ + (busy ? 1 : -1));
    SetCursor(LoadCursorW(nullptr, busy_ > 0 ? IDC_WAIT : IDC_ARROW));
  }
  void ShowError(std::string_view text) override {
    MessageBoxW(dlg_, W(text).c_str(), L"Ошибка", MB_OK | MB_ICONERROR);
  }
  // The size and layout are applied again before showing; RunModalLoop dispatches until End sets
  // ended_, handing each key message to SwitchTabByKey first.
  TModalResult ShowModal() override {
    ended_ = false;
    result_ = TModalResult::mrNone;
    SetClientSizeCentred(dlg_, client_);
    Layout();
    ShowWindow(dlg_, SW_SHOW);
    SetForegroundWindow(dlg_);
    SetFocus(tab_);
    RunModalLoop(dlg_, ended_, &popup_, [this](const MSG& key) { return SwitchTabByKey(key); });
    popup_.Close();
    if (result_ == TModalResult::mrNone) {
      // The thread is quitting: the window closes as by Cancel.
      if (presenter_ != nullptr)
        Guarded(dlg_, [&] { presenter_->CloseQuery(TModalResult::mrCancel); });
      // Whatever CloseQuery answers here, the result is mrCancel.
      result_ = TModalResult::mrCancel;
    }
    return result_;
  }

  // ---- ICommonSettingsView ---------------------------------------------------------------
  void Attach(TfrmCommonSettings& presenter) override { presenter_ = &presenter; }
  void AddPageTab(TfrmBaseSettings& page) override {
    // The information tab is always last, so a page goes just before it. Example: tabs [A, Info]
    // give count 2 and index 1, ending as [A, B, Info].
    const int index = TabCount() - 1;  // before the information tab
    std::wstring caption = W(page.Caption());
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    SendMessageW(tab_, TCM_INSERTITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
    HWND window = reinterpret_cast<HWND>(
        page.CreatePageWindow(reinterpret_cast<framework::WindowHandle>(dlg_)));
    // A null window still takes a slot so pageWindows_[i] keeps matching tab i.
    pageWindows_.insert(pageWindows_.begin() + index, window);
    if (window != nullptr) {
      // Tab order: the tab control, its pages, then the footer.
      HWND after = tab_;
      for (int i = 0; i < index; ++i) {
        if (pageWindows_[static_cast<std::size_t>(i)] != nullptr) {
          after = pageWindows_[static_cast<std::size_t>(i)];
        }
      }
      // WS_EX_CONTROLPARENT lets Tab walk into the page's own controls; context id 0 makes
      // OnHelp's walk reach IsPageWindow and use the page-control help.
      SetWindowLongPtrW(window, GWL_EXSTYLE,
                        GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
      SetWindowContextHelpId(window, 0);
      SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Layout();
    // The new page's window stays hidden unless its tab is the selected one.
    ShowSelectedPage();
  }
  int TabCount() const override {
    return static_cast<int>(SendMessageW(tab_, TCM_GETITEMCOUNT, 0, 0));
  }
  void SetActiveTab(int index) override {
    SendMessageW(tab_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    ShowSelectedPage();
  }
  Size ClientSize() const override { return client_; }
  void SetClientSize(Size size) override {
    client_ = size;
    SetClientSizeCentred(dlg_, client_);
    Layout();
  }
  // Measures a trial 400×400 rectangle with TCM_ADJUSTRECT: the border is the larger side inset,
  // the tab strip height is both vertical insets minus two borders, never below zero. Example:
  // insets left 4, right 4, top 24, bottom 4 give border 4 and height 24 + 4 − 8 = 20.
  PageFrameMetrics FrameMetrics() const override {
    RECT outer{0, 0, 400, 400};
    RECT inner = outer;
    SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&inner));
    PageFrameMetrics metrics;
    metrics.contentBorder = kContentBorder;
    metrics.tabBorder = std::max<int>(inner.left, outer.right - inner.right);
    metrics.tabHeight =
        std::max<int>(0, inner.top + (outer.bottom - inner.bottom) - 2 * metrics.tabBorder);
    return metrics;
  }
  // The text is stored in hintTexts_, which keeps it alive for Hints and lets OnHelp find it; an
  // id with no control is ignored.
  void SetHint(int id, std::string_view hint) override {
    HWND control = Control(id);
    if (control == nullptr) return;
    hintTexts_[control] = W(hint);
    hints_->Set(control, hintTexts_[control]);
  }
  void AddMenuSeparator() override { menu_.push_back(MenuEntry{}); }
  void AddMenuItem(int command, std::string_view caption) override {
    menu_.push_back(MenuEntry{command, W(caption)});
  }
  Rect ScreenRect(int id) const override {
    RECT rect{};
    GetWindowRect(Control(id), &rect);
    return Rect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  }
  // Hidden entries are skipped and a separator is emitted only between two shown items: a
  // separator entry sets the pending flag only after some item was shown, and it is written before
  // the next shown item. Example: Reset hidden, Test, List, separator, Help gives Test, List,
  // line, Help; with Help hidden there is no line.
  void PopupMenu(Point screen) override {
    HMENU menu = CreatePopupMenu();
    bool separatorPending = false;
    bool any = false;
    for (const MenuEntry& entry : menu_) {
      if (!entry.visible) continue;
      if (entry.id == 0) {
        separatorPending = any;
        continue;
      }
      if (separatorPending) AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      separatorPending = false;
      any = true;
      AppendMenuW(menu, MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED),
                  static_cast<UINT_PTR>(entry.id), entry.caption.c_str());
    }
    // The chosen command arrives as WM_COMMAND, like a test program's.
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, screen.x, screen.y, 0, dlg_,
                   nullptr);
    // The menu is built anew on every call, so it is destroyed as soon as tracking ends.
    DestroyMenu(menu);
  }
  void OpenUrl(std::string_view url) override {
    ShellExecuteW(dlg_, L"open", W(url).c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
  }
  // When the help viewer cannot show the file, the shell opens it with its registered handler.
  void OpenHelpFile(std::string_view path) override {
    const std::wstring file = W(path);
    if (!HelpViewerShowFile(dlg_, file)) {
      ShellExecuteW(dlg_, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
  }
  // A popup of any other kind shows nothing.
  void ShowHelpPopup(const HelpPopup& popup) override {
    const POINT at{popup.at.x, popup.at.y};
    if (popup.kind == HelpPopup::kText) popup_.Show(dlg_, W(popup.text), at);
    if (popup.kind == HelpPopup::kHelpFileTopic) {
      HelpViewerPopup(dlg_, W(popup.helpFile), popup.topic, at);
    }
  }
  std::unique_ptr<ISettingsListView> CreateSettingsListView() override {
    return win32::CreateSettingsListView(dlg_);
  }

 private:
  // WM_INITDIALOG stores the view in DWLP_USER and creates the controls; returning FALSE leaves
  // the focus to ShowModal, which sets it on the tabs. Messages arriving before that or after the
  // destructor cleared the pointer are left to the default handling, and the rest run inside
  // Guarded.
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      auto* self = reinterpret_cast<CommonSettingsView*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->dlg_ = dialog;
      self->CreateControls();
      return FALSE;
    }
    auto* self = reinterpret_cast<CommonSettingsView*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    INT_PTR handled = FALSE;
    Guarded(dialog, [&] { handled = self->Handle(message, wParam, lParam); });
    return handled;
  }

  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (presenter_ == nullptr) return FALSE;
        // OK and Cancel both ask CloseQuery, and the loop ends only when it agrees, so a page
        // refusing its values keeps the window open; IDCANCEL is checked without a code so Esc
        // takes this path too.
        if (id == IDOK && code == BN_CLICKED) {
          if (presenter_->CloseQuery(TModalResult::mrOk)) End(TModalResult::mrOk);
          return TRUE;
        }
        if (id == IDCANCEL) {
          if (presenter_->CloseQuery(TModalResult::mrCancel)) End(TModalResult::mrCancel);
          return TRUE;
        }
        // BN_CLICKED is 0, so clicks and menu commands land here; other notifications with a
        // non-zero code fall through unhandled.
        if (code == 0) {  // a button, a menu command or a click on the logo
          presenter_->Command(id);
          return TRUE;
        }
        return FALSE;
      }
      case WM_CLOSE:
        // Before Attach there is no one to ask, so the close box ends the dialog at once.
        if (presenter_ == nullptr || presenter_->CloseQuery(TModalResult::mrCancel)) {
          End(TModalResult::mrCancel);
        }
        return TRUE;
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == tab_ && header->code == TCN_SELCHANGE) ShowSelectedPage();
        return FALSE;
      }
      // The band, the logo and its two labels paint on the header colour with black text; every
      // other static control keeps the default look.
      case WM_CTLCOLORSTATIC: {
        HWND control = reinterpret_cast<HWND>(lParam);
        if (control != header_ && control != logo_ && control != modelName_ &&
            control != version_) {
          return FALSE;
        }
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, kHeaderColour);
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<INT_PTR>(headerBrush_.get());
      }
      case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->hwndItem != logo_) return FALSE;
        DrawLogo(*item);
        return TRUE;
      }
      // While busy the wait cursor shows everywhere; otherwise only the logo gets the hand.
      // DWLP_MSGRESULT TRUE stops the default handling from setting the cursor again.
      case WM_SETCURSOR: {
        HWND over = reinterpret_cast<HWND>(wParam);
        if (busy_ == 0 && over != logo_) return FALSE;
        SetCursor(LoadCursorW(nullptr, busy_ > 0 ? IDC_WAIT : IDC_HAND));
        SetWindowLongPtrW(dlg_, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      case WM_HELP:
        OnHelp(*reinterpret_cast<const HELPINFO*>(lParam));
        return TRUE;
      default:
        return FALSE;
    }
  }

  // Runs once from WM_INITDIALOG. The tab control starts with the information tab alone, so every
  // device tab added later goes in front of it.
  void CreateControls() {
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    boldFont_ = BoldFont(font);
    logoFont_ = Font(CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, L"Tahoma"));
    hints_ = std::make_unique<Hints>(dlg_);
    SetWindowContextHelpId(dlg_, ids::kHelpWindow);

    // Creation order is the Tab order: the pages, then the footer.
    tab_ =
        CreateControl(dlg_, WC_TABCONTROLW, L"",
                      WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE, ids::kPages, font);
    SetWindowContextHelpId(tab_, ids::kHelpPages);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::wstring infoCaption = W(texts::kInfoTab);
    item.pszText = infoCaption.data();
    SendMessageW(tab_, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));

    // Labels only: nothing on it takes the focus, so it is no control parent for the dialog
    // manager's Tab walk.
    infoPage_ = CreateControl(dlg_, L"STATIC", L"", WS_VISIBLE | WS_CLIPCHILDREN | SS_LEFT,
                              ids::kInfoPage, font);
    for (const InfoRow& row : kInfoRows) {
      CreateControl(infoPage_, L"STATIC", row.caption, WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                    row.captionId, boldFont_.get());
      CreateControl(infoPage_, L"STATIC", L"", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, row.valueId,
                    font);
    }

    more_ = CreateControl(dlg_, L"BUTTON", L"Дополнительно",
                          WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, ids::kAdditionally, font);
    ok_ = CreateControl(dlg_, L"BUTTON", L"ОК", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                        ids::kOK, font);
    cancel_ = CreateControl(dlg_, L"BUTTON", L"Отмена", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                            ids::kCancel, font);
    SetWindowContextHelpId(more_, ids::kHelpAdditionally);
    SetWindowContextHelpId(ok_, ids::kHelpOK);
    SetWindowContextHelpId(cancel_, ids::kHelpCancel);
    SetHintOf(more_, L"Дополнительные функции");
    SetHintOf(ok_, L"Сохранить и закрыть");
    SetHintOf(cancel_, L"Закрыть без сохранения");

    logo_ = CreateControl(dlg_, L"STATIC", L"", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, ids::kLogo,
                          font);
    modelName_ = CreateControl(dlg_, L"STATIC", L"",
                               WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS,
                               ids::kModelName, boldFont_.get());
    version_ = CreateControl(dlg_, L"STATIC", L"",
                             WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_ENDELLIPSIS,
                             ids::kDriverVersion, font);
    // The band lies under its labels.
    header_ = CreateControl(dlg_, L"STATIC", L"", WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFT,
                            ids::kHeader, font);
    SetWindowPos(header_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    menu_ = {
        {ids::kMenuReset, L"Установить значения по-умолчанию"},
        {ids::kMenuDeviceTest, L"Выполнить тест устройства"},
        {ids::kMenuSettingsList, L"Показать полный список настроек"},
        {},
        {ids::kMenuHelp, L"Справка"},
    };
    // client_ is still the initial size here; ShowModal applies it again before showing.
    SetClientSizeCentred(dlg_, client_);
    Layout();
  }

  void SetHintOf(HWND control, const wchar_t* hint) {
    hintTexts_[control] = hint;
    hints_->Set(control, hint);
  }

  // Does nothing until CreateControls has made the tab control. With width 324 the logo sits at 4,
  // 2 (32 centred in 36), the labels start at 44 and are 274 wide; the tab control gets height 375
  // − 36 − 53 = 286.
  void Layout() {
    if (tab_ == nullptr) return;
    const int width = client_.width;
    const int height = client_.height;
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    const int line = MeasureText(dlg_, boldFont_.get(), L"Ag").cy;

    MoveWindow(header_, 0, 0, width, kHeaderHeight, TRUE);
    MoveWindow(logo_, 4, (kHeaderHeight - kLogoSize) / 2, kLogoSize, kLogoSize, TRUE);
    const int textLeft = 4 + kLogoSize + 8;
    const int textWidth = std::max(10, width - textLeft - 6);
    MoveWindow(modelName_, textLeft, 2, textWidth, line, TRUE);
    MoveWindow(version_, textLeft, kHeaderHeight - 2 - MeasureText(dlg_, font, L"Ag").cy, textWidth,
               line, TRUE);

    MoveWindow(tab_, kContentBorder, kHeaderHeight, width - 2 * kContentBorder,
               height - kHeaderHeight - kFooterHeight, TRUE);
    RECT display{};
    GetClientRect(tab_, &display);
    SendMessageW(tab_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    // The display area is in the tab control's coordinates, but the pages are children of the
    // dialog, so it is mapped into dialog coordinates before placing them.
    MapWindowPoints(tab_, dlg_, reinterpret_cast<POINT*>(&display), 2);
    const int pageWidth = display.right - display.left;
    const int pageHeight = display.bottom - display.top;
    for (HWND page : pageWindows_) {
      if (page != nullptr) MoveWindow(page, display.left, display.top, pageWidth, pageHeight, TRUE);
    }
    MoveWindow(infoPage_, display.left, display.top, pageWidth, pageHeight, TRUE);

    // Buttons are at least 25 high and centred in the footer: with 25 and height 375 the top is
    // 322 + 14 = 336. OK and Cancel share the wider of their widths, Cancel at the right edge and
    // OK 6 to its left.
    const int buttonHeight = std::max<int>(25, MeasureText(dlg_, font, L"Ag").cy + 10);
    const int buttonTop = height - kFooterHeight + (kFooterHeight - buttonHeight) / 2;
    MoveWindow(more_, 8, buttonTop, ButtonWidth(more_), buttonHeight, TRUE);
    const int closeWidth = std::max(ButtonWidth(ok_), ButtonWidth(cancel_));
    MoveWindow(cancel_, width - 8 - closeWidth, buttonTop, closeWidth, buttonHeight, TRUE);
    MoveWindow(ok_, width - 8 - 2 * closeWidth - 6, buttonTop, closeWidth, buttonHeight, TRUE);
    LayoutInfoPage();
    InvalidateRect(dlg_, nullptr, TRUE);
  }

  // Six rows: a bold caption 90 wide and its value wrapped beside it; the contact text fills the
  // rest. A text taller than the tab makes the window taller.
  void LayoutInfoPage() {
    // Each row moves down by the taller of caption and value plus 6, and the contact value
    // stretches to 8 above the page bottom. When the rows run past the page the client grows by
    // the difference, e.g. rows ending at 270 on a 250-high page grow it by 22; growing_ stops the
    // SetClientSize → Layout → LayoutInfoPage call from growing again, and a page with no height
    // yet is left alone.
    RECT page{};
    GetClientRect(infoPage_, &page);
    const HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg_, WM_GETFONT, 0, 0));
    const int left = 8;
    const int valueLeft = left + kInfoCaptionWidth + 6;
    const int valueWidth = std::max<int>(40, page.right - valueLeft - 8);
    int top = 8;
    for (const InfoRow& row : kInfoRows) {
      HWND caption = GetDlgItem(infoPage_, row.captionId);
      HWND value = GetDlgItem(infoPage_, row.valueId);
      const int captionHeight = static_cast<int>(
          MeasureText(caption, boldFont_.get(), row.caption, kInfoCaptionWidth).cy);
      int valueHeight =
          static_cast<int>(MeasureText(value, font, WindowText(value), valueWidth).cy);
      const bool last = row.valueId == ids::kContactInfo;
      const int needed = std::max(captionHeight, valueHeight);
      if (last) valueHeight = std::max<int>(needed, page.bottom - top - 8);
      MoveWindow(caption, left, top, kInfoCaptionWidth, captionHeight, TRUE);
      MoveWindow(value, valueLeft, top, valueWidth, std::max(valueHeight, captionHeight), TRUE);
      top += needed + 6;
    }
    const int missing = top + 2 - page.bottom;
    if (missing > 0 && page.bottom > 0 && !growing_) {
      growing_ = true;
      SetClientSize(Size{client_.width, client_.height + missing});
      growing_ = false;
    }
  }

  // Page i is shown only while tab i is selected, and the information page only while the last tab
  // is.
  void ShowSelectedPage() {
    const int selected = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
    for (std::size_t i = 0; i < pageWindows_.size(); ++i) {
      if (pageWindows_[i] != nullptr) {
        ShowWindow(pageWindows_[i], static_cast<int>(i) == selected ? SW_SHOW : SW_HIDE);
      }
    }
    ShowWindow(infoPage_, selected == TabCount() - 1 ? SW_SHOW : SW_HIDE);
  }

  // Ctrl+Tab and Ctrl+Shift+Tab: the next and the previous tab, round the end, as in every
  // tabbed Windows dialog (the dialog manager would take them for Tab and Shift+Tab). The tab
  // control tells its owner as a click would; a focus left on the hidden page goes to the tabs.
  bool SwitchTabByKey(const MSG& key) {
    // GetKeyState is negative while a key is held; anything but Ctrl+Tab returns false so the
    // modal loop handles it normally.
    if (key.message != WM_KEYDOWN || key.wParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0) {
      return false;
    }
    const int count = TabCount();
    // With one tab the key is swallowed and nothing changes.
    if (count < 2) return true;
    const int selected = static_cast<int>(SendMessageW(tab_, TCM_GETCURSEL, 0, 0));
    // Stepping by count − 1 goes back one modulo count. Example: three tabs, from tab 0, (0 + 2) %
    // 3 = 2, the last tab.
    const int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
    NMHDR header{tab_, static_cast<UINT_PTR>(ids::kPages), static_cast<UINT>(TCN_SELCHANGING)};
    // TCN_SELCHANGING is sent to the dialog as the tab control itself would; a non-zero answer
    // keeps the current tab.
    if (SendMessageW(dlg_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)) != 0) {
      return true;  // the page keeps the focus
    }
    SendMessageW(tab_, TCM_SETCURSEL, static_cast<WPARAM>((selected + step) % count), 0);
    header.code = static_cast<UINT>(TCN_SELCHANGE);
    SendMessageW(dlg_, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    // A focus left on the page just hidden would be invisible, so it moves to the tab control.
    HWND focus = GetFocus();
    if (focus == nullptr || !IsWindowVisible(focus)) SetFocus(tab_);
    return true;
  }

  bool IsPageWindow(HWND window) const {
    return window == infoPage_ ||
           std::find(pageWindows_.begin(), pageWindows_.end(), window) != pageWindows_.end();
  }

  // F1 help uses the focused control; otherwise it is the window HELPINFO names. The first walk up
  // the parents finds a help context, the second a hint from hintTexts_ or a page's own property,
  // jumping from a page window to the tab control and stopping there. The popup anchors at the
  // control's top-left, or the tab control's when there is none.
  void OnHelp(const HELPINFO& info) {
    HWND control =
        info.iContextType == HELPINFO_WINDOW ? static_cast<HWND>(info.hItemHandle) : nullptr;
    if (GetKeyState(VK_F1) < 0) {  // F1: the focused control
      HWND focus = GetFocus();
      if (focus != nullptr && IsChild(dlg_, focus)) control = focus;
    }
    // The first help context up the parents; the pages' controls belong to the page control.
    int context = ids::kHelpWindow;
    for (HWND walk = control; walk != nullptr && walk != dlg_; walk = GetParent(walk)) {
      if (const DWORD id = GetWindowContextHelpId(walk); id != 0) {
        context = static_cast<int>(id);
        break;
      }
      if (IsPageWindow(walk)) {
        context = ids::kHelpPages;
        break;
      }
    }
    std::wstring hint;
    for (HWND walk = control; walk != nullptr && walk != dlg_;
         walk = IsPageWindow(walk) ? tab_ : GetParent(walk)) {
      if (auto it = hintTexts_.find(walk); it != hintTexts_.end()) {
        hint = it->second;
        break;
      }
      if (const auto* own = static_cast<const wchar_t*>(GetPropW(walk, kHintProperty))) {
        hint = own;
        break;
      }
      if (walk == tab_) break;
    }
    RECT bounds{};
    GetWindowRect(control != nullptr ? control : tab_, &bounds);
    const HelpPopup popup = presenter_->FormHelp(context, Point{info.MousePos.x, info.MousePos.y},
                                                 U8(hint), Point{bounds.left, bounds.top});
    ShowHelpPopup(popup);
  }

  // Draws a dark disc without outline inset by 1 on the band colour, with the letter in the header
  // colour centred on it. The old brush is put back before DeleteObject, since GDI does not delete
  // an object still selected into a DC.
  void DrawLogo(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    FillRect(dc, &rect, headerBrush_.get());
    HBRUSH disc = CreateSolidBrush(RGB(40, 40, 40));
    HGDIOBJ oldBrush = SelectObject(dc, disc);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(disc);
    HGDIOBJ oldFont = SelectObject(dc, logoFont_.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kHeaderColour);
    DrawTextW(dc, L"Ф", 1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }

  // The dialog's own children come first, then the information page's rows.
  HWND Control(int id) const {
    if (HWND control = GetDlgItem(dlg_, id)) return control;
    return infoPage_ != nullptr ? GetDlgItem(infoPage_, id) : nullptr;
  }

  // Id 0 marks separators, which are never returned.
  MenuEntry* FindMenu(int id) {
    for (MenuEntry& entry : menu_) {
      if (entry.id == id && id != 0) return &entry;
    }
    return nullptr;
  }

  // Only sets the flags; RunModalLoop sees ended_ and returns, and ShowModal hands back result_.
  void End(TModalResult result) {
    result_ = result;
    ended_ = true;
  }

  HWND dlg_ = nullptr;
  HWND tab_ = nullptr;
  HWND infoPage_ = nullptr;
  HWND header_ = nullptr;
  HWND logo_ = nullptr;
  HWND modelName_ = nullptr;
  HWND version_ = nullptr;
  HWND more_ = nullptr;
  HWND ok_ = nullptr;
  HWND cancel_ = nullptr;
  std::vector<HWND> pageWindows_;  // one per device page, null when the page has no window
  std::unique_ptr<Hints> hints_;
  // Owns the hint texts given to Hints and lets OnHelp map a control to its hint.
  std::map<HWND, std::wstring> hintTexts_;
  Font boldFont_;
  Font logoFont_;
  // Shared by the band, its labels and the logo's background.
  Brush headerBrush_{kHeaderColour};
  std::vector<MenuEntry> menu_;
  TextPopup popup_;
  // Not owned; set by Attach.
  TfrmCommonSettings* presenter_ = nullptr;
  // The wanted client size, applied by ShowModal and SetClientSize and grown by LayoutInfoPage.
  Size client_ = kInitialClient;
  int busy_ = 0;
  // True only during LayoutInfoPage's own SetClientSize call.
  bool growing_ = false;
  bool ended_ = false;
  TModalResult result_ = TModalResult::mrNone;
};

}  // namespace

// Throws when the dialog cannot be created, so no view without a window is returned.
std::unique_ptr<ICommonSettingsView> CreateCommonSettingsView(HWND owner) {
  return std::make_unique<CommonSettingsView>(owner);
}

}  // namespace feliks::settingsui::win32
