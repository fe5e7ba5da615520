// The page "Параметры" on Windows: a child dialog on its tab of the common settings window with
// the connection group (port selector, speed, password, "Проверка связи") and the group of
// buttons that open the register's windows. What the buttons do comes from TfrmSettings.
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <algorithm>
#include <array>
#include <memory>

#include "device/ports_combo_box_win32.h"
#include "fiscal/driver.h"
#include "fiscal/settings_controls_win32.h"
#include "fiscal/settings_ids.h"
#include "fiscal/settings_page.h"

namespace feliks::fiscal::settings {

namespace {

using namespace win32;
namespace sw = settingsui::win32;

// The context help of the common window shows this property of a page's control as its hint.
constexpr const wchar_t* kHintProperty = L"FeliksHint";
constexpr int kMargin = 8;
constexpr int kGroupTop = 18;  // from a group box's top to its first row
constexpr int kRowGap = 6;

struct DeviceButton {
  int id;
  const wchar_t* caption;
  const wchar_t* hint;
};
constexpr std::array<DeviceButton, 6> kDeviceButtons = {{
    {ids::kCommonParams, L"Основные параметры", L"Основные параметры работы ФР"},
    {ids::kHeaderFooter, L"Вид чека", L"Шапка и подвал чека"},
    {ids::kSetDateTime, L"Изменить дату и время", L"Изменить дату и время ФР"},
    {ids::kReports, L"Отчеты", L"Печать отчетов, закрытие смены"},
    {ids::kTaxes, L"Отделы/Налоги", L"Ставки налогов в отделах"},
    {ids::kOperators, L"Операторы и пароли", L"Имена и пароли кассиров"},
}};

class SettingsPageWin32 final : public ISettingsPageView, public TfrmSettings {
 public:
  explicit SettingsPageWin32(framework::TBaseDevice& device)
      : TfrmSettings(static_cast<TDriver&>(device), *this),
        FDriver(static_cast<TDriver&>(device)) {}

  ~SettingsPageWin32() override {
    ports_.reset();  // the probe stops before its window goes
    hints_.reset();
    if (page_ != nullptr) {
      SetWindowLongPtrW(page_, DWLP_USER, 0);
      DestroyWindow(page_);
    }
  }

  framework::WindowHandle CreatePageWindow(framework::WindowHandle parent) override {
    page_ = sw::CreateChildDialog(reinterpret_cast<HWND>(parent), ids::kPage, &Proc, this);
    if (page_ == nullptr) return 0;
    CreateControls();
    return reinterpret_cast<framework::WindowHandle>(page_);
  }

