// What the register's settings windows share on Windows: a modal dialog frame with its message
// boxes, hourglass and hints; the table windows' progress bar, timer and "ОК"/"Отмена"; and an
// editable grid (a report list view with grid lines and an in-place edit box). Included only by
// the *_win32.cpp files of this folder.
#pragma once

#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscal/settings_ids.h"
#include "fiscal/settings_views.h"
#include "fiscal/settings_windows.h"
#include "settingsui/win32_controls_win32.h"

namespace feliks::fiscal::settings::win32 {

using settingsui::win32::Font;
using settingsui::win32::Hints;
using settingsui::win32::U8;
using settingsui::win32::W;

// Message boxes over `owner` as the windows show them; AskYesNo is a warning with Yes and No.
void ErrorBox(HWND owner, std::string_view text);
void InformationBox(HWND owner, std::string_view text);
bool WarningYesNo(HWND owner, std::string_view text);

// The hourglass shown over a window while it waits for the register.
class BusyState {
 public:
  void Set(bool busy);
  bool Busy() const { return count_ > 0; }

 private:
  int count_ = 0;
};

// A modal dialog window of its own (class "#32770") with the system's dialog font. The derived
// window creates its controls in its constructor; ShowModal disables the owner and runs the
// messages until End is called.
class DialogWindow {
 public:
  DialogWindow(HWND owner, std::string_view caption);
  virtual ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND Hwnd() const { return dlg_; }
  void ShowModal();

 protected:
  // Events: "ОК"/Enter (ok) or "Отмена"/Esc/the close box; answers whether the window closes.
  virtual bool CloseQuery(bool ok) = 0;
  // Every other message; true when handled (the result goes to DWLP_MSGRESULT).
  virtual bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Called once the window is on the screen.
  virtual void Shown() {}

  void End() { ended_ = true; }
  HFONT DialogFont() const { return font_; }
  HWND Add(const wchar_t* className, std::wstring_view text, DWORD style, int id,
           DWORD exStyle = 0);
  void Hint(HWND control, std::wstring_view text);
  void Place(HWND control, int x, int y, int width, int height);
  // Height of a line of the dialog font, and the width of a text in it.
  int LineHeight() const;
  int TextWidth(std::wstring_view text) const;
  void SetClientSize(int width, int height);

  BusyState busy_;

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

  HWND owner_;
  HWND dlg_ = nullptr;
  HFONT font_ = nullptr;
  std::unique_ptr<Hints> hints_;
  std::vector<std::unique_ptr<std::wstring>> hintTexts_;
  bool ended_ = false;
};

// A window with the IWindowView faces of the presenters.
template <class View>
class PresentedWindow : public DialogWindow, public View {
 public:
  using DialogWindow::DialogWindow;
  void SetBusy(bool busy) override { busy_.Set(busy); }
  void ShowError(std::string_view text) override { ErrorBox(Hwnd(), text); }
  void ShowInformation(std::string_view text) override { InformationBox(Hwnd(), text); }
  bool AskYesNo(std::string_view text) override { return WarningYesNo(Hwnd(), text); }
};

// The table windows: a thin progress bar over "ОК" and "Отмена" at the bottom, the timer that
// starts the reading, and the presenter's read/save pattern behind the buttons.
template <class View>
class TableWindow : public PresentedWindow<View> {
 public:
  TableWindow(HWND owner, std::string_view caption) : PresentedWindow<View>(owner, caption) {}
  void Attach(TableWindowPresenter& presenter) { presenter_ = &presenter; }

  void StartTimer(int milliseconds) override {
    SetTimer(this->Hwnd(), kTimerId, static_cast<UINT>(milliseconds), nullptr);
  }
  void StopTimer() override { KillTimer(this->Hwnd(), kTimerId); }
  void ShowProgress(int position) override {
    SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    ShowWindow(progress_, SW_SHOW);
  }
  void HideProgress() override {
    ShowWindow(progress_, SW_HIDE);
    SendMessageW(progress_, PBM_SETPOS, 0, 0);
    SetWindowLongPtrW(progress_, GWLP_USERDATA, GetWindowLongPtrW(progress_, GWLP_USERDATA) + 1);
  }
  // Only painting runs meanwhile: a click or key waits until the register's work is done.
  void ProcessMessages() override {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) {
      DispatchMessageW(&message);
    }
  }

 protected:
  static constexpr UINT_PTR kTimerId = 1;
  static constexpr int kMargin = 8;
  static constexpr int kProgressHeight = 6;

  // The footer under the content (which ends at `contentBottom`), for a window `width` wide;
  // sets the client size. `okCaption` is the OK button's text.
  void CreateFooter(int width, int contentBottom, std::wstring_view okCaption = L"ОК") {
    progress_ = this->Add(PROGRESS_CLASSW, L"", 0, ids::kProgress);
    this->Place(progress_, kMargin, contentBottom + 4, width - 2 * kMargin, kProgressHeight);
    HWND ok = this->Add(L"BUTTON", okCaption, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
    HWND cancel =
        this->Add(L"BUTTON", L"Отмена", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    this->Hint(ok, L"Сохранить и закрыть");
    this->Hint(cancel, L"Закрыть без сохранения");
    const int buttonWidth =
        std::max(settingsui::win32::ButtonWidth(ok), settingsui::win32::ButtonWidth(cancel));
    const int buttonHeight = std::max(25, this->LineHeight() + 10);
    const int top = contentBottom + 4 + kProgressHeight + 8;
    this->Place(cancel, width - kMargin - buttonWidth, top, buttonWidth, buttonHeight);
    this->Place(ok, width - kMargin - 2 * buttonWidth - 6, top, buttonWidth, buttonHeight);
    this->SetClientSize(width, top + buttonHeight + kMargin);
  }

  bool CloseQuery(bool ok) override { return presenter_ == nullptr || presenter_->CloseQuery(ok); }
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    if (message == WM_TIMER && wParam == kTimerId && presenter_ != nullptr) {
      presenter_->TimerTick();
      result = 0;
      return true;
    }
    return DialogWindow::Handle(message, wParam, lParam, result);
  }
  void Shown() override {
    if (presenter_ != nullptr) presenter_->Shown();
  }

 private:
  TableWindowPresenter* presenter_ = nullptr;
  HWND progress_ = nullptr;
};

// One column of an EditGrid.
struct GridColumn {
  // What a typed character becomes in a cell holding `cell`; 0 drops the key.
  using Filter = std::function<wchar_t(wchar_t key, const std::wstring& cell)>;
  GridColumn(std::wstring caption_, int width_, bool editable_ = false, int maxLength_ = 0,
             Filter filter_ = {}, bool secret_ = false)
      : caption(std::move(caption_)),
        width(width_),
        editable(editable_),
        maxLength(maxLength_),
        filter(std::move(filter_)),
        secret(secret_) {}

  std::wstring caption;
  int width = 0;  // 0: the rest of the grid's width
  bool editable = false;
  int maxLength = 0;  // characters kept as they are typed; 0: no limit
  Filter filter;
  // Passwords: the cells and the edit box show asterisks; Cell gives the text itself.
  bool secret = false;
};

// A grid of text cells: a report list view with grid lines, the first column numbering the rows
// (1..rows), the column headings as the title row when `titles` is set. The current cell of the
// selected row is shown highlighted; F2, Enter, a typed character or a click opens the edit box
// over it; Enter or leaving the box keeps the text, Esc drops it; Left and Right move between
// the editable columns, Up and Down between rows.
class EditGrid {
 public:
  EditGrid(HWND parent, int id, HFONT font, std::vector<GridColumn> columns, int rows, bool titles,
           RECT bounds);
  ~EditGrid();
  EditGrid(const EditGrid&) = delete;
  EditGrid& operator=(const EditGrid&) = delete;

  HWND Hwnd() const { return list_; }
  // row 0..rows-1
  void SetCell(int row, int column, std::wstring_view text);
  std::wstring Cell(int row, int column) const;
  void SetRowSelect(bool wholeRows);
  void SelectRow(int row);
  // Ends an open edit, keeping its text unless `cancel`.
  void EndEdit(bool cancel);
  // WM_NOTIFY from the list (sent to its parent); true when handled.
  bool Notify(const NMHDR& header, LRESULT& result);
  // The outer height that shows `rows` rows (and the title row) without scrolling.
  int HeightFor(int rows) const;
  // The outer width the grid needs to show all its columns beside a vertical scroll bar.
  static int OuterWidth(const std::vector<GridColumn>& columns, bool scrollBar);

 private:
  static LRESULT CALLBACK ListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR data);
  static LRESULT CALLBACK EditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data);
  void BeginEdit(int row, int column);
  int SelectedRow() const;
  void MoveColumn(int step);
  void Redraw(int row);

  HWND list_ = nullptr;
  HWND editor_ = nullptr;
  std::vector<GridColumn> columns_;
  // The texts of secret cells, by row and column (the list shows asterisks).
  std::map<std::pair<int, int>, std::wstring> secrets_;
  int rows_ = 0;
  int current_ = 0;  // current column
  int editRow_ = -1;
  int editColumn_ = -1;
  bool rowSelect_ = false;
};

// Creates `window` over the driver, shows it modally over `owner` and frees it when it closes.
void RunSettingsWindow(TDriver& driver, SettingsWindow window, HWND owner);

}  // namespace feliks::fiscal::settings::win32