  // ---- ISettingsPageView -------------------------------------------------------------------
  void SetBusy(bool busy) override { busy_.Set(busy); }
  void ShowError(std::string_view text) override { ErrorBox(Root(), text); }
  void ShowInformation(std::string_view text) override { InformationBox(Root(), text); }
  bool AskYesNo(std::string_view text) override { return WarningYesNo(Root(), text); }
  int SelectedPort() const override { return ports_ != nullptr ? ports_->PortNumber() : -1; }
  void SelectPort(int port) override {
    if (ports_ != nullptr) ports_->SetPortNumber(port);  // 1..256 only
  }
  bool VirtualSelected() const override { return ports_ != nullptr && ports_->VirtualSelected(); }
  void SelectVirtual() override {
    if (ports_ != nullptr) ports_->SelectVirtualPort();
  }
  int BaudRateIndex() const override {
    return static_cast<int>(SendMessageW(baud_, CB_GETCURSEL, 0, 0));
  }
  void SetBaudRateIndex(int index) override {
    SendMessageW(baud_, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  std::string PasswordText() const override {
    const int length = GetWindowTextLengthW(password_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(password_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return U8(text);
  }
  void SetPasswordText(std::string_view text) override {
    SetWindowTextW(password_, W(text).c_str());
  }
  void ShowWindow(SettingsWindow window) override { RunSettingsWindow(FDriver, window, Root()); }

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      return FALSE;
    }
    auto* self = reinterpret_cast<SettingsPageWin32*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    INT_PTR handled = FALSE;
    sw::Guarded(dialog, [&] { handled = self->Handle(message, wParam, lParam); });
    return handled;
  }

  static bool IsLabel(HWND control) {
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    return lstrcmpiW(name, L"Static") == 0;
  }

  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETCURSOR && busy_.Busy()) {
      SetCursor(LoadCursorW(nullptr, IDC_WAIT));
      SetWindowLongPtrW(page_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    if (message == WM_CTLCOLORSTATIC && IsLabel(reinterpret_cast<HWND>(lParam))) {
      // The labels lie on the tab's own background, whatever colour the theme gives it.
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    switch (LOWORD(wParam)) {
      case ids::kTestConnection:
        TestConnectionClick();
        return TRUE;
      case ids::kCommonParams:
        CommonParamsClick();
        return TRUE;
      case ids::kHeaderFooter:
        HeaderFooterClick();
        return TRUE;
      case ids::kSetDateTime:
        SetDateTimeClick();
        return TRUE;
      case ids::kReports:
        ReportsClick();
        return TRUE;
      case ids::kTaxes:
        TaxesClick();
        return TRUE;
      case ids::kOperators:
        OperatorsClick();
        return TRUE;
      default:
        return FALSE;
    }
  }

  // The common window the page lives in: message boxes and windows stay above it.
  HWND Root() const { return page_ != nullptr ? GetAncestor(page_, GA_ROOT) : nullptr; }

  HWND Add(const wchar_t* className, std::wstring_view text, DWORD style, int id,
           DWORD exStyle = 0) {
    return sw::CreateControl(page_, className, text, style, id, font_, exStyle);
  }

  void Hint(HWND control, const wchar_t* text) {
    hints_->Set(control, text);
    SetPropW(control, kHintProperty, const_cast<wchar_t*>(text));
  }

  int Width(std::wstring_view text) const {
    return static_cast<int>(sw::MeasureText(page_, font_, text).cx);
  }

  void CreateControls() {
    font_ = reinterpret_cast<HFONT>(SendMessageW(page_, WM_GETFONT, 0, 0));
    hints_ = std::make_unique<Hints>(page_);
    const int line = static_cast<int>(sw::MeasureText(page_, font_, L"Ag").cy);
    const int rowHeight = std::max(23, line + 10);  // buttons, edits and drop-down lists

    // The device buttons' column width decides the page's width: two columns, each as wide as
    // the widest caption needs.
    int buttonWidth = 0;
    for (const DeviceButton& b : kDeviceButtons)
      buttonWidth = std::max(buttonWidth, Width(b.caption) + 24);
    buttonWidth = std::max(buttonWidth, 120);
    const int groupWidth = 2 * buttonWidth + 3 * kMargin;
    const int width = groupWidth + 2 * kMargin;

    // Creation order is the Tab order.
    HWND connection = Add(L"BUTTON", L"Параметры связи", WS_VISIBLE | BS_GROUPBOX, -1);
    const int labelWidth = std::max({Width(L"Порт:"), Width(L"Скорость:"), Width(L"Пароль:")});
    const int fieldLeft = 2 * kMargin + labelWidth + kMargin;
    const int fieldWidth = std::max(120, buttonWidth);
    int y = kMargin + kGroupTop;
    const int labelDrop = (rowHeight - line) / 2;

    HWND portLabel = Add(L"STATIC", L"Порт:", WS_VISIBLE | SS_LEFT, -1);
    MoveWindow(portLabel, 2 * kMargin, y + labelDrop, labelWidth, line, FALSE);
    ports_ = std::make_unique<device::TPortsComboBox>(
        page_, RECT{fieldLeft, y, fieldLeft + fieldWidth, y + 200}, ids::kPort);
    ports_->OfferVirtualPort(std::string(kVirtualRegisterName));
    SetWindowLongPtrW(ports_->Handle(), GWL_STYLE,
                      GetWindowLongPtrW(ports_->Handle(), GWL_STYLE) | WS_TABSTOP);
    y += rowHeight + kRowGap;

    HWND baudLabel = Add(L"STATIC", L"Скорость:", WS_VISIBLE | SS_LEFT, -1);
    MoveWindow(baudLabel, 2 * kMargin, y + labelDrop, labelWidth, line, FALSE);
    baud_ = Add(L"COMBOBOX", L"", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                ids::kBaudRate);
    for (std::string_view item : kBaudRateItems)
      SendMessageW(baud_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
    MoveWindow(baud_, fieldLeft, y, fieldWidth, 200, FALSE);
    Hint(baud_, L"Скорость обмена");
    y += rowHeight + kRowGap;

    HWND passwordLabel = Add(L"STATIC", L"Пароль:", WS_VISIBLE | SS_LEFT, -1);
    MoveWindow(passwordLabel, 2 * kMargin, y + labelDrop, labelWidth, line, FALSE);
    password_ =
        Add(L"EDIT", L"", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER | ES_PASSWORD,
            ids::kPassword, WS_EX_CLIENTEDGE);
    SendMessageW(password_, EM_LIMITTEXT, 4, 0);
    const int passwordWidth = Width(L"00000") + 12;
    MoveWindow(password_, fieldLeft, y + 1, passwordWidth, rowHeight - 2, FALSE);
    HWND test = Add(L"BUTTON", L"Проверка связи", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                    ids::kTestConnection);
    const int testWidth = std::max(sw::ButtonWidth(test), fieldWidth - passwordWidth - kMargin);
    MoveWindow(test, width - 2 * kMargin - testWidth, y, testWidth, rowHeight, FALSE);
    Hint(test, L"Проверка связи с ФР");
    y += rowHeight + kMargin;
    MoveWindow(connection, kMargin, kMargin, groupWidth, y - kMargin, FALSE);

    const int deviceTop = y + kMargin;
    HWND device = Add(L"BUTTON", L"Настройка устройства", WS_VISIBLE | BS_GROUPBOX, -1);
    y = deviceTop + kGroupTop;
    for (std::size_t i = 0; i < kDeviceButtons.size(); ++i) {
      const DeviceButton& entry = kDeviceButtons[i];
      HWND button =
          Add(L"BUTTON", entry.caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, entry.id);
      const int column = static_cast<int>(i % 2);
      MoveWindow(button, 2 * kMargin + column * (buttonWidth + kMargin), y, buttonWidth, rowHeight,
                 FALSE);
      Hint(button, entry.hint);
      if (column == 1) y += rowHeight + kRowGap;
    }
    y += kMargin - kRowGap;
    MoveWindow(device, kMargin, deviceTop, groupWidth, y - deviceTop, FALSE);
    SetClientSize(settingsui::Size{width, y + kMargin});
  }

  TDriver& FDriver;
  HWND page_ = nullptr;
  HFONT font_ = nullptr;
  HWND baud_ = nullptr;
  HWND password_ = nullptr;
  std::unique_ptr<device::TPortsComboBox> ports_;
  std::unique_ptr<Hints> hints_;
  BusyState busy_;
};

}  // namespace

std::vector<settingsui::TPageClass> DriverPageClasses() {
  return {settingsui::PageClass<SettingsPageWin32>()};
}

}  // namespace feliks::fiscal::settings
